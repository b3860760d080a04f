// SPDX-License-Identifier: MIT
#include "testing/video_pixel_format.h"

#include <linux/videodev2.h>

#include "config_record/frame_tables.h"

namespace vchip {
namespace {

using zq::record::MakeFourcc;

// Translates a UVC uncompressed format into what a V4L2 node reports for it, then sizes a frame in
// that format. A lookup by FourCC goes through the table below and yields a V4L2 code, a
// description and a planar flag; the geometry step takes that result together with the bits per
// pixel and the frame size. Nothing here keeps state, so calls are independent of each other.
struct known_format {
    uint32_t uvc;
    uint32_t v4l2;
    const char *description;
    bool planar;
};

// The record's formats as the uvcvideo driver and the V4L2 core name them.
const known_format known_formats[] = {
    {MakeFourcc('Y', 'U', 'Y', '2'), V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", false},
    {MakeFourcc('Y', 'U', 'Y', 'V'), V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", false},
    {MakeFourcc('U', 'Y', 'V', 'Y'), V4L2_PIX_FMT_UYVY, "UYVY 4:2:2", false},
    {MakeFourcc('Y', 'V', 'Y', 'U'), V4L2_PIX_FMT_YVYU, "YVYU 4:2:2", false},
    {MakeFourcc('Y', '4', '1', 'P'), V4L2_PIX_FMT_Y41P, "YUV 4:1:1 (Packed)", false},
    {MakeFourcc('Y', 'U', 'V', '4'), V4L2_PIX_FMT_YUV32, "32-bit A/XYUV 8-8-8-8", false},
    {MakeFourcc('A', 'Y', 'U', 'V'), V4L2_PIX_FMT_AYUV32, "32-bit AYUV 8-8-8-8", false},
    {MakeFourcc('N', 'V', '1', '2'), V4L2_PIX_FMT_NV12, "Y/UV 4:2:0", true},
    {MakeFourcc('N', 'V', '1', '6'), V4L2_PIX_FMT_NV16, "Y/UV 4:2:2", true},
    {MakeFourcc('N', 'V', '2', '4'), V4L2_PIX_FMT_NV24, "Y/UV 4:4:4", true},
    {MakeFourcc('Y', 'V', '1', '2'), V4L2_PIX_FMT_YVU420, "Planar YVU 4:2:0", true},
    {MakeFourcc('G', 'R', 'E', 'Y'), V4L2_PIX_FMT_GREY, "8-bit Greyscale", false},
    {MakeFourcc('Y', '1', '6', ' '), V4L2_PIX_FMT_Y16, "16-bit Greyscale", false},
    {MakeFourcc('R', 'G', 'B', 'P'), V4L2_PIX_FMT_RGB565, "16-bit RGB 5-6-5", false},
    {MakeFourcc('R', 'G', 'B', '3'), V4L2_PIX_FMT_RGB24, "24-bit RGB 8-8-8", false},
    {MakeFourcc('R', 'G', 'B', '4'), V4L2_PIX_FMT_RGB32, "32-bit A/XRGB 8-8-8-8", false},
    {MakeFourcc('B', 'A', '2', '4'), V4L2_PIX_FMT_ARGB32, "32-bit BGRA 8-8-8-8", false},
    {MakeFourcc('B', 'Y', '8', ' '), V4L2_PIX_FMT_SBGGR8, "8-bit Bayer BGBG/GRGR", false},
    {MakeFourcc('B', 'Y', 'R', '2'), V4L2_PIX_FMT_SBGGR16, "16-bit Bayer BGBG/GRGR", false},
};

} // namespace

pixel_format pixel_format_for(uint32_t uvc_fourcc) {
    // Several UVC codes may share one V4L2 format: YUY2 and YUYV both give V4L2_PIX_FMT_YUYV, so
    // the mapping cannot be reversed.
    for (const known_format &f : known_formats)
        if (f.uvc == uvc_fourcc)
            return {f.v4l2, f.description, f.planar};
    // An unlisted code is never an error; it counts as packed, so its line size follows from its
    // bits per pixel.
    return {uvc_fourcc, "ZQ312 " + zq::record::FourccToText(uvc_fourcc), false};
}

frame_geometry frame_geometry_for(const pixel_format &format, uint8_t bits_per_pixel, uint32_t width,
                                  uint32_t height) {
    frame_geometry g;
    g.pixelformat = format.v4l2;
    g.width = width;
    g.height = height;
    // Multiplying in 64 bits matters for the image size: 16384 x 16384 x 16 bits is 2^32, which
    // would wrap to 0 in 32 bits. For 640 x 480, YUY2 at 16 bits gives 1280 and 614400 bytes, NV12
    // at 12 bits gives 640 and 460800.
    g.bytesperline = format.planar ? width : static_cast<uint32_t>(uint64_t{width} * bits_per_pixel / 8);
    g.sizeimage = static_cast<uint32_t>(uint64_t{width} * height * bits_per_pixel / 8);
    return g;
}

} // namespace vchip
