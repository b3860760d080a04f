// SPDX-License-Identifier: MIT
#include "event_relay.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

/* A ring of events under one mutex; the callbacks hold it only for one copy. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
// Set up at run time, since a static initializer would leave it on the default clock. Code that
// waits on it or signals it goes through ready_once first.
static pthread_cond_t ready;
static pthread_once_t ready_once = PTHREAD_ONCE_INIT;
static zqpy_event ring[ZQPY_QUEUE_CAPACITY];
// The oldest event is at head, with count events queued from there. Both are used only under lock,
// as are stopped and dropped.
static uint32_t head, count;
static int stopped;
static uint64_t dropped;

/* The consumer waits against the monotonic clock, so a change of the wall clock cannot
 * stretch or cut a wait. */
static void init_ready(void) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&ready, &attr);
    pthread_condattr_destroy(&attr);
}

static void push(const zqpy_event *event) {
    pthread_once(&ready_once, init_ready);
    pthread_mutex_lock(&lock);
    if (count == ZQPY_QUEUE_CAPACITY) {
        ++dropped;
    } else {
        // With head at 4095 and count 2, events sit in slots 4095 and 0, and the next goes to
        // (4095 + 2) % 4096 = 1.
        ring[(head + count) % ZQPY_QUEUE_CAPACITY] = *event;
        ++count;
        pthread_cond_signal(&ready);
    }
    pthread_mutex_unlock(&lock);
}

static void hotplug(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context) {
    zqpy_event event;
    // Zeroed first, so a null info leaves an all-zero record in the event.
    memset(&event, 0, sizeof event);
    event.type = ZQPY_EVENT_HOTPLUG;
    event.arrived = arrived;
    event.token = (uint64_t)(uintptr_t)context;
    event.key = key;
    if (info != NULL)
        event.info = *info;
    push(&event);
}

// The slot number is not passed on: the functions differ only in their address, and a subscriber
// is told apart by the context, which becomes the token.
#define ZQPY_SLOT(n)                                                                                         \
    static void hotplug_##n(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context) {            \
        hotplug(key, info, arrived, context);                                                                \
    }
// Each slot is a whole function definition with no ';' after it, which clang-format cannot tell:
// it would indent what follows.
// clang-format off
ZQPY_SLOT(0) ZQPY_SLOT(1) ZQPY_SLOT(2) ZQPY_SLOT(3) ZQPY_SLOT(4) ZQPY_SLOT(5) ZQPY_SLOT(6) ZQPY_SLOT(7)
ZQPY_SLOT(8) ZQPY_SLOT(9) ZQPY_SLOT(10) ZQPY_SLOT(11) ZQPY_SLOT(12) ZQPY_SLOT(13) ZQPY_SLOT(14) ZQPY_SLOT(15)

static const ZQ_HOTPLUG_CALLBACK slots[ZQPY_HOTPLUG_SLOTS] = {
    hotplug_0, hotplug_1, hotplug_2,  hotplug_3,  hotplug_4,  hotplug_5,  hotplug_6,  hotplug_7,
    hotplug_8, hotplug_9, hotplug_10, hotplug_11, hotplug_12, hotplug_13, hotplug_14, hotplug_15,
};
// clang-format on

ZQ_HOTPLUG_CALLBACK zqpy_hotplug_callback(int slot) {
    return slot >= 0 && slot < ZQPY_HOTPLUG_SLOTS ? slots[slot] : NULL;
}

void zqpy_notification_callback(void *context, uint32_t kind, void *data) {
    (void)data;
    zqpy_event event;
    memset(&event, 0, sizeof event);
    event.type = ZQPY_EVENT_NOTIFICATION;
    event.token = (uint64_t)(uintptr_t)context;
    event.kind = kind;
    push(&event);
}

int zqpy_wait(zqpy_event *out, int32_t timeout_ms) {
    pthread_once(&ready_once, init_ready);
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (timeout_ms > 0) {
        deadline.tv_sec += timeout_ms / 1000;
        deadline.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
        // A timed wait needs tv_nsec below one second, so the excess is carried: 2500 ms after
        // 10.7 s is first 12 s and 1200000000 ns, then 13 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    int result = 0, timed_out = 0;
    pthread_mutex_lock(&lock);
    // Each wake-up rechecks the state, because it may be spurious or another caller may have taken
    // the event. The deadline is absolute, so waiting again does not extend it.
    for (;;) {
        // Tested before count, so a stop wins over events still in the ring.
        if (stopped) {
            result = -1;
            break;
        }
        if (count > 0) {
            *out = ring[head];
            head = (head + 1) % ZQPY_QUEUE_CAPACITY;
            --count;
            result = 1;
            break;
        }
        if (timed_out || timeout_ms == 0)
            break;
        if (timeout_ms < 0)
            pthread_cond_wait(&ready, &lock);
        else if (pthread_cond_timedwait(&ready, &lock, &deadline) == ETIMEDOUT)
            timed_out = 1; /* look once more, then give up */
    }
    pthread_mutex_unlock(&lock);
    return result;
}

void zqpy_stop(void) {
    pthread_once(&ready_once, init_ready);
    pthread_mutex_lock(&lock);
    stopped = 1;
    // A stop concerns every waiter, while push signals just one because an event can be taken only
    // once.
    pthread_cond_broadcast(&ready);
    pthread_mutex_unlock(&lock);
}

// Clears only the flag; the ring and the drop count stay. Call it after the stopped waiters have
// returned, since one that rechecks later finds 0 and goes on waiting.
void zqpy_start(void) {
    pthread_mutex_lock(&lock);
    stopped = 0;
    pthread_mutex_unlock(&lock);
}

uint64_t zqpy_dropped(void) {
    pthread_mutex_lock(&lock);
    const uint64_t n = dropped;
    pthread_mutex_unlock(&lock);
    return n;
}

uint32_t zqpy_event_size(void) {
    return (uint32_t)sizeof(zqpy_event);
}
