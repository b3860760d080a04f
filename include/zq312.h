// SPDX-License-Identifier: MIT
/**
 * @file zq312.h
 * zq312 — host library for the ZQ312 USB 3 bridge chip.
 *
 * A flat C interface: every function returns a ::ZQ_STATUS (except ZQ_SetDebug(),
 * ZQ_SetHotplugCallback(), ZQ_ClearNotificationCallback() and the two status-text functions),
 * never throws and never aborts.  Typical use:
 *
 * @code
 *   uint32_t n; ZQ_CreateDeviceInfoList(&n);
 *   ZQ_HANDLE h; ZQ_Create((const void *)(uintptr_t)0, ZQ_MATCH_INDEX, &h);
 *   ZQ_GetChipConfiguration(h, record);   // record: 4064-byte buffer
 *   ZQ_Close(h);
 * @endcode
 *
 * Every function that takes a handle answers ::ZQ_BAD_HANDLE when the handle is not open (null,
 * closed or never handed out), ::ZQ_FORKED_CHILD instead in a child made by fork(), and
 * ::ZQ_INTERNAL_FAILURE when memory or threads run out inside the call.  A function that talks
 * to the chip answers ::ZQ_DEVICE_GONE, ::ZQ_TIMED_OUT or ::ZQ_STALLED when that is why it
 * failed.  Unless a function says otherwise it may be called from any thread; buffers passed
 * in stay the caller's and are not kept after the call returns.
 */
#ifndef ZQ312_H
#define ZQ312_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/** @cond internal */
#if defined(ZQ312_BUILDING)
#define ZQ_API __attribute__((visibility("default")))
#else
#define ZQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif
/** @endcond */

/** The result of a library function: ::ZQ_SUCCESS or the reason it failed. */
typedef uint32_t ZQ_STATUS;
/** One open of one device, from ZQ_Create() until ZQ_Close(); an opaque value, not an address. */
typedef void *ZQ_HANDLE;

/** @name Status codes
 * A failure keeps its cause: a function that talks to the chip returns ZQ_DEVICE_GONE,
 * ZQ_TIMED_OUT, ZQ_STALLED, ZQ_DEVICE_BUSY or ZQ_NO_ACCESS when that is why it failed, and its
 * general code (ZQ_IO_FAILED, ZQ_OPEN_FAILED, ZQ_UNSUPPORTED) otherwise.  ZQ_GetStatusName()
 * and ZQ_GetStatusText() name and explain each.
 * @{ */
#define ZQ_SUCCESS 0u           /**< the call did what was asked */
#define ZQ_BAD_HANDLE 1u        /**< the handle is not open */
#define ZQ_NO_SUCH_DEVICE 2u    /**< no listed device matches */
#define ZQ_OPEN_FAILED 3u       /**< the device was found but could not be set up */
#define ZQ_IO_FAILED 4u         /**< a USB request or transfer failed for a reason no other code names */
#define ZQ_BAD_ARGUMENT 6u      /**< an argument was refused */
#define ZQ_UNSUPPORTED 17u      /**< not available in this library or on this device */
#define ZQ_TIMED_OUT 19u        /**< no answer, or nothing moved, within the time-out */
#define ZQ_ABORTED 20u          /**< the transfer was cancelled (flush or close) */
#define ZQ_STALLED 21u          /**< the chip stalled the request or the endpoint (refused it) */
#define ZQ_DEVICE_BUSY 27u      /**< another program (or handle) holds the chip's interface */
#define ZQ_NO_ACCESS 28u        /**< no permission to open the chip */
#define ZQ_FORKED_CHILD 29u     /**< called in a child made by fork(): the library is the parent's */
#define ZQ_DEVICE_GONE 30u      /**< the device left the bus */
#define ZQ_INTERNAL_FAILURE 32u /**< the session could not be created, or memory or threads ran out */
/** @} */

/**
 * The name of a status, as the header spells it: "ZQ_TIMED_OUT" for ::ZQ_TIMED_OUT.
 * @param status any value, also one the library never answers
 * @return a zero-terminated ASCII text in static storage (never freed, the same pointer on
 *         every call); "ZQ_UNKNOWN_STATUS" for a value the library never answers.  Any thread,
 *         at any time, also before any other function; creates no session.
 */
ZQ_API const char *ZQ_GetStatusName(ZQ_STATUS status);
/**
 * One plain English sentence that says what a status means, for messages and logs.
 * @param status any value, also one the library never answers
 * @return a zero-terminated text in static storage (never freed, the same pointer on every
 *         call); a sentence of its own for a value the library never answers.  Any thread, at
 *         any time; creates no session.
 */
ZQ_API const char *ZQ_GetStatusText(ZQ_STATUS status);

/** @name ZQ_Create() selection flags
 * @{ */
#define ZQ_MATCH_SERIAL 0x1u      /**< the identifier is a serial text */
#define ZQ_MATCH_DESCRIPTION 0x2u /**< the identifier is a product text */
#define ZQ_MATCH_INDEX 0x10u      /**< the identifier is a list position */
/** @} */

/** @name ZQ_ListDevices() flags
 * ZQ_MATCH_DESCRIPTION (0x2) added selects the product text instead of the serial text.
 * @{ */
#define ZQ_LIST_COUNT 0x80000000u  /**< the number of listed devices */
#define ZQ_LIST_SINGLE 0x40000000u /**< the text of one list position */
#define ZQ_LIST_EVERY 0x20000000u  /**< the texts of every listed device */
/** @} */

/** @name ZQ_DEVICE_INFO.status_bits
 * @{ */
#define ZQ_DEVICE_IN_USE 0x1u      /**< a handle of this process has the device open */
#define ZQ_DEVICE_HIGH_SPEED 0x2u  /**< connected at high speed (USB 2) */
#define ZQ_DEVICE_SUPER_SPEED 0x4u /**< connected at SuperSpeed (USB 3) */
/** @} */

/** @name Text sizes
 * Every text the library writes is a zero-terminated ASCII text in a buffer of
 * ZQ_DEVICE_TEXT_SIZE bytes (at most 31 characters): ZQ_DEVICE_INFO.serial_text and
 * .product_text, the two texts of ZQ_GetDeviceInfoDetail and each text of ZQ_ListDevices.
 * A serial or product text given to ZQ_Create has 1 to ZQ_MAX_MATCH_TEXT_LENGTH characters.
 * ZQ_GetStringDescriptor writes up to ZQ_STRING_DESCRIPTOR_SIZE bytes.
 * @{ */
#define ZQ_DEVICE_TEXT_SIZE 32u        /**< bytes of every text buffer the library fills */
#define ZQ_MAX_MATCH_TEXT_LENGTH 32u   /**< characters of the longest text ZQ_Create() takes */
#define ZQ_STRING_DESCRIPTOR_SIZE 514u /**< bytes of a ZQ_STRING_DESCRIPTOR */
/** @} */

/** Model code in ZQ_DEVICE_INFO.type_code: a ZQ312. */
#define ZQ_TYPE_ZQ312 312u

/** Notification kind delivered to a ::ZQ_NOTIFICATION_CALLBACK: a 4-byte chip event. */
#define ZQ_NOTIFY_CHIP_EVENT 2u

/** @name Configuration record sizes
 * The current configuration record layout; the legacy layout is 2768 bytes.
 * ZQ_SetChipConfiguration refuses a record whose length word is above ZQ_CONFIG_RECORD_SIZE
 * or below ZQ_CONFIG_RECORD_MIN_SIZE (the length word and the two bytes after it).
 * @{ */
#define ZQ_CONFIG_RECORD_SIZE 4064u  /**< bytes of the current layout, the largest record */
#define ZQ_CONFIG_RECORD_MIN_SIZE 4u /**< the shortest length word a record may have */
/** @} */

/** @name Transfer parameter ceilings
 * Ceilings of the transfer parameters, after the defaults for zero fields are applied:
 * ZQ_SetTransferParams refuses a record beyond them with ZQ_BAD_ARGUMENT before anything is
 * allocated.  A disabled pipe takes no memory and is not counted.
 * @{ */
#define ZQ_MAX_BUF_SIZE (16u * 1024u * 1024u)      /**< buf_size: one buffer, one transfer */
#define ZQ_MAX_PIPE_BYTES (256u * 1024u * 1024u)   /**< buf_count x buf_size of one pipe */
#define ZQ_MAX_TABLE_BYTES (1024u * 1024u * 1024u) /**< every pipe of the four channels together */
/** @} */

/** One listed device. */
typedef struct ZQ_DEVICE_INFO {
    uint32_t status_bits; /**< ZQ_DEVICE_IN_USE, ZQ_DEVICE_HIGH_SPEED, ZQ_DEVICE_SUPER_SPEED */
    uint32_t type_code;   /**< ZQ_TYPE_ZQ312 */
    uint32_t vid_pid;     /**< vendor id << 16 | product id */
    uint32_t location_id; /**< always 0; the hotplug key names the place */
    char serial_text[ZQ_DEVICE_TEXT_SIZE];  /**< the serial string, zero-terminated ASCII */
    char product_text[ZQ_DEVICE_TEXT_SIZE]; /**< the product string, zero-terminated ASCII */
    ZQ_HANDLE open_handle;                  /**< a handle that has the device open, or NULL */
} ZQ_DEVICE_INFO;

/** The setup packet of a control transfer, as USB defines it. */
typedef struct ZQ_CONTROL_SETUP {
    uint8_t bmRequestType; /**< direction, type and recipient */
    uint8_t bRequest;      /**< the request */
    uint16_t wValue;       /**< the request's value */
    uint16_t wIndex;       /**< the request's index */
    uint16_t wLength;      /**< bytes of the data stage */
} ZQ_CONTROL_SETUP;

/** How one pipe of a FIFO channel is sized; zero fields take the defaults. */
typedef struct ZQ_PIPE_PARAMS {
    uint32_t disabled;  /**< non-zero: the pipe is not set up and takes no memory */
    uint32_t unlocked;  /**< non-zero: the application promises one caller at a time */
    uint8_t urb_count;  /**< transfers in flight (below 2: 8) */
    uint8_t reserved;   /**< 0 */
    uint16_t buf_count; /**< buffers of the pool (below 2: 256) */
    uint32_t buf_size;  /**< bytes of a buffer, one transfer each (below 512: 32768) */
    uint32_t reserved2; /**< 0 */
} ZQ_PIPE_PARAMS;

/** The transfer parameters of one channel, for ZQ_SetTransferParams(). */
typedef struct ZQ_TRANSFER_PARAMS {
    uint16_t wStructSize;       /**< sizeof(ZQ_TRANSFER_PARAMS): 56 */
    uint16_t reserved;          /**< 0 */
    ZQ_PIPE_PARAMS in_params;   /**< the IN pipe (chip to host) */
    ZQ_PIPE_PARAMS out_params;  /**< the OUT pipe (host to chip) */
    uint32_t end_read_on_short; /**< non-zero: a read ends at a short buffer */
    uint32_t fifo_mode;         /**< non-zero: open the chip in FIFO mode, with pipes */
    uint32_t reserved2;         /**< 0 */
} ZQ_TRANSFER_PARAMS;

/** An endpoint as ZQ_GetPipeInformation() reports it. */
typedef struct ZQ_PIPE_INFO {
    uint8_t descriptor_type;  /**< the endpoint descriptor's type */
    uint8_t endpoint;         /**< the endpoint address */
    uint16_t max_packet_size; /**< its largest packet */
    uint8_t interval;         /**< its polling interval */
    uint8_t reserved;         /**< 0 */
} ZQ_PIPE_INFO;

/** The device descriptor, as USB defines it (its fields carry USB's names). */
typedef struct ZQ_DEVICE_DESCRIPTOR {
    uint8_t bLength;            /**< bLength */
    uint8_t bDescriptorType;    /**< bDescriptorType */
    uint16_t bcdUSB;            /**< bcdUSB */
    uint8_t bDeviceClass;       /**< bDeviceClass */
    uint8_t bDeviceSubClass;    /**< bDeviceSubClass */
    uint8_t bDeviceProtocol;    /**< bDeviceProtocol */
    uint8_t bMaxPacketSize0;    /**< bMaxPacketSize0 */
    uint16_t idVendor;          /**< idVendor */
    uint16_t idProduct;         /**< idProduct */
    uint16_t bcdDevice;         /**< bcdDevice */
    uint8_t iManufacturer;      /**< iManufacturer */
    uint8_t iProduct;           /**< iProduct */
    uint8_t iSerialNumber;      /**< iSerialNumber */
    uint8_t bNumConfigurations; /**< bNumConfigurations */
} ZQ_DEVICE_DESCRIPTOR;

/** The head of the configuration descriptor, as USB defines it; `padding` is 0. */
typedef struct ZQ_CONFIGURATION_DESCRIPTOR {
    uint8_t bLength;             /**< bLength */
    uint8_t bDescriptorType;     /**< bDescriptorType */
    uint16_t wTotalLength;       /**< wTotalLength */
    uint8_t bNumInterfaces;      /**< bNumInterfaces */
    uint8_t bConfigurationValue; /**< bConfigurationValue */
    uint8_t iConfiguration;      /**< iConfiguration */
    uint8_t bmAttributes;        /**< bmAttributes */
    uint8_t MaxPower;            /**< MaxPower */
    uint8_t padding;             /**< padding */
} ZQ_CONFIGURATION_DESCRIPTOR;

/** An interface descriptor, as USB defines it. */
typedef struct ZQ_INTERFACE_DESCRIPTOR {
    uint8_t bLength;            /**< bLength */
    uint8_t bDescriptorType;    /**< bDescriptorType */
    uint8_t bInterfaceNumber;   /**< bInterfaceNumber */
    uint8_t bAlternateSetting;  /**< bAlternateSetting */
    uint8_t bNumEndpoints;      /**< bNumEndpoints */
    uint8_t bInterfaceClass;    /**< bInterfaceClass */
    uint8_t bInterfaceSubClass; /**< bInterfaceSubClass */
    uint8_t bInterfaceProtocol; /**< bInterfaceProtocol */
    uint8_t iInterface;         /**< iInterface */
} ZQ_INTERFACE_DESCRIPTOR;

/** A string descriptor, as USB defines it: ZQ_STRING_DESCRIPTOR_SIZE bytes. */
typedef struct ZQ_STRING_DESCRIPTOR {
    uint8_t bLength;         /**< bytes of the descriptor the chip sent */
    uint8_t bDescriptorType; /**< 3 */
    uint16_t wString[256];   /**< the text in UTF-16LE, not zero-terminated */
} ZQ_STRING_DESCRIPTOR;

/** Hotplug client: called on a thread of its own for every arrival (arrived 1) and removal
 * (arrived 0) of a listed device, with a copy of its record that lives until the call returns.
 * `key` names the device's place on the bus: byte 0 its address, bytes 1 to 6 its port path
 * from the root hub, byte 7 its bus number minus one. */
typedef void (*ZQ_HOTPLUG_CALLBACK)(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context);
/** Chip notification: called on the library's event thread with ZQ_NOTIFY_CHIP_EVENT and the
 * chip's 4 bytes; it must return quickly and must not close the handle. */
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
/**
 * Opens a listed device: refreshes the list, finds the device and sets it up (in FIFO mode with
 * pipes when ZQ_SetTransferParams() asked for it; an open that succeeds uses those parameters up,
 * a failed one leaves them for the next try).  A device is open through one handle at a time.
 * @param identifier with ZQ_MATCH_INDEX the list position itself (cast, not a pointer); otherwise a
 *        serial or product text of 1 to ZQ_MAX_MATCH_TEXT_LENGTH characters
 * @param flags ZQ_MATCH_INDEX, ZQ_MATCH_SERIAL or ZQ_MATCH_DESCRIPTION (both text flags: serial)
 * @param handle receives the new handle, or NULL on failure
 * @retval ZQ_SUCCESS the device is open; close it with ZQ_Close()
 * @retval ZQ_BAD_HANDLE `handle` is NULL
 * @retval ZQ_BAD_ARGUMENT no selection flag, an empty or too long text, a position above 32 bits
 * @retval ZQ_NO_SUCH_DEVICE no listed device matches (or it left meanwhile)
 * @retval ZQ_NO_ACCESS, ZQ_DEVICE_BUSY no permission; another program or handle has the device
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer or refused while being set up
 * @retval ZQ_OPEN_FAILED the set-up failed otherwise, also when memory or threads ran out
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; the session could not be created
 * @note Lists, opens and closes come from one thread at a time.
 */
ZQ_API ZQ_STATUS ZQ_Create(const void *identifier, uint32_t flags, ZQ_HANDLE *handle);
/**
 * Closes a handle: ends the pipe calls waiting in it (they answer ZQ_ABORTED), waits for calls
 * on other threads still using it, stops its transfers and frees it.  The value is never valid again.
 * @param handle the handle to close
 * @retval ZQ_SUCCESS closed
 * @retval ZQ_NO_SUCH_DEVICE the value is not an open handle (never opened, or closed already)
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_Close(ZQ_HANDLE handle);
/**
 * The version of the libusb the library runs on.
 * @param version receives major << 24 | minor << 16 | micro
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT `version` is NULL
 * @note Creates no session.
 */
ZQ_API ZQ_STATUS ZQ_GetLibraryVersion(uint32_t *version);
/**
 * The version of this library's interface: 0x0005001D (0.5.29).
 * @param handle not used; any value
 * @param version receives the version word
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT `version` is NULL
 */
ZQ_API ZQ_STATUS ZQ_GetDriverVersion(ZQ_HANDLE handle, uint32_t *version);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param path not used
 */
ZQ_API ZQ_STATUS ZQ_IsDevicePath(ZQ_HANDLE handle, const char *path);
/**
 * Refreshes the list, then answers one of three questions.
 * @param arg1 ZQ_LIST_COUNT: a uint32_t that receives the count; ZQ_LIST_SINGLE: the list position
 *        itself (cast, not a pointer); ZQ_LIST_EVERY: a NULL-terminated array of buffers of
 *        ZQ_DEVICE_TEXT_SIZE bytes, one per device
 * @param arg2 ZQ_LIST_SINGLE: a buffer of ZQ_DEVICE_TEXT_SIZE bytes for the text; ZQ_LIST_EVERY: a
 *        uint32_t that receives the count
 * @param flags ZQ_LIST_COUNT, ZQ_LIST_SINGLE or ZQ_LIST_EVERY, with ZQ_MATCH_DESCRIPTION for the
 *        product texts instead of the serial texts
 * @retval ZQ_SUCCESS answered; the count is also what the calling thread may copy with ZQ_GetDeviceInfoList()
 * @retval ZQ_BAD_ARGUMENT no mode flag, or a NULL pointer the mode needs
 * @retval ZQ_NO_SUCH_DEVICE ZQ_LIST_SINGLE past the end of the list
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; the session could not be created
 * @note Reads the strings of each newly seen chip (a request each).
 */
ZQ_API ZQ_STATUS ZQ_ListDevices(void *arg1, void *arg2, uint32_t flags);
/**
 * Refreshes the list of devices (polling the bus unless hotplug clients keep it).
 * @param count receives the number of listed devices; also what the calling thread may copy with
 *        ZQ_GetDeviceInfoList()
 * @retval ZQ_SUCCESS refreshed
 * @retval ZQ_BAD_ARGUMENT `count` is NULL
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; the session could not be created
 * @note Reads the strings of each newly seen chip (a request each).
 */
ZQ_API ZQ_STATUS ZQ_CreateDeviceInfoList(uint32_t *count);
/**
 * Copies the device list without refreshing it.  Copies at most as many records as the count
 * last reported to the calling thread (ZQ_CreateDeviceInfoList() or ZQ_ListDevices()): size `list`
 * from that count.  A count given to another thread (a hotplug callback, say) does not count; a
 * thread never given one copies nothing.
 * @param list an array of that many records
 * @param count receives the number copied; may be NULL
 * @retval ZQ_SUCCESS copied
 * @retval ZQ_BAD_ARGUMENT `list` is NULL
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; the session could not be created
 */
ZQ_API ZQ_STATUS ZQ_GetDeviceInfoList(ZQ_DEVICE_INFO *list, uint32_t *count);
/**
 * One record of the device list, field by field, without refreshing it or talking to a device.
 * Every output pointer may be NULL.
 * @param index the list position
 * @param status_bits receives ZQ_DEVICE_INFO.status_bits
 * @param type_code receives ZQ_DEVICE_INFO.type_code
 * @param vid_pid receives ZQ_DEVICE_INFO.vid_pid
 * @param location_id receives ZQ_DEVICE_INFO.location_id
 * @param serial_text a buffer of ZQ_DEVICE_TEXT_SIZE bytes for the serial text
 * @param product_text a buffer of ZQ_DEVICE_TEXT_SIZE bytes for the product text
 * @param handle receives the handle that has the device open, or NULL (set to NULL first)
 * @retval ZQ_SUCCESS written
 * @retval ZQ_NO_SUCH_DEVICE `index` is past the end of the list
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; the session could not be created
 */
ZQ_API ZQ_STATUS ZQ_GetDeviceInfoDetail(uint32_t index, uint32_t *status_bits, uint32_t *type_code,
                                        uint32_t *vid_pid, uint32_t *location_id, void *serial_text,
                                        void *product_text, ZQ_HANDLE *handle);
/**
 * Adds or removes a hotplug client.  While one is registered the list follows the bus through
 * hotplug events instead of polling.  A new client is told of every listed device that is not
 * open.  Once a removal returns the client is never called again and its context is not used.
 * @param callback the client; called on a thread of its own for each arrival and removal
 * @param context handed to the client as it is; stays the caller's
 * @param remove 0 to add the client, non-zero to remove it
 * @return 1 when added or removed; 0 otherwise (NULL callback, added twice, not registered, no
 *         hotplug support on this system, memory or threads ran out)
 */
ZQ_API int32_t ZQ_SetHotplugCallback(ZQ_HOTPLUG_CALLBACK callback, void *context, uint32_t remove);
/**
 * Where the library's messages go and up to which level.
 * @param stream the stream to print to (NULL: standard output); it stays the caller's and is never
 *        closed by the library; once the call returns nothing is printed to the previous stream
 * @param level 0 nothing (the default), 1 errors, 2 warnings, 3 traces (the low 8 bits count)
 * @return the stream now in use; NULL when memory or threads ran out (nothing changed)
 */
ZQ_API FILE *ZQ_SetDebug(FILE *stream, uint32_t level);

/* Configuration record, firmware version, notifications. */
/**
 * Reads the chip's configuration record (2 requests).
 * @param handle an open handle
 * @param config a buffer of ZQ_CONFIG_RECORD_SIZE bytes; receives as many bytes as the record's
 *        length word names
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `config` is NULL
 * @retval ZQ_IO_FAILED a request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetChipConfiguration(ZQ_HANDLE handle, void *config);
/**
 * Writes a configuration record to the chip: exactly as many bytes as its length word names (1 request).
 * @param handle an open handle
 * @param config the record; its first two bytes are its length, little-endian
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT `config` is NULL, or its length word is above ZQ_CONFIG_RECORD_SIZE or below ZQ_CONFIG_RECORD_MIN_SIZE (nothing is sent)
 * @retval ZQ_IO_FAILED the request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_SetChipConfiguration(ZQ_HANDLE handle, const void *config);
/**
 * The chip's firmware version (1 request).
 * @param handle an open handle
 * @param version receives the version word
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `version` is NULL
 * @retval ZQ_IO_FAILED the request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetFirmwareVersion(ZQ_HANDLE handle, uint32_t *version);
/**
 * Sets the function that receives the chip's notifications (replacing one set before).
 * @param handle an open handle
 * @param callback called on the library's event thread; NULL stops the calls
 * @param context handed to the callback as it is; stays the caller's
 * @retval ZQ_SUCCESS set
 * @retval ZQ_UNSUPPORTED the device is not a ZQ312
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_SetNotificationCallback(ZQ_HANDLE handle, ZQ_NOTIFICATION_CALLBACK callback,
                                            void *context);
/**
 * Stops the chip's notifications to the application; a handle that is not open is ignored.
 * A call already running on the event thread may still finish.
 * @param handle an open handle
 */
ZQ_API void ZQ_ClearNotificationCallback(ZQ_HANDLE handle);

/* Chip memory window. */
/**
 * Reads or writes the chip's memory window: at most 65535 bytes a call, in requests of up to 512
 * bytes, ending at address 0xFFFFFFFF at the latest.
 * @param handle an open handle
 * @param write 0 to read, non-zero to write
 * @param address the first chip address
 * @param buffer the bytes to write, or the place for the bytes read; may be NULL for 0 bytes
 * @param length bytes to move
 * @retval ZQ_SUCCESS moved
 * @retval ZQ_BAD_ARGUMENT `length` above 65535, a NULL buffer with a length, or an access that would
 *         run past 0xFFFFFFFF (nothing is sent)
 * @retval ZQ_IO_FAILED a request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_AccessMemory(ZQ_HANDLE handle, uint32_t write, uint32_t address, void *buffer,
                                 uint32_t length);
/**
 * The CRC the chip computes over its memory, taken under the chip's semaphore.
 * @param handle an open handle
 * @param crc receives the CRC
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `crc` is NULL
 * @retval ZQ_IO_FAILED a request failed, or the semaphore never came free
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetChipCRC(ZQ_HANDLE handle, uint16_t *crc);

/* Device-level functions. */
/**
 * Sends any control request to the device.
 * @param handle an open handle
 * @param setup the setup packet; its wLength bytes are the data stage
 * @param buffer the data stage's bytes (sent or received); may be NULL when wLength is 0
 * @param buffer_length bytes `buffer` holds; at least wLength
 * @param transferred receives `buffer_length` on success; may be NULL
 * @retval ZQ_SUCCESS done
 * @retval ZQ_BAD_ARGUMENT wLength above `buffer_length`, or a NULL buffer with a data stage
 * @retval ZQ_IO_FAILED the request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_ControlTransfer(ZQ_HANDLE handle, ZQ_CONTROL_SETUP setup, void *buffer,
                                    uint32_t buffer_length, uint32_t *transferred);
/**
 * Reads any descriptor of the device.
 * @param handle an open handle
 * @param type the descriptor type, 0 to 255
 * @param index the descriptor index, 0 to 255
 * @param buffer the place for the descriptor
 * @param length bytes `buffer` holds (the low 16 bits are asked for)
 * @param transferred receives the bytes read; may be NULL
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `buffer` is NULL, or a type or index above 255
 * @retval ZQ_IO_FAILED the request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetDescriptor(ZQ_HANDLE handle, uint32_t type, uint32_t index, void *buffer,
                                  uint32_t length, uint32_t *transferred);
/**
 * The device descriptor (from libusb's copy; no request).
 * @param handle an open handle
 * @param descriptor receives it
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `descriptor` is NULL
 * @retval ZQ_IO_FAILED libusb could not give it
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetDeviceDescriptor(ZQ_HANDLE handle, ZQ_DEVICE_DESCRIPTOR *descriptor);
/**
 * The head of the active configuration's descriptor.
 * @param handle an open handle
 * @param descriptor receives it
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `descriptor` is NULL
 * @retval ZQ_IO_FAILED it could not be read
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetConfigurationDescriptor(ZQ_HANDLE handle, ZQ_CONFIGURATION_DESCRIPTOR *descriptor);
/**
 * One interface descriptor.
 * @param handle an open handle
 * @param interface_index the interface, 0 to 255
 * @param descriptor receives it
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `descriptor` is NULL or the index is above 255
 * @retval ZQ_IO_FAILED the request failed or the reply was short
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetInterfaceDescriptor(ZQ_HANDLE handle, uint32_t interface_index,
                                           ZQ_INTERFACE_DESCRIPTOR *descriptor);
/**
 * One string descriptor, as the device sends it.
 * @param handle an open handle
 * @param string_index the string, 0 to 255 (0: the language list)
 * @param descriptor receives up to ZQ_STRING_DESCRIPTOR_SIZE bytes
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `descriptor` is NULL or the index is above 255
 * @retval ZQ_IO_FAILED the request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetStringDescriptor(ZQ_HANDLE handle, uint32_t string_index,
                                        ZQ_STRING_DESCRIPTOR *descriptor);
/**
 * The device's vendor and product id, from the list (no request).  The pointers are checked before the handle.
 * @param handle an open handle
 * @param vendor_id receives the vendor id
 * @param product_id receives the product id
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT a pointer is NULL (whatever the handle)
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetVIDPID(ZQ_HANDLE handle, uint16_t *vendor_id, uint16_t *product_id);
/**
 * Stops the handle's pipes and resets the device's port; the handle stays open (its pipes stay
 * stopped until ZQ_FlushPipe()).
 * @param handle an open handle
 * @retval ZQ_SUCCESS reset
 * @retval ZQ_IO_FAILED the reset failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_ResetDevicePort(ZQ_HANDLE handle);
/**
 * Asks the chip to restart in its firmware-update mode (1 request); the device leaves the bus.
 * @param handle an open handle
 * @retval ZQ_SUCCESS asked
 * @retval ZQ_IO_FAILED the request failed otherwise
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_EnterDFUMode(ZQ_HANDLE handle);
/**
 * Sets the direction of GPIO pins (1 request).
 * @param handle an open handle
 * @param mask the pins to set, one bit each (low 8 bits)
 * @param directions a bit per pin: 1 output, 0 input
 * @retval ZQ_SUCCESS set
 * @retval ZQ_UNSUPPORTED the chip refused the request, or it failed without a named cause
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT the chip left or did not answer
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_EnableGPIO(ZQ_HANDLE handle, uint32_t mask, uint32_t directions);
/**
 * Sets the level of GPIO output pins (1 request).
 * @param handle an open handle
 * @param mask the pins to set, one bit each (low 8 bits)
 * @param levels a bit per pin: 1 high, 0 low
 * @retval ZQ_SUCCESS set
 * @retval ZQ_UNSUPPORTED the chip refused the request, or it failed without a named cause
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT the chip left or did not answer
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_WriteGPIO(ZQ_HANDLE handle, uint32_t mask, uint32_t levels);
/**
 * Reads the levels of the GPIO pins (1 request).
 * @param handle an open handle
 * @param levels receives a bit per pin (the upper 24 bits 0)
 * @retval ZQ_SUCCESS read
 * @retval ZQ_BAD_ARGUMENT `levels` is NULL
 * @retval ZQ_UNSUPPORTED the chip refused the request, or it failed without a named cause
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT the chip left or did not answer
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_ReadGPIO(ZQ_HANDLE handle, uint32_t *levels);
/**
 * Sets the pull resistors of GPIO pins (1 request).
 * @param handle an open handle
 * @param mask the pins to set, one bit each (low 8 bits)
 * @param pulls a bit per pin: 1 pull up, 0 none
 * @retval ZQ_SUCCESS set
 * @retval ZQ_UNSUPPORTED the chip refused the request, or it failed without a named cause
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT the chip left or did not answer
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_SetGPIOPull(ZQ_HANDLE handle, uint32_t mask, uint32_t pulls);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 */
ZQ_API ZQ_STATUS ZQ_CycleDevicePort(ZQ_HANDLE handle);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param a not used
 * @param b not used
 * @param c not used
 * @param d not used
 */
ZQ_API ZQ_STATUS ZQ_GetGPIO(ZQ_HANDLE handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param a not used
 * @param b not used
 */
ZQ_API ZQ_STATUS ZQ_SetGPIO(ZQ_HANDLE handle, uint32_t a, uint32_t b);

/* Pipes and transfer parameters. */
/**
 * Reads from a pipe, found by its IN endpoint, with the pipe's time-out (ZQ_SetPipeTimeout()).
 * @param handle an open handle
 * @param endpoint an IN endpoint address (0x85 for the FIFO channel)
 * @param overlapped must be NULL
 * @param buffer the place for the bytes; may be NULL for 0 bytes
 * @param length bytes wanted; 0 only checks the handle and the pipe
 * @param transferred receives the bytes read, also on failure (data received before a failure is read first)
 * @retval ZQ_SUCCESS `length` bytes read, or fewer when the channel ends reads at a short buffer
 * @retval ZQ_UNSUPPORTED `overlapped` is not NULL
 * @retval ZQ_BAD_ARGUMENT an OUT endpoint or no such pipe, a NULL `transferred`, or a NULL buffer with a length
 * @retval ZQ_TIMED_OUT nothing arrived within the time-out
 * @retval ZQ_ABORTED ended by ZQ_FlushPipe() or ZQ_Close() (with the bytes it had), or the pipe is stopped
 * @retval ZQ_STALLED, ZQ_DEVICE_GONE, ZQ_IO_FAILED the endpoint stalled, the device left, another transfer error
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 * @note One reader and one writer of a pipe may run at the same time.
 */
ZQ_API ZQ_STATUS ZQ_ReadPipe(ZQ_HANDLE handle, uint8_t endpoint, void *buffer, uint32_t length,
                             uint32_t *transferred, void *overlapped);
/**
 * Reads from a channel's IN pipe.
 * @param handle an open handle
 * @param channel the channel (4: the FIFO channel)
 * @param timeout_ms how long to wait for data
 * @param buffer the place for the bytes; may be NULL for 0 bytes
 * @param length bytes wanted; 0 only checks the handle and the pipe
 * @param transferred receives the bytes read, also on failure (data received before a failure is read first)
 * @retval ZQ_SUCCESS `length` bytes read, or fewer when the channel ends reads at a short buffer
 * @retval ZQ_BAD_ARGUMENT no such pipe, a NULL `transferred`, or a NULL buffer with a length
 * @retval ZQ_TIMED_OUT nothing arrived within the time-out
 * @retval ZQ_ABORTED ended by ZQ_FlushPipe() or ZQ_Close() (with the bytes it had), or the pipe is stopped
 * @retval ZQ_STALLED, ZQ_DEVICE_GONE, ZQ_IO_FAILED the endpoint stalled, the device left, another transfer error
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 * @note One reader and one writer of a pipe may run at the same time.
 */
ZQ_API ZQ_STATUS ZQ_ReadPipeEx(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeout_ms);
/**
 * Writes to a pipe, found by its OUT endpoint, with the pipe's time-out (ZQ_SetPipeTimeout()).
 * @param handle an open handle
 * @param endpoint an OUT endpoint address (0x05 for the FIFO channel)
 * @param overlapped must be NULL
 * @param buffer the bytes to send; may be NULL for 0 bytes
 * @param length bytes to send; 0 only checks the handle and the pipe
 * @param transferred receives the bytes queued, also on failure (each reaches the device or comes back from ZQ_GetUnsentBuffer())
 * @retval ZQ_SUCCESS every byte is queued for sending (not yet delivered)
 * @retval ZQ_UNSUPPORTED `overlapped` is not NULL
 * @retval ZQ_BAD_ARGUMENT an IN endpoint or no such pipe, a NULL `transferred`, or a NULL buffer with a length
 * @retval ZQ_TIMED_OUT no free buffer within the time-out
 * @retval ZQ_ABORTED ended by ZQ_FlushPipe() or ZQ_Close(), or the pipe is stopped (after ZQ_GetUnsentBuffer() or a port reset)
 * @retval ZQ_STALLED, ZQ_DEVICE_GONE, ZQ_IO_FAILED after a failed transfer
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 * @note One reader and one writer of a pipe may run at the same time.
 */
ZQ_API ZQ_STATUS ZQ_WritePipe(ZQ_HANDLE handle, uint8_t endpoint, const void *buffer, uint32_t length,
                              uint32_t *transferred, void *overlapped);
/**
 * Writes to a channel's OUT pipe.
 * @param handle an open handle
 * @param channel the channel (4: the FIFO channel)
 * @param timeout_ms how long to wait for a free buffer
 * @param buffer the bytes to send; may be NULL for 0 bytes
 * @param length bytes to send; 0 only checks the handle and the pipe
 * @param transferred receives the bytes queued, also on failure (each reaches the device or comes back from ZQ_GetUnsentBuffer())
 * @retval ZQ_SUCCESS every byte is queued for sending (not yet delivered)
 * @retval ZQ_BAD_ARGUMENT no such pipe, a NULL `transferred`, or a NULL buffer with a length
 * @retval ZQ_TIMED_OUT no free buffer within the time-out
 * @retval ZQ_ABORTED ended by ZQ_FlushPipe() or ZQ_Close(), or the pipe is stopped (after ZQ_GetUnsentBuffer() or a port reset)
 * @retval ZQ_STALLED, ZQ_DEVICE_GONE, ZQ_IO_FAILED after a failed transfer
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 * @note One reader and one writer of a pipe may run at the same time.
 */
ZQ_API ZQ_STATUS ZQ_WritePipeEx(ZQ_HANDLE handle, uint8_t channel, const void *buffer, uint32_t length,
                                uint32_t *transferred, uint32_t timeout_ms);
/**
 * Sets the time-out of ZQ_ReadPipe() and ZQ_WritePipe() on a pipe (1000 ms at first).
 * @param handle an open handle
 * @param endpoint the pipe's endpoint address
 * @param timeout_ms the new time-out
 * @retval ZQ_SUCCESS set
 * @retval ZQ_BAD_ARGUMENT no such pipe
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_SetPipeTimeout(ZQ_HANDLE handle, uint8_t endpoint, uint32_t timeout_ms);
/**
 * Ends a read or write waiting in the pipe (it answers ZQ_ABORTED), stops the transfers,
 * recovers from a failure (clears a stall) and restarts the pipe.  IN: received data is dropped.
 * OUT: data not yet sent goes out first after the restart.  From any thread.
 * @param handle an open handle
 * @param endpoint the pipe's endpoint address
 * @retval ZQ_SUCCESS flushed
 * @retval ZQ_BAD_ARGUMENT no such pipe
 * @retval ZQ_ABORTED a ZQ_Close() on another thread cut it short
 * @retval ZQ_DEVICE_GONE the device left
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_FlushPipe(ZQ_HANDLE handle, uint8_t endpoint);
/**
 * The bytes a channel's IN pipe received that were not read yet.
 * @param handle an open handle
 * @param channel the channel
 * @param bytes receives the count
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT no such pipe, or `bytes` is NULL
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetReadQueueStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t *bytes);
/**
 * The bytes written to a channel's OUT pipe that were not sent yet (nor handed back).
 * @param handle an open handle
 * @param channel the channel
 * @param bytes receives the count
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT no such pipe, or `bytes` is NULL
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetWriteQueueStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t *bytes);
/**
 * Hands back the bytes written to a channel's OUT pipe and not sent, in the order written, and
 * stops the pipe (writes answer ZQ_ABORTED until ZQ_FlushPipe()).
 * @param handle an open handle
 * @param channel the channel
 * @param buffer the place for the bytes, or NULL to ask how many there are
 * @param length in: bytes `buffer` holds; out: the bytes copied, or the size needed
 * @retval ZQ_SUCCESS copied (the pipe no longer holds them), or counted for a NULL buffer
 * @retval ZQ_BAD_ARGUMENT no such pipe, or `buffer` too small (nothing copied; the bytes stay)
 * @retval ZQ_IO_FAILED the pipe has no endpoint, or both pointers are NULL
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetUnsentBuffer(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t *length);
/**
 * Describes one endpoint of the device (1 request).
 * @param handle an open handle
 * @param interface_index not used
 * @param pipe_index the endpoint descriptor's index
 * @param info receives the description
 * @retval ZQ_SUCCESS written
 * @retval ZQ_BAD_ARGUMENT `info` is NULL
 * @retval ZQ_IO_FAILED the request failed or the reply was short
 * @retval ZQ_DEVICE_GONE, ZQ_TIMED_OUT, ZQ_STALLED the chip left, did not answer within 1000 ms, or refused
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_GetPipeInformation(ZQ_HANDLE handle, uint8_t interface_index, uint8_t pipe_index,
                                       ZQ_PIPE_INFO *info);
/**
 * Keeps the transfer parameters of a channel for the next ZQ_Create(); the open that succeeds
 * uses them up.  A refused record leaves the table as it was.  Needs no handle and no session.
 * @param params the record; copied, stays the caller's
 * @param channel 0 to 3 (4 stands for 0)
 * @retval ZQ_SUCCESS kept
 * @retval ZQ_BAD_ARGUMENT `params` is NULL, a channel above 4, a wStructSize other than 56, or a
 *         record beyond ZQ_MAX_BUF_SIZE, ZQ_MAX_PIPE_BYTES or ZQ_MAX_TABLE_BYTES
 * @retval ZQ_FORKED_CHILD, ZQ_INTERNAL_FAILURE a forked child; memory ran out
 */
ZQ_API ZQ_STATUS ZQ_SetTransferParams(const ZQ_TRANSFER_PARAMS *params, uint32_t channel);
/**
 * Logs the state of a pipe at level 3 (see ZQ_SetDebug()).
 * @param handle an open handle
 * @param channel the channel
 * @param direction 0 the IN pipe, non-zero the OUT pipe
 * @retval ZQ_SUCCESS also when there is no such pipe (nothing is logged then)
 * @retval ZQ_BAD_HANDLE the handle is not open (ZQ_FORKED_CHILD in a forked child)
 * @retval ZQ_INTERNAL_FAILURE memory or threads ran out
 */
ZQ_API ZQ_STATUS ZQ_DumpStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t direction);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param overlapped not used
 */
ZQ_API ZQ_STATUS ZQ_InitializeOverlapped(ZQ_HANDLE handle, void *overlapped);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param overlapped not used
 */
ZQ_API ZQ_STATUS ZQ_ReleaseOverlapped(ZQ_HANDLE handle, void *overlapped);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param overlapped not used
 * @param transferred not used
 * @param wait not used
 */
ZQ_API ZQ_STATUS ZQ_GetOverlappedResult(ZQ_HANDLE handle, void *overlapped, uint32_t *transferred,
                                        int32_t wait);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param all_write not used
 * @param all_read not used
 * @param pipe not used
 * @param size not used
 */
ZQ_API ZQ_STATUS ZQ_SetStreamPipe(ZQ_HANDLE handle, int32_t all_write, int32_t all_read, uint8_t pipe,
                                  uint32_t size);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param all_write not used
 * @param all_read not used
 * @param pipe not used
 */
ZQ_API ZQ_STATUS ZQ_ClearStreamPipe(ZQ_HANDLE handle, int32_t all_write, int32_t all_read, uint8_t pipe);
/**
 * Not implemented by this library; reads no argument, changes nothing, creates no session.
 * @return always ZQ_UNSUPPORTED
 * @param handle not used
 * @param pipe not used
 */
ZQ_API ZQ_STATUS ZQ_AbortPipe(ZQ_HANDLE handle, uint8_t pipe);

#ifdef __cplusplus
}
#endif

#endif /* ZQ312_H */
