// SPDX-License-Identifier: MIT
#include "configurator/app/instance_beacon.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>
#include <string_view>

namespace orvane {

namespace {

// Both ends compare the whole message, newline included, so "raise" without its "\n" gets no
// answer. A change to either text must leave room in the request and answer buffers below.
constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kAnswer = "ok\n";
constexpr int kWaitMs = 5000;

// Fills in the socket address, or returns false when the path does not fit. The terminating null
// needs a byte too: on Linux sun_path has 108 bytes, so a path of 107 characters is the longest
// accepted.
bool Address(const std::filesystem::path &path, sockaddr_un *address) {
    const std::string text = path.string();
    if (text.size() >= sizeof address->sun_path)
        return false;
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Reads up to `size` bytes, waiting at most kWaitMs for them to start.
ssize_t ReadSoon(int fd, char *buffer, std::size_t size) {
    pollfd wait{fd, POLLIN, 0};
    // A timeout and a failed poll both give -1, and a peer that closed without writing gives 0.
    // Callers take anything not above 0 as no message.
    if (::poll(&wait, 1, kWaitMs) != 1)
        return -1;
    return ::read(fd, buffer, size);
}

} // namespace

InstanceBeacon::InstanceBeacon(const std::filesystem::path &directory, QObject *parent)
    : QObject(parent), path_(directory / kSocketName) {
    sockaddr_un address;
    if (!Address(path_, &address))
        return;
    // The caller holds the lock: a socket left here belongs to a copy that has ended.
    struct stat st {};
    // bind() fails on a name that exists, even one no process listens on. Anything other than a
    // socket is left in place, and the beacon then does not listen.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path_.c_str());
    // Non-blocking, so that accept4() in Answer() returns at once if the waiting client has gone
    // away.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return;
    // The mode is narrowed before listen(), so no connection can be made while the socket still
    // has its default permissions.
    if (::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd_, 4) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Answer(); });
}

// A beacon that never listened removes nothing.
InstanceBeacon::~InstanceBeacon() {
    if (fd_ < 0)
        return;
    // The notifier has to go before the descriptor it watches is closed.
    delete notifier_;
    ::close(fd_);
    ::unlink(path_.c_str());
}

// Runs from the event loop and serves one client per call. Further clients wait in the listen
// queue and trigger the notifier again.
void InstanceBeacon::Answer() {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    char request[16] = {};
    const ssize_t got = ReadSoon(client, request, sizeof request - 1);
    if (got > 0 && std::string_view(request, static_cast<std::size_t>(got)) == kRequest) {
        // A slot in the same thread runs to its end inside this emit, so the other copy gets its
        // "ok" after the window has been raised.
        emit raiseRequested();
        [[maybe_unused]] const ssize_t sent = ::write(client, kAnswer.data(), kAnswer.size());
    }
    ::close(client);
}

// Returns false for each failure along the way: path too long, nobody listening, or no exact
// answer within kWaitMs. The caller then reports that the lock is held.
bool RaiseRunningCopy(const std::filesystem::path &directory) {
    sockaddr_un address;
    if (!Address(directory / InstanceBeacon::kSocketName, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::write(fd, kRequest.data(), kRequest.size()) == static_cast<ssize_t>(kRequest.size())) {
        char answer[8] = {};
        const ssize_t got = ReadSoon(fd, answer, sizeof answer - 1);
        answered = got > 0 && std::string_view(answer, static_cast<std::size_t>(got)) == kAnswer;
    }
    ::close(fd);
    return answered;
}

} // namespace orvane
