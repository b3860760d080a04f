// SPDX-License-Identifier: MIT
#include "tools/sha256_text.h"

#include <nettle/sha2.h>

#include "tools/hex_dump.h"

namespace zqtools {

// Feeds the whole span to one Nettle SHA-256 context in a single update and hands the raw digest
// to hex_digits for the text.
std::string sha256_text(std::span<const uint8_t> bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return hex_digits(digest);
}

} // namespace zqtools
