// SPDX-License-Identifier: MIT
/* The public header is plain C: this file must compile as C11. */
#include <stddef.h>

#include "zq312.h"

_Static_assert(sizeof(ZQ_TRANSFER_PARAMS) == 56, "ZQ_TRANSFER_PARAMS is 56 bytes");
_Static_assert(sizeof(ZQ_PIPE_PARAMS) == 20, "ZQ_PIPE_PARAMS is 20 bytes");
_Static_assert(offsetof(ZQ_DEVICE_INFO, open_handle) == 80, "open_handle follows the two texts");
_Static_assert(sizeof(ZQ_STRING_DESCRIPTOR) == 514, "string descriptor record");
/* Every output text buffer has a named size. */
_Static_assert(sizeof(((ZQ_DEVICE_INFO *)0)->serial_text) == ZQ_DEVICE_TEXT_SIZE, "serial text size");
_Static_assert(sizeof(((ZQ_DEVICE_INFO *)0)->product_text) == ZQ_DEVICE_TEXT_SIZE, "product text size");
_Static_assert(sizeof(ZQ_STRING_DESCRIPTOR) == ZQ_STRING_DESCRIPTOR_SIZE, "string descriptor size");
_Static_assert(ZQ_MAX_MATCH_TEXT_LENGTH == 32, "texts ZQ_Create matches");
_Static_assert(ZQ_CONFIG_RECORD_MIN_SIZE < ZQ_CONFIG_RECORD_SIZE, "record sizes");

/* Called from the C++ test so the symbols are really linked from C. */
int zq_header_from_c_status(void) {
    uint32_t version = 0;
    return (int)ZQ_GetDriverVersion(NULL, &version) + (version == 0x0005001Du ? 0 : 100);
}
