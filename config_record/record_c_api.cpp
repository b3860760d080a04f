// SPDX-License-Identifier: MIT
#include "config_record/record_c_api.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "config_record/record.h"
#include "config_record/record_json.h"

namespace {

// A malloc'ed copy of text, or null when memory is exhausted.
char *CopyOut(const std::string &text) {
    // The extra byte carries the terminating null. The memory must come from malloc because
    // zq_record_free hands it to free.
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// If the copy itself fails, *error ends up null despite the failure, so callers must judge success
// by the return value.
void Report(char **error, const std::string &reason) {
    if (error != nullptr)
        *error = CopyOut(reason);
}

} // namespace

extern "C" char *zq_record_to_json(const uint8_t *image, size_t size, char **error) {
    // Cleared up front so that success leaves null. A string still held there from an earlier call
    // is not freed, so the caller must release it first.
    if (error != nullptr)
        *error = nullptr;
    if (image == nullptr) {
        Report(error, "no record image");
        return nullptr;
    }
    // Exceptions from the conversion are turned into an error string here, because they must not
    // unwind into C callers.
    try {
        std::string reason;
        const auto record =
            zq::record::ConfigRecord::FromImage(std::span<const std::uint8_t>(image, size), &reason);
        if (!record) {
            Report(error, reason);
            return nullptr;
        }
        char *text = CopyOut(zq::record::RecordToJson(*record));
        if (text == nullptr)
            Report(error, "out of memory");
        return text;
    } catch (const std::exception &e) {
        Report(error, e.what());
    } catch (...) {
        Report(error, "unexpected failure");
    }
    return nullptr;
}

extern "C" int zq_record_from_json(const char *text, uint8_t *image, size_t capacity, size_t *length,
                                   char **error) {
    if (error != nullptr)
        *error = nullptr;
    // The image buffer and *length are written only on success; on this and the later failures
    // they keep their old contents.
    if (text == nullptr || image == nullptr || length == nullptr) {
        Report(error, "no text, image buffer or length");
        return 0;
    }
    try {
        std::string reason;
        const auto record = zq::record::RecordFromJson(std::string_view(text), &reason);
        if (!record) {
            Report(error, reason);
            return 0;
        }
        const auto bytes = record->Image();
        // Checked before copying, since memcpy has no bound of its own. A capacity of 4064 is
        // enough for any record.
        if (bytes.size() > capacity) {
            Report(error, "the record has " + std::to_string(bytes.size()) + " bytes, the buffer " +
                              std::to_string(capacity));
            return 0;
        }
        std::memcpy(image, bytes.data(), bytes.size());
        *length = bytes.size();
        return 1;
    } catch (const std::exception &e) {
        Report(error, e.what());
    } catch (...) {
        Report(error, "unexpected failure");
    }
    return 0;
}

// Takes both the JSON text and the error strings; null is accepted, as free ignores it.
extern "C" void zq_record_free(void *text) {
    std::free(text);
}
