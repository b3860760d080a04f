// SPDX-License-Identifier: MIT
#include "tools/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zqtools {
namespace {

// libpng reports its errors here; the message is kept and the write abandoned.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    // libpng requires that an error handler does not return. This jumps to the setjmp in
    // write_rows, which then returns false; the message has been copied into the caller's string
    // by then.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
void on_warning(png_structp, png_const_charp) {}

// libpng's calls, which return here through longjmp when libpng fails; nothing this function
// changes is used after that.
bool write_rows(png_structp png, png_infop info, FILE *file, uint32_t width, uint32_t height,
                png_bytepp rows) {
    // setjmp gives 0 on the direct call and 1 when on_error jumps back. Keep objects with
    // destructors out of this function, since the jump would skip them; the row vector lives in
    // encode for that reason.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1); // camera frames: quick beats small
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// The error string is handed to libpng as its error pointer, and on_error writes the message
// through it, so it must outlive the write struct.
bool encode(FILE *file, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb,
            std::string *error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, on_error, on_warning);
    if (png == nullptr) {
        *error = "libpng cannot start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgb.data() + size_t{y} * width * 3);
    // Each entry points into rgb without copying, so rgb must stay unchanged until the write ends.
    // With a width of 1920, row 2 starts at byte 11520. The cast only meets libpng's parameter
    // type.
    const bool written = info != nullptr && write_rows(png, info, file, width, height, rows.data());
    // Reached after success and after a jump alike, because write_rows turns both into a plain
    // return.
    png_destroy_write_struct(&png, &info);
    return written;
}

} // namespace

bool write_png(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb,
               std::string *error) {
    // Checked before fopen, so a refused image does not truncate an existing file. 640 x 480 needs
    // 921600 bytes; extra bytes are ignored.
    if (rgb.size() < size_t{width} * height * 3) {
        *error = "the image is smaller than its size says";
        return false;
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string reason;
    bool written = encode(file, width, height, rgb, &reason);
    // The flush runs even after a failed encode, but its reason is taken only when nothing failed
    // earlier, so libpng's message is kept. The close below follows the same rule.
    if (std::fflush(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    if (!written) {
        std::remove(path.c_str());
        *error = "cannot write " + path + ": " + reason;
    }
    return written;
}

} // namespace zqtools
