// SPDX-License-Identifier: MIT
/*
 * Hands the library's callbacks over to a consumer thread without running any of the
 * consumer's code on the library's threads.
 *
 * The zq312 library calls notification callbacks on its event thread (where nothing may block:
 * every transfer completion waits behind it) and hotplug callbacks on short threads of its own.
 * The relay's callbacks only copy the event into a bounded queue and wake the consumer, which
 * takes events with zqpy_wait. The Python module's dispatcher thread is that consumer, so the
 * library's threads never wait for the Python interpreter's lock.
 */
#ifndef ZQPY_EVENT_RELAY_H
#define ZQPY_EVENT_RELAY_H

#include <stdint.h>

#include "zq312.h"

#define ZQPY_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define ZQPY_EVENT_HOTPLUG 1u
#define ZQPY_EVENT_NOTIFICATION 2u

/* Distinct hotplug callbacks: the library keeps one client per callback function, so each
 * concurrent subscriber needs a function of its own. */
#define ZQPY_HOTPLUG_SLOTS 16

/* Events queued at most; later events are dropped (and counted) until the consumer catches up. */
#define ZQPY_QUEUE_CAPACITY 4096

typedef struct zqpy_event {
    uint32_t type;   /* ZQPY_EVENT_HOTPLUG or ZQPY_EVENT_NOTIFICATION */
    int32_t arrived; /* hotplug: 1 arrived, 0 left */
    uint64_t token;  /* the context the callback was registered with */
    uint64_t key;    /* hotplug: the device key */
    uint32_t kind;   /* notification: the kind the library reported */
    uint32_t reserved;
    ZQ_DEVICE_INFO info; /* hotplug: a copy of the device record */
} zqpy_event;

/* The hotplug callback of a slot (0 to ZQPY_HOTPLUG_SLOTS - 1), or NULL past the last slot.
 * Register it with ZQ_SetHotplugCallback and a context that identifies the subscriber. */
ZQPY_API ZQ_HOTPLUG_CALLBACK zqpy_hotplug_callback(int slot);

/* The notification callback; register it with ZQ_SetNotificationCallback and a context that
 * identifies the device. */
ZQPY_API void zqpy_notification_callback(void *context, uint32_t kind, void *data);

/* Takes the oldest event into *out. Waits at most timeout_ms (negative: without limit).
 * Returns 1 for an event, 0 when the time ran out, -1 when zqpy_stop was called. */
ZQPY_API int zqpy_wait(zqpy_event *out, int32_t timeout_ms);

/* Wakes every waiter with -1, now and until zqpy_start. Queued events stay. */
ZQPY_API void zqpy_stop(void);
ZQPY_API void zqpy_start(void);

/* Events dropped because the queue was full, since the process started. */
ZQPY_API uint64_t zqpy_dropped(void);

/* sizeof(zqpy_event), so a binding can check its copy of the layout. */
ZQPY_API uint32_t zqpy_event_size(void);

#ifdef __cplusplus
}
#endif

#endif /* ZQPY_EVENT_RELAY_H */
