// SPDX-License-Identifier: MIT
#include "testing/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vchip {
namespace {

// Carries text commands over a Unix stream socket, one per line, for both server and client. The
// server's constructor binds the path and starts a thread, which polls the listener together with
// a pipe; converse passes each line of a connection to the handler and writes back the answer.
// Connections are served one after another, so a second client waits until the first one closes.
// The destructor writes to the pipe, which wakes either poll, and joins the thread before closing
// the descriptors. send_control_command sends one line and reads up to the answer's closing line.
bool fill_address(const std::string &path, sockaddr_un *address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The terminating zero must fit too: sun_path has 108 bytes on Linux, so the longest path
    // accepted is 107.
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        // send may take only part of the text, so the loop continues from done. MSG_NOSIGNAL turns
        // a departed peer into an error instead of a SIGPIPE.
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

control_server::control_server(std::string path, std::function<std::string(const std::string &)> handler)
    : path_(std::move(path)), handler_(std::move(handler)) {
    sockaddr_un address;
    if (!fill_address(path_, &address))
        throw std::runtime_error("control socket path too long: " + path_);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        // Copied before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0)
            close(listener_);
        throw std::runtime_error("cannot listen at " + path_ + ": " + reason);
    }
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        close(listener_);
        // bind created the socket file, and closing the listener does not remove it.
        unlink(path_.c_str());
        throw std::runtime_error("cannot create a pipe for the control socket");
    }
    // Started last, because serve uses the listener, the pipe and the handler at once.
    thread_ = std::thread([this] { serve(); });
}

control_server::~control_server() {
    // Nobody reads this byte, so the pipe stays readable: it ends converse first and then serve,
    // which polls the same pipe.
    const char stop = 0;
    while (write(stop_pipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
    close(listener_);
    unlink(path_.c_str());
}

void control_server::serve() {
    for (;;) {
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents & POLLIN) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                converse(connection);
                close(connection);
            }
        }
    }
}

// Answers the connection's lines one by one until the peer closes it or the server stops.
void control_server::converse(int connection) {
    std::string pending;
    char buffer[512];
    for (;;) {
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {connection, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<size_t>(n));
        // Checked after each read and before lines are taken out, so a peer that never sends a
        // newline cannot make pending grow beyond 4096 bytes plus one read of 512.
        if (pending.size() > 4096)
            return; // not a command
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Lines ended by CR LF are accepted as well.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!write_all(connection, handler_(line)))
                return;
        }
    }
}

std::string send_control_command(const std::string &path, const std::string &command) {
    sockaddr_un address;
    if (!fill_address(path, &address))
        return "error: no usable control socket path ('" + path + "')\n";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("error: cannot create a socket: ") + std::strerror(errno) + "\n";
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const std::string reason = std::strerror(errno);
        close(fd);
        return "error: cannot reach zq312-virtual at " + path + ": " + reason + "\n";
    }
    std::string answer;
    if (write_all(fd, command + "\n")) {
        char buffer[512];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
            // The answer ends with its "ok" or "error: ..." line.
            const auto last = answer.rfind('\n', answer.size() >= 2 ? answer.size() - 2 : 0);
            // The search above starts before the final newline to find where the last line begins.
            // For the lines "chip 1" and "ok", 10 bytes in all, it starts at 8, finds the newline
            // at 6, and final_line is "ok" with its newline.
            const std::string final_line = answer.substr(last == std::string::npos ? 0 : last + 1);
            if (!answer.empty() && answer.back() == '\n' &&
                (final_line == "ok\n" || final_line.rfind("error: ", 0) == 0))
                break;
        }
    }
    close(fd);
    // An answer that broke off early is returned as far as it came; control_answer_ok rejects it
    // because the closing "ok" line is missing.
    if (answer.empty())
        return "error: zq312-virtual closed the control socket without an answer\n";
    return answer;
}

// The newline in front of "ok" is part of the comparison, so a last line that merely ends in these
// letters does not count.
bool control_answer_ok(const std::string &answer) {
    return answer == "ok\n" || (answer.size() >= 4 && answer.compare(answer.size() - 4, 4, "\nok\n") == 0);
}

} // namespace vchip
