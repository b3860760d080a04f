// SPDX-License-Identifier: MIT
/*
 * A C interface to the record's JSON codec, for programs that cannot link C++: the Python
 * module loads it with ctypes. The JSON text is exactly what zq312ctl prints and reads.
 *
 * Texts returned through a char ** (results and error reasons) are allocated with malloc and
 * belong to the caller, who frees them with zq_record_free.
 */
#ifndef ZQ_RECORD_C_API_H
#define ZQ_RECORD_C_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZQ_RECORD_C_API_BUILDING)
#define ZQ_RECORD_API __attribute__((visibility("default")))
#else
#define ZQ_RECORD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The largest record image (the current layout); the legacy layout is shorter. */
#define ZQ_RECORD_CAPACITY 4064u

/* The record in image[0, size) as a JSON document. A record whose length word is above 4064 or
 * longer than size is refused: the result is NULL and *error (when error is not NULL) receives
 * the reason. Bytes after the record's length are ignored. */
ZQ_RECORD_API char *zq_record_to_json(const uint8_t *image, size_t size, char **error);

/* Parses a JSON document into a record image. On success writes the record's record_length bytes
 * to image (which has room for capacity bytes), stores that count in *length and returns 1;
 * otherwise returns 0 and *error (when error is not NULL) receives the reason with the field's
 * path. */
ZQ_RECORD_API int zq_record_from_json(const char *text, uint8_t *image, size_t capacity, size_t *length,
                                      char **error);

/* Frees a text returned by this interface; NULL is allowed. */
ZQ_RECORD_API void zq_record_free(void *text);

#ifdef __cplusplus
}
#endif

#endif /* ZQ_RECORD_C_API_H */
