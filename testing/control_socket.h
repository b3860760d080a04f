// SPDX-License-Identifier: MIT
// The control socket of zq312-virtual: a Unix stream socket that takes one command a line and
// answers each with the handler's reply (lines ending with "ok" or "error: ..."), and the
// client side that sends one command and reads its answer.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace vchip {

class control_server {
public:
    // Listens at `path` (which must not exist yet) and answers from a thread of its own until
    // destroyed; throws std::runtime_error when it cannot listen.
    control_server(std::string path, std::function<std::string(const std::string &line)> handler);
    ~control_server();
    control_server(const control_server &) = delete;
    control_server &operator=(const control_server &) = delete;

    const std::string &path() const { return path_; }

private:
    void serve();
    void converse(int connection);

    std::string path_;
    std::function<std::string(const std::string &)> handler_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::thread thread_;
};

// Sends `command` to the socket at `path` and returns the answer's lines, the last of which
// is "ok" or "error: ..."; an answer of one "error: ..." line when the socket cannot be reached.
std::string send_control_command(const std::string &path, const std::string &command);

// True when an answer ends with "ok".
bool control_answer_ok(const std::string &answer);

} // namespace vchip
