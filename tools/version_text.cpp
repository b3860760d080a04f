// SPDX-License-Identifier: MIT
#include "tools/version_text.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "zq312.h"

#ifndef ZQ_TOOL_VERSION
#error "ZQ_TOOL_VERSION must name the project's version"
#endif

namespace zqtools {
namespace {

// The loaded library's file, resolved through its SONAME link to the versioned name
// (libzq312.so.1.0.0), whose suffix is the library's version.
std::string library_line() {
    // The address of a library function leads dladdr to the file that was loaded for it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ZQ_Create), &info) == 0 || info.dli_fname == nullptr)
        return "libzq312: version unknown";
    char resolved[PATH_MAX];
    // If the links cannot be resolved, the loader's own name for the file is used.
    const std::string file = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    const std::string marker = ".so.";
    // The last ".so." counts, so a directory with such a name does no harm. "libzq312.so.1.0.0"
    // yields "1.0.0"; a bare "libzq312.so" yields "version unknown".
    const size_t at = file.rfind(marker);
    const std::string version = at == std::string::npos ? "version unknown" : file.substr(at + marker.size());
    return "libzq312 " + version + " (" + file + ")";
}

} // namespace

std::string version_text() {
    uint32_t usb = 0;
    std::string usb_line = "libusb: version unknown";
    // The number packs major, minor and a 16-bit last part: 0x0100001A prints as 1.0.26.
    if (ZQ_GetLibraryVersion(&usb) == ZQ_SUCCESS)
        usb_line = "libusb " + std::to_string(usb >> 24) + "." + std::to_string((usb >> 16) & 0xFF) + "." +
                   std::to_string(usb & 0xFFFF);
    return std::string("zq312ctl ") + ZQ_TOOL_VERSION + "\n" + library_line() + "\n" + usb_line + "\n";
}

} // namespace zqtools
