// SPDX-License-Identifier: MIT
// The plainest FIFO loopback a C program can write through the library: the baseline the
// loopback benches hold zq312ctl loopback and the Python module against.  Opens the first chip
// in FIFO mode with the pipes zq312ctl uses (32 buffers of 1 MiB a direction), makes its data
// before the clock starts (64 MiB whatever the run's length, sent over and over: the work
// before the clock is the same for a short run and a long one), then one thread writes it in
// 1 MiB requests while the main thread reads it back in 1 MiB requests into one reused piece.
// With --verify every piece read is compared with what was sent (memcmp); without, the data is
// not looked at.  Prints the rate from the first write to the last read, and the CPU the whole
// process (every thread) used meanwhile:
//
//   fifo_c_loop: 64 MiB in 1.234 s (54.4 MB/s), 0.081 s CPU
//
// Before the clock it also reads away what the chip still holds from a run that stopped early.
//
// Usage: fifo_c_loop [--mib N] [--verify]   (run against a chip, e.g. under zq312-virtual)
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zq312.h"

enum {
    fifo_channel = 4,
    request_size = 1 << 20,
    buffer_size = 1 << 20,
    buffer_count = 32,
    wait_ms = 5000,
    quiet_ms = 250
};
// The data made before the clock; a whole number of requests.
static const uint64_t source_size = (uint64_t)64 << 20;

// The data sent over and over: byte `offset` of the stream is data[offset % size].
struct source {
    const uint8_t *data;
    uint64_t size;
};

// The bytes of the stream at `offset` that one request takes: no more than `left`, and not
// past the end of the source.
static uint32_t request_at(const struct source *s, uint64_t offset, uint64_t left) {
    uint64_t n = s->size - offset % s->size;
    if (n > left)
        n = left;
    return n < request_size ? (uint32_t)n : request_size;
}

struct writer_job {
    ZQ_HANDLE handle;
    struct source data;
    uint64_t total;
    ZQ_STATUS status;
    uint64_t sent; // bytes the library took; read once the writer has ended
};

static void *write_all(void *arg) {
    struct writer_job *job = arg;
    uint64_t sent = 0;
    while (sent < job->total) {
        const uint32_t n = request_at(&job->data, sent, job->total - sent);
        uint32_t moved = 0;
        job->status = ZQ_WritePipeEx(job->handle, fifo_channel, job->data.data + sent % job->data.size, n,
                                     &moved, wait_ms);
        sent += moved;
        if (job->status != ZQ_SUCCESS)
            break;
    }
    job->sent = sent;
    return NULL;
}

static double clock_seconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    uint64_t mib = 64;
    int verify = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--verify") == 0) {
            verify = 1;
        } else if (strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
            char *end = NULL;
            mib = strtoull(argv[++i], &end, 10);
            if (*end != '\0' || mib < 1 || mib > 4096) {
                fprintf(stderr, "fifo_c_loop: --mib takes 1 to 4096\n");
                return 2;
            }
        } else {
            fprintf(stderr, "usage: fifo_c_loop [--mib N] [--verify]\n");
            return 2;
        }
    }
    const uint64_t total = mib << 20;

    // The data: made now, before the clock (xorshift64, one word at a time).
    uint8_t *sent = malloc(source_size);
    uint8_t *piece = malloc(request_size);
    if (sent == NULL || piece == NULL) {
        fprintf(stderr, "fifo_c_loop: out of memory\n");
        return 1;
    }
    const struct source data = {sent, source_size};
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint64_t i = 0; i < source_size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(sent + i, &x, 8);
    }
    memset(piece, 0, request_size);

    ZQ_TRANSFER_PARAMS params;
    memset(&params, 0, sizeof params);
    params.wStructSize = sizeof params;
    params.fifo_mode = 1;
    params.in_params.buf_size = params.out_params.buf_size = buffer_size;
    params.in_params.buf_count = params.out_params.buf_count = buffer_count;
    ZQ_HANDLE handle = NULL;
    uint32_t count = 0;
    if (ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS || count == 0 ||
        ZQ_SetTransferParams(&params, 0) != ZQ_SUCCESS ||
        ZQ_Create((const void *)(uintptr_t)0, ZQ_MATCH_INDEX, &handle) != ZQ_SUCCESS) {
        fprintf(stderr, "fifo_c_loop: cannot open the first chip in FIFO mode\n");
        return 1;
    }

    // What the chip still holds from a run that stopped early would come back first: it is read
    // away, before the clock, until the chip stays quiet for a moment (as zq312ctl loopback does).
    for (;;) {
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipeEx(handle, fifo_channel, piece, request_size, &got, quiet_ms);
        if (got == 0 || (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT))
            break;
    }

    struct writer_job job = {handle, data, total, ZQ_SUCCESS, 0};
    pthread_t writer;
    const double start = clock_seconds(CLOCK_MONOTONIC);
    const double cpu_start = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (pthread_create(&writer, NULL, write_all, &job) != 0) {
        fprintf(stderr, "fifo_c_loop: cannot start the writer thread\n");
        ZQ_Close(handle);
        return 1;
    }
    int result = 0;
    int read_stopped = 0;
    ZQ_STATUS read_status = ZQ_SUCCESS;
    uint64_t received = 0;
    while (received < total) {
        // A request never runs past the end of the source, so a piece is compared in one go.
        const uint32_t want = request_at(&data, received, total - received);
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipeEx(handle, fifo_channel, piece, want, &got, wait_ms);
        if (verify && got > 0 && memcmp(piece, sent + received % source_size, got) != 0) {
            fprintf(stderr, "fifo_c_loop: the data that came back differs after byte %llu\n",
                    (unsigned long long)received);
            result = 1;
            break;
        }
        received += got;
        if (st != ZQ_SUCCESS || got == 0) {
            read_status = st;
            read_stopped = 1;
            result = 1;
            break;
        }
    }
    const double seconds = clock_seconds(CLOCK_MONOTONIC) - start;
    const double cpu_seconds = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    if (result != 0)
        ZQ_FlushPipe(handle, 0x05); // lets a write waiting for room give up
    pthread_join(writer, NULL);
    ZQ_Close(handle);
    if (read_stopped)
        fprintf(stderr,
                "fifo_c_loop: reading stopped with status %d after %llu bytes; the writer had handed %llu "
                "bytes to "
                "the library (its last status %d)\n",
                (int)read_status, (unsigned long long)received, (unsigned long long)job.sent,
                (int)job.status);
    if (result == 0 && job.status != ZQ_SUCCESS) {
        fprintf(stderr, "fifo_c_loop: writing failed with status %d\n", (int)job.status);
        result = 1;
    }
    if (result == 0)
        printf("fifo_c_loop: %llu MiB in %.3f s (%.1f MB/s), %.3f s CPU\n", (unsigned long long)mib, seconds,
               (double)total / 1e6 / seconds, cpu_seconds);
    free(piece);
    free(sent);
    return result;
}
