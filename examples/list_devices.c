// SPDX-License-Identifier: MIT
/* Lists the ZQ312 devices and reads the configuration record of the first one. */
#include <stdint.h>
#include <stdio.h>

#include <zq312.h>

// Prints a line for each listed device, then opens the one at index 0 and prints the length stated
// in its configuration record; an empty list ends the program with success before anything is
// opened.
int main(void) {
    uint32_t count = 0;
    if (ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS) {
        fprintf(stderr, "cannot list devices\n");
        return 1;
    }
    printf("%u device(s)\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        char serial[32] = {0}, product[32] = {0};
        uint32_t vid_pid = 0;
        ZQ_GetDeviceInfoDetail(i, NULL, NULL, &vid_pid, NULL, serial, product, NULL);
        printf("%u: %04x:%04x %s %s\n", i, vid_pid >> 16, vid_pid & 0xFFFF, serial, product);
    }
    if (count == 0)
        return 0;
    ZQ_HANDLE handle = NULL;
    ZQ_STATUS status = ZQ_Create((void *)(uintptr_t)0, ZQ_MATCH_INDEX, &handle);
    if (status != ZQ_SUCCESS) {
        fprintf(stderr, "cannot open device 0: status %u\n", status);
        return 1;
    }
    static uint8_t record[ZQ_CONFIG_RECORD_SIZE];
    status = ZQ_GetChipConfiguration(handle, record);
    // Closed before the status is looked at, so a failed read releases the handle too.
    ZQ_Close(handle);
    if (status != ZQ_SUCCESS) {
        fprintf(stderr, "cannot read the configuration: status %u\n", status);
        return 1;
    }
    // The length is stored low byte first: 0x34 0x01 gives 308.
    printf("configuration record: %u bytes\n", (unsigned)(record[0] | record[1] << 8));
    return 0;
}
