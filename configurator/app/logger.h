// CLogger: the configurator's log file "orvane.log".
//
// Opened once at start-up in the working directory (rotated there when it has reached 10 MiB);
// when that directory cannot be written the log goes to the user's state directory instead.
// Every entry is one line ending in "\r\n", flushed at once; time-stamped entries carry the local
// time and the writer's thread id. Safe to use from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

class CLogger {
 public:
  static constexpr const char* kFileName = "orvane.log";
  static constexpr std::uintmax_t kRotateSize = 10485760;   // 10 MiB: rotated from this size on

  // Opens kFileName in `directory`; falls back to `fallback_directory` (created when missing)
  // when the first cannot be opened. Both empty: standard output only.
  CLogger(std::filesystem::path directory, std::filesystem::path fallback_directory);
  // The working directory, with the XDG state directory as fallback.
  CLogger();
  ~CLogger();
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  // Formats the message (printf style) and appends it. A raw entry is written without the time
  // stamp; echo also prints it to standard output.
  void Log(bool raw, bool echo, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void LogV(bool raw, bool echo, const char* format, std::va_list args);

  // Renames the open log to "<name>-YYYYMMDD-HHMMSSmmm.txt" and opens a fresh one.
  void InternalHandleMaxFileSizeReached();

  bool is_open() const { return file_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }

 private:
  bool OpenAt(const std::filesystem::path& directory);
  bool OpenFile();

  std::FILE* file_ = nullptr;
  std::mutex lock_;
  std::filesystem::path path_;
};

// The program's one logger. Set by the application at start-up (and by tests); Log calls made
// while none is set go nowhere.
CLogger* AppLogger();
void SetAppLogger(CLogger* logger);

// Shorthand: AppLogger()->Log(...) when a logger is set.
void LogLine(bool raw, bool echo, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The fallback directory: $XDG_STATE_HOME/orvane, or ~/.local/state/orvane.
std::filesystem::path DefaultStateDirectory();
