// One running copy of the configurator per user: a lock on the file "orvane" in the user's
// runtime directory ($XDG_RUNTIME_DIR, else /tmp/orvane-<uid>). The lock is held for the life of
// the guard and released by the system when the process ends, however it ends.
#pragma once

#include <filesystem>

class InstanceGuard {
 public:
  explicit InstanceGuard(const std::filesystem::path& runtime_directory);
  InstanceGuard();
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // True when this process holds the lock: no other copy is running.
  bool acquired() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::filesystem::path RuntimeDirectory();
