#include "configurator/app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

std::filesystem::path RuntimeDirectory() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir == '/') return dir;
  return std::filesystem::path("/tmp") / ("orvane-" + std::to_string(getuid()));
}

InstanceGuard::InstanceGuard() : InstanceGuard(RuntimeDirectory()) {}

InstanceGuard::InstanceGuard(const std::filesystem::path& runtime_directory) {
  std::error_code ignored;
  std::filesystem::create_directories(runtime_directory, ignored);
  const std::filesystem::path lock_path = runtime_directory / "orvane";
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0) ::close(fd_);
}
