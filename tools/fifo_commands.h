// zq312ctl's FIFO-channel commands: loopback and stream.
#pragma once

#include <cstdint>
#include <string>

#include "zq312.h"

namespace zqtools {

// Opens a device in FIFO mode (channel 4 on endpoints 0x85 and 0x05); null on failure.
ZQ_HANDLE open_fifo_device(bool by_serial, uint32_t index, const std::string &serial, uint32_t buffer_size);

// Writes `mebibytes` MiB of pseudo-random data to OUT and reads it back from IN (the far side
// loops the FIFO back), verifies it and prints the rate.  0 when everything came back intact.
int run_loopback(ZQ_HANDLE handle, uint64_t mebibytes, uint32_t seed);

// Reads `bytes` bytes (0: until a read times out) from IN into `path` ("-" for stdout).
int run_stream(ZQ_HANDLE handle, uint64_t bytes, const std::string &path);

} // namespace zqtools
