// The trace file "uvc_xu.txt" of the extension-unit switch: opened in the working directory for
// appending for one probe or request and closed after it; standard error when it cannot be opened.
#pragma once

#include <cstdio>

class XuTrace {
 public:
  XuTrace();
  ~XuTrace();
  XuTrace(const XuTrace&) = delete;
  XuTrace& operator=(const XuTrace&) = delete;

  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "------------- [YYYY-MM-DD hh:mm:ss:mmm] ------------------------ "
  void WriteHeader();

 private:
  std::FILE* file_;
};
