// SPDX-License-Identifier: MIT
// libzq312-virtual-mmap.so: preloaded by zq312-virtual into the program it runs, next to
// umockdev's preload library.  umockdev emulates a device node through a pseudo-terminal and
// does not wrap mmap(), so mapping a virtual video node's streaming buffer would fail with
// ENODEV.  This wrapper asks such a node (ZQ_VIRTUAL_MAP_BUFFER) which file holds the buffer and
// maps that file instead; every other mmap() goes straight to the kernel.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "testing/buffer_map_request.h"

namespace {

void *kernel_mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    return reinterpret_cast<void *>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

// umockdev's device nodes are pseudo-terminals (character devices of majors 136 to 143).
bool maybe_emulated_node(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

void *map(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (!maybe_emulated_node(fd))
        return kernel_mmap(address, length, protection, flags, fd, offset);
    const int saved = errno;
    zq_virtual_buffer_map request{};
    request.offset = static_cast<uint64_t>(offset);
    request.length = length;
    if (ioctl(fd, ZQ_VIRTUAL_MAP_BUFFER, &request) != 0) {
        if (errno == ENOTTY) { // not a node of ours
            errno = saved;
            return kernel_mmap(address, length, protection, flags, fd, offset);
        }
        return MAP_FAILED;
    }
    request.path[sizeof request.path - 1] = 0;
    const int file = open(request.path, (protection & PROT_WRITE) != 0 ? O_RDWR : O_RDONLY);
    if (file < 0) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    void *mapped =
        kernel_mmap(address, length, protection, flags, file, static_cast<off_t>(request.file_offset));
    const int mapped_errno = errno;
    close(file);
    errno = mapped == MAP_FAILED ? mapped_errno : saved;
    return mapped;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void *mmap(void *address, size_t length, int protection, int flags,
                                                  int fd, off_t offset) noexcept {
    return map(address, length, protection, flags, fd, offset);
}

__attribute__((visibility("default"))) void *mmap64(void *address, size_t length, int protection, int flags,
                                                    int fd, off_t offset) noexcept {
    return map(address, length, protection, flags, fd, offset);
}
}
