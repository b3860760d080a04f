// SPDX-License-Identifier: MIT
// libzq312-virtual-preload.so: preloaded by zq312-virtual into the program it runs, ahead of
// umockdev's preload library, for what that library cannot do with a virtual video node.
//
// mmap(): umockdev emulates a device node through a pseudo-terminal and does not wrap mmap(), so
// mapping a streaming buffer of the node would fail with ENODEV.  The wrapper asks the node
// (ZQ_VIRTUAL_MAP_BUFFER) which file holds the buffer and maps that file instead; every other
// mmap() goes straight to the kernel.
//
// ioctl(VIDIOC_DQBUF): umockdev carries one ioctl of a process at a time, so a DQBUF that waits
// for a frame inside the node would hold up the program's other threads.  The wrapper asks the
// node for a frame without waiting (ZQ_VIRTUAL_DQBUF_NOW) and waits here between tries, unless
// the file is non-blocking (EAGAIN, as the driver answers).
//
// poll(), ppoll(), select(): the node's pseudo-terminal never reports a frame or an event, so
// for a set of files that holds video nodes the wrappers ask each node what it would report
// (ZQ_VIRTUAL_POLL), look at the other files without waiting, and do that again every 2 ms
// until something is ready or the time is up.  epoll is not covered.
//
// poll() and ppoll() on usbfs nodes: their pseudo-terminal always polls writable, so libusb's
// event loop would never sleep while it waits for a URB.  The wrappers poll the FIFO the node
// gives each file instead (ZQ_VIRTUAL_REAP_SIGNAL), which is readable exactly while the kernel's
// node would report something, and then ask the node what that is (ZQ_VIRTUAL_POLL).
//
// open(): umockdev keeps a small fixed table of emulated files and aborts the program when a
// program opens more at once.  Beyond `max_open_nodes` files on video nodes, opening another
// fails with EMFILE instead.
//
// dup(), dup2(), dup3(), fcntl(F_DUPFD, F_DUPFD_CLOEXEC): umockdev knows a node's file by the
// descriptor open() returned; on a duplicate every ioctl() reaches the pseudo-terminal and fails
// with ENOTTY.  The wrappers remember which descriptor each duplicate stands for, and ioctl(),
// mmap() and the readiness calls use that one.  When the program closes the descriptor open()
// returned while duplicates are still open, it stays open out of sight until the last of them is
// closed, so the node keeps the file (and the stream it owns) as the driver does.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <vector>

#include "testing/usbfs_node_requests.h"
#include "testing/video_node_requests.h"

namespace {

constexpr int max_open_nodes = 32;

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

int emulated_descriptor(int fd);

void *map(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (!maybe_emulated_node(fd))
        return kernel_mmap(address, length, protection, flags, fd, offset);
    const int saved = errno;
    zq_virtual_buffer_map request{};
    request.offset = static_cast<uint64_t>(offset);
    request.length = length;
    if (ioctl(emulated_descriptor(fd), ZQ_VIRTUAL_MAP_BUFFER, &request) != 0) {
        if (errno == ENOTTY) { // not a node of ours
            errno = saved;
            return kernel_mmap(address, length, protection, flags, fd, offset);
        }
        return MAP_FAILED;
    }
    request.path[sizeof request.path - 1] = 0;
    const int file = open(request.path, ((protection & PROT_WRITE) != 0 ? O_RDWR : O_RDONLY) | O_CLOEXEC);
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

using ioctl_function = int (*)(int, unsigned long, ...);

template <typename F>
F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int dequeue(ioctl_function ioctl_next, int fd, void *buffer) {
    const int flags = fcntl(fd, F_GETFL);
    const bool nonblocking = flags >= 0 && (flags & O_NONBLOCK) != 0;
    for (;;) {
        const int result = ioctl_next(fd, ZQ_VIRTUAL_DQBUF_NOW, buffer);
        if (result == 0)
            return 0;
        if (errno == ENOTTY) // not a node of ours
            return ioctl_next(fd, VIDIOC_DQBUF, buffer);
        if (errno != EAGAIN || nonblocking)
            return -1;
        usleep(2000);
    }
}

// --- the files open on emulated nodes ----------------------------------------------------

// One table for every file the wrappers follow:
// - each file open on a usbfs node, with the FIFO the node gives it for poll();
// - every descriptor the program holds on a video node, with the one umockdev knows the file
//   by (`origin`: the descriptor open() returned).  An origin the program closed while
//   duplicates of it were open stays here, `hidden`, until the last duplicate goes.
// files_lock guards the table and nothing else: no call leaves this file while it is held, so
// whatever runs below those calls (umockdev, a sanitizer printing a report) may close files.
enum class node_kind : unsigned char { usbfs, video };

struct node_file {
    int fd;
    node_kind kind;
    int origin = fd;     // video: the descriptor umockdev knows the file by
    bool hidden = false; // video: an origin closed by the program while duplicates are open
    int signal = -1;     // usbfs: the node's FIFO for this file; -1 until asked for
    bool plain = false;  // usbfs: the node gives no FIFO: poll the file itself
};

// A video file whose descriptor is not known yet (being opened) or no longer (being closed):
// it counts against max_open_nodes all the same.
constexpr int video_file_in_passing = -1;

pthread_mutex_t files_lock = PTHREAD_MUTEX_INITIALIZER;
std::vector<node_file> *node_files = nullptr; // with files_lock held
// Duplicates of video files open now: while there are none, read(), write() and ioctl() look
// at nothing else.
std::atomic<int> duplicates{0};

std::vector<node_file> &files() {
    if (node_files == nullptr)
        node_files = new std::vector<node_file>(); // lives as long as the program
    return *node_files;
}

// The entry of the descriptor `fd`, or nullptr.
node_file *find_file(int fd) {
    if (fd < 0)
        return nullptr;
    for (node_file &f : files())
        if (f.fd == fd && !f.hidden)
            return &f;
    return nullptr;
}

node_file *find_file(int fd, node_kind kind) {
    node_file *f = find_file(fd);
    return f != nullptr && f->kind == kind ? f : nullptr;
}

void erase_file(const node_file *f) {
    files().erase(files().begin() + (f - files().data()));
}

// Drops the entry of one video file in passing once its open or close is over (such entries
// are all alike: any one will do).
void end_passing() {
    for (node_file &f : files()) {
        if (f.kind == node_kind::video && f.fd == video_file_in_passing) {
            erase_file(&f);
            return;
        }
    }
}

int open_video_files() {
    int count = 0;
    for (const node_file &f : files())
        count += f.kind == node_kind::video && f.fd == f.origin ? 1 : 0;
    return count;
}

bool has_duplicates(int origin) {
    for (const node_file &f : files())
        if (f.kind == node_kind::video && f.origin == origin && f.fd != origin)
            return true;
    return false;
}

using close_function = int (*)(int);

close_function close_next() {
    static const auto function = next<close_function>("close");
    return function;
}

bool is_usbfs_node(const char *path) {
    return path != nullptr && std::strncmp(path, "/dev/bus/usb/", 13) == 0;
}

bool is_video_node(const char *path) {
    return path != nullptr && std::strncmp(path, "/dev/video", 10) == 0;
}

void note_usbfs_file(int fd) {
    int stale_signal = -1;
    pthread_mutex_lock(&files_lock);
    // A descriptor closed unseen (dup2(), close_range()) is used again.
    if (node_file *f = find_file(fd, node_kind::usbfs); f != nullptr) {
        stale_signal = f->signal;
        erase_file(f);
    }
    files().push_back({fd, node_kind::usbfs});
    pthread_mutex_unlock(&files_lock);
    if (stale_signal >= 0)
        syscall(SYS_close, stale_signal);
}

constexpr int not_usbfs = -1;
constexpr int usbfs_gone = -2;

// The FIFO to poll in place of the usbfs file `fd`; not_usbfs for any other file (and for a
// usbfs file whose node gives no FIFO), usbfs_gone when the file's device is gone.  In a
// program that holds the virtual bus itself, the thread that answers the node's request polls
// too.
int usbfs_signal(int fd) {
    static const auto ioctl_next = next<ioctl_function>("ioctl");
    if (fd < 0)
        return not_usbfs;
    pthread_mutex_lock(&files_lock);
    const node_file *f = find_file(fd, node_kind::usbfs);
    const bool ask = f != nullptr && f->signal < 0 && !f->plain;
    int result = f != nullptr && f->signal >= 0 ? f->signal : not_usbfs;
    pthread_mutex_unlock(&files_lock);
    if (!ask)
        return result;
    const int saved = errno;
    zq_virtual_reap_signal request{};
    int signal = -1;
    if (ioctl_next(fd, ZQ_VIRTUAL_REAP_SIGNAL, &request) == 0) {
        request.path[sizeof request.path - 1] = 0;
        signal =
            static_cast<int>(syscall(SYS_openat, AT_FDCWD, request.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    } else if (errno == ENODEV) {
        errno = saved;
        return usbfs_gone;
    }
    errno = saved;
    pthread_mutex_lock(&files_lock);
    result = not_usbfs;
    if (node_file *file = find_file(fd, node_kind::usbfs); file != nullptr) {
        if (file->signal < 0 && !file->plain) { // no other thread was quicker
            file->signal = signal;
            file->plain = signal < 0;
            signal = -1;
        }
        result = file->signal >= 0 ? file->signal : not_usbfs;
    }
    pthread_mutex_unlock(&files_lock);
    if (signal >= 0)
        syscall(SYS_close, signal);
    return result;
}

// The descriptor umockdev knows `fd`'s file by: `fd` itself unless it is a duplicate.
int emulated_descriptor(int fd) {
    pthread_mutex_lock(&files_lock);
    const node_file *f = node_files != nullptr ? find_file(fd) : nullptr;
    const int origin = f != nullptr ? f->origin : fd;
    pthread_mutex_unlock(&files_lock);
    return origin;
}

// Opens a video node through `open_next` unless max_open_nodes files are open on them.
template <typename Open>
int open_node(Open open_next) {
    pthread_mutex_lock(&files_lock);
    const bool full = open_video_files() >= max_open_nodes;
    if (!full)
        files().push_back({video_file_in_passing, node_kind::video});
    pthread_mutex_unlock(&files_lock);
    if (full) {
        errno = EMFILE;
        return -1;
    }
    const int fd = open_next();
    const int saved = errno;
    pthread_mutex_lock(&files_lock);
    end_passing();
    if (fd >= 0)
        files().push_back({fd, node_kind::video});
    pthread_mutex_unlock(&files_lock);
    errno = saved;
    return fd;
}

// What closing a descriptor takes: `fd` itself, then `origin` when the last duplicate of a
// hidden origin went with it, then `signal`, a usbfs file's FIFO.
struct closing {
    int fd;
    int origin = -1;
    int signal = -1;
    bool passing = false; // a video file in passing to drop once closed
};

// Takes `fd` out of the table, with files_lock held.  A duplicate goes to the kernel alone; an
// origin goes through umockdev once no duplicate of it is left, and out of sight until then
// (nothing to close: `fd` is -1).
closing forget_file(int fd) {
    node_file *f = node_files != nullptr ? find_file(fd) : nullptr;
    if (f == nullptr)
        return {fd};
    if (f->kind == node_kind::usbfs) {
        const closing result{fd, -1, f->signal};
        erase_file(f);
        return result;
    }
    const int origin = f->origin;
    if (fd == origin) {
        if (has_duplicates(origin)) {
            f->hidden = true;
            return {-1};
        }
        f->fd = f->origin = video_file_in_passing;
        return {fd, -1, -1, true};
    }
    erase_file(f);
    --duplicates;
    if (has_duplicates(origin))
        return {fd};
    for (node_file &hidden : files()) {
        if (hidden.kind == node_kind::video && hidden.fd == origin && hidden.hidden) {
            hidden = {video_file_in_passing, node_kind::video};
            return {fd, origin, -1, true};
        }
    }
    return {fd};
}

// Closes what forget_file() took out, without files_lock: umockdev's close runs below.
int close_forgotten(const closing &c) {
    if (c.fd < 0)
        return 0;
    const int result = close_next()(c.fd);
    const int saved = errno;
    if (c.origin >= 0)
        close_next()(c.origin);
    if (c.signal >= 0)
        syscall(SYS_close, c.signal);
    if (c.passing) {
        pthread_mutex_lock(&files_lock);
        end_passing();
        pthread_mutex_unlock(&files_lock);
    }
    errno = saved;
    return result;
}

int close_file(int fd) {
    pthread_mutex_lock(&files_lock);
    const closing c = forget_file(fd);
    pthread_mutex_unlock(&files_lock);
    return close_forgotten(c);
}

// Duplicates `fd` through `duplicate` (a dup, dup2, dup3 or fcntl) and remembers the copy when
// `fd` is on a video node.  `target` is the descriptor a dup2 or dup3 replaces, or -1.
template <typename Duplicate>
int duplicate_descriptor(int fd, int target, Duplicate duplicate) {
    pthread_mutex_lock(&files_lock);
    const node_file *f = node_files != nullptr ? find_file(fd, node_kind::video) : nullptr;
    const node_file *t =
        node_files != nullptr && target >= 0 && target != fd ? find_file(target, node_kind::video) : nullptr;
    const int origin = f != nullptr ? f->origin : -1;
    // The descriptor replaced is closed first, as the kernel would; an origin with duplicates
    // cannot give up its number, so that replacement is refused.
    const bool refused = t != nullptr && t->fd == t->origin && has_duplicates(t->origin);
    const closing replaced = t != nullptr && !refused ? forget_file(target) : closing{-1};
    pthread_mutex_unlock(&files_lock);
    if (refused) {
        errno = EBUSY;
        return -1;
    }
    close_forgotten(replaced);
    const int copy = duplicate();
    if (copy >= 0 && origin >= 0 && copy != fd) {
        pthread_mutex_lock(&files_lock);
        files().push_back({copy, node_kind::video, origin});
        ++duplicates;
        pthread_mutex_unlock(&files_lock);
    }
    return copy;
}

using fcntl_function = int (*)(int, int, ...);

int control_file(const char *name, int fd, int command, void *argument) {
    const auto fcntl_next = next<fcntl_function>(name);
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC)
        return duplicate_descriptor(fd, -1, [&] { return fcntl_next(fd, command, argument); });
    return fcntl_next(fd, command, argument);
}

// What the usbfs file `fd` reports for `events` now that its FIFO is readable.
short usbfs_readiness(int fd, short events) {
    static const auto ioctl_next = next<ioctl_function>("ioctl");
    const int saved = errno;
    zq_virtual_poll request{static_cast<uint32_t>(static_cast<unsigned short>(events)), 0};
    const int result = ioctl_next(fd, ZQ_VIRTUAL_POLL, &request);
    const bool gone = result != 0 && errno == ENODEV;
    errno = saved;
    if (result == 0)
        return static_cast<short>(request.revents);
    return gone ? POLLERR | POLLHUP : POLLNVAL;
}

// --- readiness --------------------------------------------------------------------------

// What the video node `fd` reports for `events`; false when `fd` is no node of ours.
bool node_readiness(int fd, short events, short *revents) {
    static const auto ioctl_next = next<ioctl_function>("ioctl");
    if (!maybe_emulated_node(fd))
        return false;
    const int saved = errno;
    zq_virtual_poll request{static_cast<uint32_t>(static_cast<unsigned short>(events)), 0};
    const int result = ioctl_next(emulated_descriptor(fd), ZQ_VIRTUAL_POLL, &request);
    const bool gone = result != 0 && errno == ENODEV; // a node whose device left
    errno = saved;
    if (result == 0)
        *revents = static_cast<short>(request.revents);
    else if (gone)
        *revents = POLLERR | POLLHUP;
    return result == 0 || gone;
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

using poll_function = int (*)(struct pollfd *, nfds_t, int);

// How poll_files() watches one file.
enum class watch : unsigned char { plain, video, usbfs, gone };

// poll() over `fds` where some may be video or usbfs nodes; `timeout` in ms, negative for none.
int poll_files(struct pollfd *fds, nfds_t count, int timeout) {
    static const auto poll_next = next<poll_function>("poll");
    std::vector<watch> how(count, watch::plain);
    std::vector<int> signal(count, -1);
    bool any = false;
    bool video = false;
    for (nfds_t i = 0; i < count; ++i) {
        signal[i] = usbfs_signal(fds[i].fd);
        short ignored = 0;
        if (signal[i] >= 0)
            how[i] = watch::usbfs;
        else if (signal[i] == usbfs_gone)
            how[i] = watch::gone;
        else if (fds[i].fd >= 0 && node_readiness(fds[i].fd, fds[i].events, &ignored))
            how[i] = watch::video, video = true;
        any = any || how[i] != watch::plain;
    }
    if (!any)
        return poll_next(fds, count, timeout);
    const int64_t deadline = timeout < 0 ? INT64_MAX : now_ms() + timeout;
    std::vector<struct pollfd> others(fds, fds + count);
    for (;;) {
        bool gone = false;
        for (nfds_t i = 0; i < count; ++i) {
            others[i].fd = how[i] == watch::plain ? fds[i].fd : how[i] == watch::usbfs ? signal[i] : -1;
            others[i].events = how[i] == watch::usbfs ? POLLIN : fds[i].events;
            gone = gone || how[i] == watch::gone;
        }
        // Video nodes are asked again every 2 ms; usbfs nodes wake the poll through their FIFO.
        const int64_t left = deadline - now_ms();
        const int wait = video || gone ? 0 : timeout < 0 ? -1 : static_cast<int>(std::max<int64_t>(left, 0));
        if (poll_next(others.data(), count, wait) < 0)
            return -1;
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            short revents = others[i].revents;
            if (how[i] == watch::video && !node_readiness(fds[i].fd, fds[i].events, &revents))
                revents = POLLNVAL;
            else if (how[i] == watch::usbfs)
                revents = revents != 0 ? usbfs_readiness(fds[i].fd, fds[i].events) : 0;
            else if (how[i] == watch::gone)
                revents = POLLERR | POLLHUP;
            fds[i].revents = revents;
            ready += revents != 0 ? 1 : 0;
        }
        const int64_t remaining = deadline - now_ms();
        if (ready > 0 || remaining <= 0)
            return ready;
        if (video)
            usleep(static_cast<useconds_t>(std::min<int64_t>(remaining, 2) * 1000));
    }
}

int timeout_ms(const timespec *t) {
    if (t == nullptr)
        return -1;
    return static_cast<int>(std::min<int64_t>(INT32_MAX, int64_t{t->tv_sec} * 1000 + t->tv_nsec / 1'000'000));
}

// select() as poll(): readable on POLLIN, POLLHUP or POLLERR, writable on POLLOUT or POLLERR,
// exceptional on POLLPRI.
int select_files(int count, fd_set *read, fd_set *write, fd_set *except, int timeout) {
    std::vector<struct pollfd> fds;
    for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
        short events = 0;
        if (read && FD_ISSET(fd, read))
            events |= POLLIN;
        if (write && FD_ISSET(fd, write))
            events |= POLLOUT;
        if (except && FD_ISSET(fd, except))
            events |= POLLPRI;
        if (events != 0)
            fds.push_back({fd, events, 0});
    }
    const int result = poll_files(fds.data(), fds.size(), timeout);
    if (result < 0)
        return -1;
    int ready = 0;
    for (fd_set *set : {read, write, except})
        if (set)
            FD_ZERO(set);
    for (const struct pollfd &p : fds) {
        if (read && (p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            FD_SET(p.fd, read), ++ready;
        if (write && (p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR)))
            FD_SET(p.fd, write), ++ready;
        if (except && (p.events & POLLPRI) && (p.revents & POLLPRI))
            FD_SET(p.fd, except), ++ready;
    }
    return ready;
}

bool holds_node(int count, fd_set *read, fd_set *write, fd_set *except) {
    for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
        const bool asked = (read && FD_ISSET(fd, read)) || (write && FD_ISSET(fd, write)) ||
                           (except && FD_ISSET(fd, except));
        short ignored = 0;
        if (asked && node_readiness(fd, POLLIN, &ignored))
            return true;
    }
    return false;
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, int))
               : 0;
}

using open_function = int (*)(const char *, int, ...);
using openat_function = int (*)(int, const char *, int, ...);

int open_by(const char *name, const char *path, int flags, mode_t mode) {
    const auto open_next = next<open_function>(name); // __open_2 ignores the third argument
    if (open_next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (!is_video_node(path)) {
        const int fd = open_next(path, flags, mode);
        if (fd >= 0 && is_usbfs_node(path))
            note_usbfs_file(fd);
        return fd;
    }
    return open_node([&] { return open_next(path, flags, mode); });
}

int openat_by(const char *name, int dir, const char *path, int flags, mode_t mode) {
    const auto open_next = next<openat_function>(name);
    if (open_next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (!is_video_node(path)) {
        const int fd = open_next(dir, path, flags, mode);
        if (fd >= 0 && is_usbfs_node(path))
            note_usbfs_file(fd);
        return fd;
    }
    return open_node([&] { return open_next(dir, path, flags, mode); });
}

} // namespace

extern "C" {

#define ZQ_EXPORT __attribute__((visibility("default")))

ZQ_EXPORT void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    return map(address, length, protection, flags, fd, offset);
}

ZQ_EXPORT void *mmap64(void *address, size_t length, int protection, int flags, int fd,
                       off_t offset) noexcept {
    return map(address, length, protection, flags, fd, offset);
}

ZQ_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
    static const auto ioctl_next = next<ioctl_function>("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (duplicates.load() != 0) // the one look-up every ioctl() pays, and only while copies are open
        fd = emulated_descriptor(fd);
    if (request == VIDIOC_DQBUF && maybe_emulated_node(fd))
        return dequeue(ioctl_next, fd, argument);
    return ioctl_next(fd, request, argument);
}

ZQ_EXPORT int poll(struct pollfd *fds, nfds_t count, int timeout) {
    return poll_files(fds, count, timeout);
}

ZQ_EXPORT int __poll_chk(struct pollfd *fds, nfds_t count, int timeout, size_t) {
    return poll_files(fds, count, timeout);
}

ZQ_EXPORT int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *mask) {
    static const auto ppoll_next =
        next<int (*)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *)>("ppoll");
    bool any = false;
    for (nfds_t i = 0; i < count && !any; ++i) {
        short ignored = 0;
        any = usbfs_signal(fds[i].fd) != not_usbfs ||
              (fds[i].fd >= 0 && node_readiness(fds[i].fd, fds[i].events, &ignored));
    }
    if (!any)
        return ppoll_next(fds, count, timeout, mask);
    sigset_t old;
    if (mask)
        pthread_sigmask(SIG_SETMASK, mask, &old);
    const int result = poll_files(fds, count, timeout_ms(timeout));
    const int saved = errno;
    if (mask)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return result;
}

ZQ_EXPORT int select(int count, fd_set *read, fd_set *write, fd_set *except, struct timeval *timeout) {
    static const auto select_next =
        next<int (*)(int, fd_set *, fd_set *, fd_set *, struct timeval *)>("select");
    if (!holds_node(count, read, write, except))
        return select_next(count, read, write, except, timeout);
    const int ms =
        timeout == nullptr ? -1 : static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
    return select_files(count, read, write, except, ms);
}

ZQ_EXPORT int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_by("open", path, flags, mode);
}

ZQ_EXPORT int open64(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_by("open64", path, flags, mode);
}

ZQ_EXPORT int openat(int dir, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return openat_by("openat", dir, path, flags, mode);
}

ZQ_EXPORT int openat64(int dir, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return openat_by("openat64", dir, path, flags, mode);
}

// The forms a program built with _FORTIFY_SOURCE calls.
ZQ_EXPORT int __open_2(const char *path, int flags) {
    return open_by("__open_2", path, flags, 0);
}

ZQ_EXPORT int __open64_2(const char *path, int flags) {
    return open_by("__open64_2", path, flags, 0);
}

ZQ_EXPORT int close(int fd) {
    return close_file(fd);
}

// read() and write() on a duplicate reach the node as on the descriptor open() returned.
ZQ_EXPORT ssize_t read(int fd, void *buffer, size_t size) {
    static const auto read_next = next<ssize_t (*)(int, void *, size_t)>("read");
    return read_next(duplicates.load() == 0 ? fd : emulated_descriptor(fd), buffer, size);
}

ZQ_EXPORT ssize_t write(int fd, const void *buffer, size_t size) {
    static const auto write_next = next<ssize_t (*)(int, const void *, size_t)>("write");
    return write_next(duplicates.load() == 0 ? fd : emulated_descriptor(fd), buffer, size);
}

ZQ_EXPORT int dup(int fd) noexcept {
    static const auto dup_next = next<int (*)(int)>("dup");
    return duplicate_descriptor(fd, -1, [&] { return dup_next(fd); });
}

ZQ_EXPORT int dup2(int fd, int target) noexcept {
    static const auto dup2_next = next<int (*)(int, int)>("dup2");
    return duplicate_descriptor(fd, target, [&] { return dup2_next(fd, target); });
}

ZQ_EXPORT int dup3(int fd, int target, int flags) noexcept {
    static const auto dup3_next = next<int (*)(int, int, int)>("dup3");
    return duplicate_descriptor(fd, target, [&] { return dup3_next(fd, target, flags); });
}

ZQ_EXPORT int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return control_file("fcntl", fd, command, argument);
}

ZQ_EXPORT int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return control_file("fcntl64", fd, command, argument);
}
}
