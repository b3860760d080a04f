// SPDX-License-Identifier: MIT
// The request through which zq312-virtual's mmap helper, preloaded into the programs it runs,
// asks a virtual video node where a streaming buffer lives: a process cannot map the emulated
// device node itself, so it maps the file that holds the node's buffers instead.  Shared by the
// node and the helper; plain C so the helper needs nothing else.
#pragma once

#include <linux/ioctl.h>
#include <stdint.h>

struct zq_virtual_buffer_map {
    uint64_t offset;      // in: the offset the program passed to mmap (a buffer's m.offset)
    uint64_t length;      // in: the length it asked for
    uint64_t file_offset; // out: where the buffer starts in `path`
    char path[4096];      // out: the file that holds the buffer
};

#define ZQ_VIRTUAL_MAP_BUFFER _IOWR('Z', 0x7A, struct zq_virtual_buffer_map)
