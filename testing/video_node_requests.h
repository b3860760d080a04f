// SPDX-License-Identifier: MIT
// The requests through which zq312-virtual's preload helper, running inside the programs it
// runs, asks a virtual video node for what umockdev cannot carry.  Shared by the node and the
// helper; plain C so the helper needs nothing else.
#pragma once

#include <linux/ioctl.h>
#include <linux/videodev2.h>
#include <stdint.h>

// Where a streaming buffer lives: a process cannot map the emulated device node itself, so it
// maps the file that holds the node's buffers instead.
struct zq_virtual_buffer_map {
    uint64_t offset;      // in: the offset the program passed to mmap (a buffer's m.offset)
    uint64_t length;      // in: the length it asked for
    uint64_t file_offset; // out: where the buffer starts in `path`
    char path[4096];      // out: the file that holds the buffer
};

#define ZQ_VIRTUAL_MAP_BUFFER _IOWR('Z', 0x7A, struct zq_virtual_buffer_map)

// VIDIOC_DQBUF that answers EAGAIN instead of waiting for a frame: umockdev carries one ioctl
// of a process at a time, so a DQBUF waiting in the node would hold up every other thread's
// ioctls (a STREAMOFF that should end the wait among them).  The helper waits in the program.
#define ZQ_VIRTUAL_DQBUF_NOW _IOWR('Z', 0x7B, struct v4l2_buffer)

// What poll() would report for the file: umockdev's node is a pseudo-terminal whose readiness
// says nothing about frames or events, so the helper asks the node.
struct zq_virtual_poll {
    uint32_t events;  // in: POLLIN, POLLPRI, ... as the program asked
    uint32_t revents; // out: what holds now
};

#define ZQ_VIRTUAL_POLL _IOWR('Z', 0x7C, struct zq_virtual_poll)
