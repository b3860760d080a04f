// SPDX-License-Identifier: MIT
// Pipe exports under way: a close waits for every pipe export that may have found its handle
// open before it ends the pipes' application calls.
#pragma once

namespace zq {

// A pipe export holds one of these from before it checks the handle until it is inside the
// pipe (or done), so a close on another thread can wait for it: see
// wait_for_pipe_exports_under_way.
class pipe_export_scope {
public:
    pipe_export_scope();
    ~pipe_export_scope() { leave(); }
    pipe_export_scope(const pipe_export_scope &) = delete;
    pipe_export_scope &operator=(const pipe_export_scope &) = delete;
    void leave();

private:
    int slot_;
};

// Called by a close after it took the handle off the list of open handles: returns once
// every pipe export that may have found the handle open has entered the pipe or finished.
// Exports that begin later cannot find the handle.
void wait_for_pipe_exports_under_way();

} // namespace zq
