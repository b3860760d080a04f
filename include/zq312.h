// SPDX-License-Identifier: MIT
/*
 * zq312 — host library for the ZQ312 USB 3 bridge chip.
 *
 * A flat C interface: every function returns a ZQ_STATUS (except ZQ_SetDebug and
 * ZQ_SetHotplugCallback), never throws and never aborts.  Typical use:
 *
 *   uint32_t n; ZQ_CreateDeviceInfoList(&n);
 *   ZQ_HANDLE h; ZQ_Create((const void *)(uintptr_t)0, ZQ_MATCH_INDEX, &h);
 *   ZQ_GetChipConfiguration(h, record);   // record: 4064-byte buffer
 *   ZQ_Close(h);
 */
#ifndef ZQ312_H
#define ZQ312_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(ZQ312_BUILDING)
#define ZQ_API __attribute__((visibility("default")))
#else
#define ZQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ZQ_STATUS;
typedef void *ZQ_HANDLE;

/* Status codes.  A failure keeps its cause: a function that talks to the chip returns
 * ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED, ZQ_DEVICE_BUSY or ZQ_NO_ACCESS when that is why it
 * failed, and its general code (ZQ_IO_FAILED, ZQ_OPEN_FAILED, ZQ_UNSUPPORTED) otherwise. */
#define ZQ_SUCCESS 0u
#define ZQ_BAD_HANDLE 1u
#define ZQ_NO_SUCH_DEVICE 2u
#define ZQ_OPEN_FAILED 3u
#define ZQ_IO_FAILED 4u
#define ZQ_BAD_ARGUMENT 6u
#define ZQ_UNSUPPORTED 17u
#define ZQ_TIMED_OUT 19u
#define ZQ_ABORTED 20u
#define ZQ_STALLED 21u      /* the chip stalled the request or the endpoint (refused it) */
#define ZQ_DEVICE_BUSY 27u  /* another program (or handle) holds the chip's interface */
#define ZQ_NO_ACCESS 28u    /* no permission to open the chip */
#define ZQ_FORKED_CHILD 29u /* called in a child made by fork(): the library and its chips are the parent's */
#define ZQ_DEVICE_GONE 30u
#define ZQ_INTERNAL_FAILURE 32u

/* The name of a status ("ZQ_TIMED_OUT" for ZQ_TIMED_OUT), and one plain sentence that says
 * what it means.  Every value has both, unknown ones included ("ZQ_UNKNOWN_STATUS").  The texts
 * are static: never freed, the same for every call; both functions may be called from any
 * thread at any time, also before any other function. */
ZQ_API const char *ZQ_GetStatusName(ZQ_STATUS status);
ZQ_API const char *ZQ_GetStatusText(ZQ_STATUS status);

/* ZQ_Create selection flags. */
#define ZQ_MATCH_SERIAL 0x1u
#define ZQ_MATCH_DESCRIPTION 0x2u
#define ZQ_MATCH_INDEX 0x10u

/* ZQ_ListDevices flags (0x2 selects the product text instead of the serial text). */
#define ZQ_LIST_COUNT 0x80000000u
#define ZQ_LIST_SINGLE 0x40000000u
#define ZQ_LIST_EVERY 0x20000000u

/* ZQ_DEVICE_INFO.status_bits */
#define ZQ_DEVICE_IN_USE 0x1u
#define ZQ_DEVICE_HIGH_SPEED 0x2u
#define ZQ_DEVICE_SUPER_SPEED 0x4u

/* Text sizes.  Every text the library writes is a zero-terminated ASCII text in a buffer of
 * ZQ_DEVICE_TEXT_SIZE bytes (at most 31 characters): ZQ_DEVICE_INFO.serial_text and
 * .product_text, the two texts of ZQ_GetDeviceInfoDetail and each text of ZQ_ListDevices.
 * A serial or product text given to ZQ_Create has 1 to ZQ_MAX_MATCH_TEXT_LENGTH characters.
 * ZQ_GetStringDescriptor writes up to ZQ_STRING_DESCRIPTOR_SIZE bytes. */
#define ZQ_DEVICE_TEXT_SIZE 32u
#define ZQ_MAX_MATCH_TEXT_LENGTH 32u
#define ZQ_STRING_DESCRIPTOR_SIZE 514u

/* Model code in ZQ_DEVICE_INFO.type_code. */
#define ZQ_TYPE_ZQ312 312u

/* Notification kind delivered to a ZQ_NOTIFICATION_CALLBACK. */
#define ZQ_NOTIFY_CHIP_EVENT 2u

/* Size of the current configuration record layout; the legacy layout is 2768 bytes.
 * ZQ_SetChipConfiguration refuses a record whose length word is above ZQ_CONFIG_RECORD_SIZE
 * or below ZQ_CONFIG_RECORD_MIN_SIZE (the length word and the two bytes after it). */
#define ZQ_CONFIG_RECORD_SIZE 4064u
#define ZQ_CONFIG_RECORD_MIN_SIZE 4u

/* Ceilings of the transfer parameters, after the defaults for zero fields are applied:
 * ZQ_SetTransferParams refuses a record beyond them with ZQ_BAD_ARGUMENT before anything is
 * allocated.  A disabled pipe takes no memory and is not counted. */
#define ZQ_MAX_BUF_SIZE (16u * 1024u * 1024u)      /* buf_size: one buffer, one transfer */
#define ZQ_MAX_PIPE_BYTES (256u * 1024u * 1024u)   /* buf_count x buf_size of one pipe */
#define ZQ_MAX_TABLE_BYTES (1024u * 1024u * 1024u) /* every pipe of the four channels together */

typedef struct ZQ_DEVICE_INFO {
    uint32_t status_bits;
    uint32_t type_code;
    uint32_t vid_pid;
    uint32_t location_id;
    char serial_text[ZQ_DEVICE_TEXT_SIZE];
    char product_text[ZQ_DEVICE_TEXT_SIZE];
    ZQ_HANDLE open_handle; /* a handle that has the device open, or NULL */
} ZQ_DEVICE_INFO;

typedef struct ZQ_CONTROL_SETUP {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
} ZQ_CONTROL_SETUP;

typedef struct ZQ_PIPE_PARAMS {
    uint32_t disabled;
    uint32_t unlocked;
    uint8_t urb_count;
    uint8_t reserved;
    uint16_t buf_count;
    uint32_t buf_size;
    uint32_t reserved2;
} ZQ_PIPE_PARAMS;

typedef struct ZQ_TRANSFER_PARAMS {
    uint16_t wStructSize;
    uint16_t reserved;
    ZQ_PIPE_PARAMS in_params;
    ZQ_PIPE_PARAMS out_params;
    uint32_t end_read_on_short;
    uint32_t fifo_mode;
    uint32_t reserved2;
} ZQ_TRANSFER_PARAMS;

typedef struct ZQ_PIPE_INFO {
    uint8_t descriptor_type;
    uint8_t endpoint;
    uint16_t max_packet_size;
    uint8_t interval;
    uint8_t reserved;
} ZQ_PIPE_INFO;

typedef struct ZQ_DEVICE_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
} ZQ_DEVICE_DESCRIPTOR;

typedef struct ZQ_CONFIGURATION_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t wTotalLength;
    uint8_t bNumInterfaces;
    uint8_t bConfigurationValue;
    uint8_t iConfiguration;
    uint8_t bmAttributes;
    uint8_t MaxPower;
    uint8_t padding;
} ZQ_CONFIGURATION_DESCRIPTOR;

typedef struct ZQ_INTERFACE_DESCRIPTOR {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bInterfaceNumber;
    uint8_t bAlternateSetting;
    uint8_t bNumEndpoints;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bInterfaceProtocol;
    uint8_t iInterface;
} ZQ_INTERFACE_DESCRIPTOR;

typedef struct ZQ_STRING_DESCRIPTOR { /* ZQ_STRING_DESCRIPTOR_SIZE bytes */
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t wString[256];
} ZQ_STRING_DESCRIPTOR;

/* Hotplug client: called on a thread of its own for every arrival (arrived 1) and removal
 * (arrived 0) of a listed device, with a copy of its record that lives until the call returns.
 * `key` names the device's place on the bus: byte 0 its address, bytes 1 to 6 its port path
 * from the root hub, byte 7 its bus number minus one. */
typedef void (*ZQ_HOTPLUG_CALLBACK)(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context);
/* Chip notification: called on the library's event thread; it must return quickly. */
typedef void (*ZQ_NOTIFICATION_CALLBACK)(void *context, uint32_t kind, void *data);

/* Handles.  A ZQ_HANDLE value stands for one open of one device until ZQ_Close; values are
 * never handed out twice while the library is loaded, so a closed handle is refused
 * (ZQ_BAD_HANDLE) and never reaches a device opened later.
 *
 * Blocking.  Every request to the chip is a control transfer with a 1000 ms time-out: a
 * function that makes n requests may block n seconds when the chip does not answer (see
 * docs/API.md for the counts).  Pipe reads and writes wait up to their time-out.  The list
 * functions that refresh the list (ZQ_CreateDeviceInfoList, ZQ_ListDevices, ZQ_Create) read
 * the strings of each newly seen chip; ZQ_GetDeviceInfoList and ZQ_GetDeviceInfoDetail never
 * talk to a device. */

/* Session, device list and library. */
/* identifier: with ZQ_MATCH_INDEX the list position itself (not a pointer); otherwise a text
 * of 1 to ZQ_MAX_MATCH_TEXT_LENGTH characters. */
ZQ_API ZQ_STATUS ZQ_Create(const void *identifier, uint32_t flags, ZQ_HANDLE *handle);
ZQ_API ZQ_STATUS ZQ_Close(ZQ_HANDLE handle);
ZQ_API ZQ_STATUS ZQ_GetLibraryVersion(uint32_t *version);
ZQ_API ZQ_STATUS ZQ_GetDriverVersion(ZQ_HANDLE handle, uint32_t *version);
ZQ_API ZQ_STATUS ZQ_IsDevicePath(ZQ_HANDLE handle, const char *path);
/* ZQ_LIST_SINGLE and ZQ_LIST_EVERY write texts into buffers of ZQ_DEVICE_TEXT_SIZE bytes. */
ZQ_API ZQ_STATUS ZQ_ListDevices(void *arg1, void *arg2, uint32_t flags);
ZQ_API ZQ_STATUS ZQ_CreateDeviceInfoList(uint32_t *count);
/* Copies at most as many records as the count last reported to the calling thread
 * (ZQ_CreateDeviceInfoList or ZQ_ListDevices): size `list` from that count.  A count given to
 * another thread (a hotplug callback, say) does not count; a thread never given one copies
 * nothing.  *count receives the number copied. */
ZQ_API ZQ_STATUS ZQ_GetDeviceInfoList(ZQ_DEVICE_INFO *list, uint32_t *count);
/* serial_text and product_text: buffers of ZQ_DEVICE_TEXT_SIZE bytes, or NULL. */
ZQ_API ZQ_STATUS ZQ_GetDeviceInfoDetail(uint32_t index, uint32_t *status_bits, uint32_t *type_code,
                                        uint32_t *vid_pid, uint32_t *location_id, void *serial_text,
                                        void *product_text, ZQ_HANDLE *handle);
ZQ_API int32_t ZQ_SetHotplugCallback(ZQ_HOTPLUG_CALLBACK callback, void *context, uint32_t remove);
/* The stream stays the caller's (never closed by the library); once the call returns nothing is
 * printed to the previous stream any more. */
ZQ_API FILE *ZQ_SetDebug(FILE *stream, uint32_t level);

/* Configuration record, firmware version, notifications. */
/* config: a buffer of ZQ_CONFIG_RECORD_SIZE bytes; receives as many as the record's length
 * word names. */
ZQ_API ZQ_STATUS ZQ_GetChipConfiguration(ZQ_HANDLE handle, void *config);
ZQ_API ZQ_STATUS ZQ_SetChipConfiguration(ZQ_HANDLE handle, const void *config);
ZQ_API ZQ_STATUS ZQ_GetFirmwareVersion(ZQ_HANDLE handle, uint32_t *version);
ZQ_API ZQ_STATUS ZQ_SetNotificationCallback(ZQ_HANDLE handle, ZQ_NOTIFICATION_CALLBACK callback,
                                            void *context);
ZQ_API void ZQ_ClearNotificationCallback(ZQ_HANDLE handle);

/* Chip memory window: at most 65535 bytes a call, in requests of up to 512 bytes, ending at address
 * 0xFFFFFFFF at the latest (an access that would run past it is refused, ZQ_BAD_ARGUMENT). */
ZQ_API ZQ_STATUS ZQ_AccessMemory(ZQ_HANDLE handle, uint32_t write, uint32_t address, void *buffer,
                                 uint32_t length);
ZQ_API ZQ_STATUS ZQ_GetChipCRC(ZQ_HANDLE handle, uint16_t *crc);

/* Device-level functions. */
ZQ_API ZQ_STATUS ZQ_ControlTransfer(ZQ_HANDLE handle, ZQ_CONTROL_SETUP setup, void *buffer,
                                    uint32_t buffer_length, uint32_t *transferred);
ZQ_API ZQ_STATUS ZQ_GetDescriptor(ZQ_HANDLE handle, uint32_t type, uint32_t index, void *buffer,
                                  uint32_t length, uint32_t *transferred);
ZQ_API ZQ_STATUS ZQ_GetDeviceDescriptor(ZQ_HANDLE handle, ZQ_DEVICE_DESCRIPTOR *descriptor);
ZQ_API ZQ_STATUS ZQ_GetConfigurationDescriptor(ZQ_HANDLE handle, ZQ_CONFIGURATION_DESCRIPTOR *descriptor);
ZQ_API ZQ_STATUS ZQ_GetInterfaceDescriptor(ZQ_HANDLE handle, uint32_t interface_index,
                                           ZQ_INTERFACE_DESCRIPTOR *descriptor);
/* Descriptor types and indexes are 0 to 255; a larger value is refused (ZQ_BAD_ARGUMENT). */
ZQ_API ZQ_STATUS ZQ_GetStringDescriptor(ZQ_HANDLE handle, uint32_t string_index,
                                        ZQ_STRING_DESCRIPTOR *descriptor);
ZQ_API ZQ_STATUS ZQ_GetVIDPID(ZQ_HANDLE handle, uint16_t *vendor_id, uint16_t *product_id);
ZQ_API ZQ_STATUS ZQ_ResetDevicePort(ZQ_HANDLE handle);
ZQ_API ZQ_STATUS ZQ_EnterDFUMode(ZQ_HANDLE handle);
ZQ_API ZQ_STATUS ZQ_EnableGPIO(ZQ_HANDLE handle, uint32_t mask, uint32_t directions);
ZQ_API ZQ_STATUS ZQ_WriteGPIO(ZQ_HANDLE handle, uint32_t mask, uint32_t levels);
ZQ_API ZQ_STATUS ZQ_ReadGPIO(ZQ_HANDLE handle, uint32_t *levels);
ZQ_API ZQ_STATUS ZQ_SetGPIOPull(ZQ_HANDLE handle, uint32_t mask, uint32_t pulls);
ZQ_API ZQ_STATUS ZQ_CycleDevicePort(ZQ_HANDLE handle);
ZQ_API ZQ_STATUS ZQ_GetGPIO(ZQ_HANDLE handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
ZQ_API ZQ_STATUS ZQ_SetGPIO(ZQ_HANDLE handle, uint32_t a, uint32_t b);

/* Pipes and transfer parameters. */
ZQ_API ZQ_STATUS ZQ_ReadPipe(ZQ_HANDLE handle, uint8_t endpoint, void *buffer, uint32_t length,
                             uint32_t *transferred, void *overlapped);
ZQ_API ZQ_STATUS ZQ_ReadPipeEx(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeout_ms);
ZQ_API ZQ_STATUS ZQ_WritePipe(ZQ_HANDLE handle, uint8_t endpoint, const void *buffer, uint32_t length,
                              uint32_t *transferred, void *overlapped);
ZQ_API ZQ_STATUS ZQ_WritePipeEx(ZQ_HANDLE handle, uint8_t channel, const void *buffer, uint32_t length,
                                uint32_t *transferred, uint32_t timeout_ms);
ZQ_API ZQ_STATUS ZQ_SetPipeTimeout(ZQ_HANDLE handle, uint8_t endpoint, uint32_t timeout_ms);
ZQ_API ZQ_STATUS ZQ_FlushPipe(ZQ_HANDLE handle, uint8_t endpoint);
ZQ_API ZQ_STATUS ZQ_GetReadQueueStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t *bytes);
ZQ_API ZQ_STATUS ZQ_GetWriteQueueStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t *bytes);
ZQ_API ZQ_STATUS ZQ_GetUnsentBuffer(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t *length);
ZQ_API ZQ_STATUS ZQ_GetPipeInformation(ZQ_HANDLE handle, uint8_t interface_index, uint8_t pipe_index,
                                       ZQ_PIPE_INFO *info);
/* Refuses a record beyond ZQ_MAX_BUF_SIZE, ZQ_MAX_PIPE_BYTES or ZQ_MAX_TABLE_BYTES. */
ZQ_API ZQ_STATUS ZQ_SetTransferParams(const ZQ_TRANSFER_PARAMS *params, uint32_t channel);
ZQ_API ZQ_STATUS ZQ_DumpStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t direction);
ZQ_API ZQ_STATUS ZQ_InitializeOverlapped(ZQ_HANDLE handle, void *overlapped);
ZQ_API ZQ_STATUS ZQ_ReleaseOverlapped(ZQ_HANDLE handle, void *overlapped);
ZQ_API ZQ_STATUS ZQ_GetOverlappedResult(ZQ_HANDLE handle, void *overlapped, uint32_t *transferred,
                                        int32_t wait);
ZQ_API ZQ_STATUS ZQ_SetStreamPipe(ZQ_HANDLE handle, int32_t all_write, int32_t all_read, uint8_t pipe,
                                  uint32_t size);
ZQ_API ZQ_STATUS ZQ_ClearStreamPipe(ZQ_HANDLE handle, int32_t all_write, int32_t all_read, uint8_t pipe);
ZQ_API ZQ_STATUS ZQ_AbortPipe(ZQ_HANDLE handle, uint8_t pipe);

#ifdef __cplusplus
}
#endif

#endif /* ZQ312_H */
