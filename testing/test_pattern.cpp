// SPDX-License-Identifier: MIT
#include "testing/test_pattern.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vchip {
namespace {

// Paints moving colour bars into a frame buffer in the layout its pixel format asks for.
// fill_test_pattern builds one line in memory, taking the colour of each column from bar_at, and
// repeat_row copies that line down the plane, which works because the bars are vertical. Planar
// formats repeat this for each plane. The picture depends on nothing but the geometry and the
// sequence number, so the same inputs give the same bytes.
struct yuv {
    uint8_t y, u, v;
};

// White, yellow, cyan, green, magenta, red, blue, black (75 % bars, BT.601 limited range).
constexpr std::array<yuv, 8> bars{{{180, 128, 128},
                                   {162, 44, 142},
                                   {131, 156, 44},
                                   {112, 72, 58},
                                   {84, 184, 198},
                                   {65, 100, 212},
                                   {35, 212, 114},
                                   {16, 128, 128}}};

// The bar at column x of frame `sequence`.
const yuv &bar_at(uint32_t x, uint32_t width, uint32_t sequence) {
    // The minimum of 2 keeps narrow pictures moving, since width / 64 is 0 below 64 columns.
    const uint32_t step = std::max<uint32_t>(2, width / 64);
    // The 64-bit sum keeps a large sequence number from wrapping. At width 640 the step is 10, so
    // column 75 of frame 1 reads position 85 and 85 * 8 / 640 = 1 picks yellow. The remainder is
    // below width, so the index stays below 8; width must not be 0.
    const uint64_t shifted = (uint64_t{x} + uint64_t{sequence} * step) % width;
    return bars[static_cast<size_t>(shifted * bars.size() / width)];
}

// Copies `row` into every line of a plane of `lines` lines, within `end`.
void repeat_row(const std::vector<uint8_t> &row, uint32_t stride, uint32_t lines, uint8_t *plane,
                const uint8_t *end) {
    for (uint32_t line = 0; line < lines; ++line) {
        uint8_t *at = plane + static_cast<size_t>(line) * stride;
        if (at >= end)
            return;
        // The copy is trimmed at the end of the buffer, so a last line that does not fit is
        // written in part.
        std::memcpy(at, row.data(), std::min<size_t>(row.size(), static_cast<size_t>(end - at)));
    }
}

} // namespace

void fill_test_pattern(const frame_geometry &g, uint32_t sequence, uint8_t *image) {
    // Both width and bytesperline are divisors further down. A format without a line length is
    // left unpainted.
    if (g.width == 0 || g.height == 0 || g.bytesperline == 0)
        return;
    const uint8_t *end = image + g.sizeimage;
    std::vector<uint8_t> row(g.bytesperline, 0);
    switch (g.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_UYVY: {
        // Two pixels share one chroma pair in four bytes, so the loop goes in steps of two and
        // both take the bar of the left column.
        for (uint32_t x = 0; x + 1 < g.width && 2 * x + 3 < row.size(); x += 2) {
            const yuv &c = bar_at(x, g.width, sequence);
            const uint8_t first = g.pixelformat == V4L2_PIX_FMT_YVYU ? c.v : c.u;
            const uint8_t second = g.pixelformat == V4L2_PIX_FMT_YVYU ? c.u : c.v;
            if (g.pixelformat == V4L2_PIX_FMT_UYVY) {
                row[2 * x] = c.u, row[2 * x + 1] = c.y, row[2 * x + 2] = c.v, row[2 * x + 3] = c.y;
            } else {
                row[2 * x] = c.y, row[2 * x + 1] = first, row[2 * x + 2] = c.y, row[2 * x + 3] = second;
            }
        }
        repeat_row(row, g.bytesperline, g.height, image, end);
        return;
    }
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YVU420: {
        for (uint32_t x = 0; x < g.width; ++x)
            row[x] = bar_at(x, g.width, sequence).y;
        repeat_row(row, g.width, g.height, image, end);
        // The chroma data starts right after width * height bytes of luma.
        uint8_t *chroma = image + static_cast<size_t>(g.width) * g.height;
        if (g.pixelformat == V4L2_PIX_FMT_NV12) {
            for (uint32_t x = 0; x + 1 < g.width; x += 2) {
                const yuv &c = bar_at(x, g.width, sequence);
                row[x] = c.u, row[x + 1] = c.v;
            }
            repeat_row(row, g.width, g.height / 2, chroma, end);
        } else { // V plane, then U plane, each a quarter of the image
            std::vector<uint8_t> half(g.width / 2);
            for (int plane = 0; plane < 2; ++plane) {
                for (uint32_t x = 0; x < half.size(); ++x) {
                    // One chroma sample covers two columns, so sample x takes the colour of column
                    // 2 * x.
                    const yuv &c = bar_at(2 * x, g.width, sequence);
                    half[x] = plane == 0 ? c.v : c.u;
                }
                // At 640x480 chroma starts at 307200 and the second plane 320 * 240 = 76800 bytes
                // later, at 384000.
                repeat_row(half, g.width / 2, g.height / 2,
                           chroma + static_cast<size_t>(plane) * (g.width / 2) * (g.height / 2), end);
            }
        }
        return;
    }
    default: {
        // The pixel size is worked out from the line length: 1920 bytes for 640 columns give 3,
        // and each of the three bytes gets the bar's luma.
        const uint32_t bytes_per_pixel = std::max<uint32_t>(1, g.bytesperline / g.width);
        for (uint32_t x = 0; x < g.width; ++x)
            std::fill_n(row.begin() + x * bytes_per_pixel,
                        std::min<size_t>(bytes_per_pixel, row.size() - x * bytes_per_pixel),
                        bar_at(x, g.width, sequence).y);
        // The line count comes from the image size and not from the height, so further planes are
        // filled as well.
        repeat_row(row, g.bytesperline, g.sizeimage / g.bytesperline, image, end);
        return;
    }
    }
}

} // namespace vchip
