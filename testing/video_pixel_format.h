// SPDX-License-Identifier: MIT
// How a video node presents a UVC uncompressed format: the V4L2 pixel format the uvcvideo driver
// reports for its FourCC, its description, and the line and image sizes of a frame.
#pragma once

#include <cstdint>
#include <string>

namespace vchip {

struct pixel_format {
    uint32_t v4l2 = 0; // V4L2_PIX_FMT_*; a FourCC V4L2 has no name for is passed on as it is
    std::string description;
    bool planar = false; // luma plane first: a line is one byte a pixel
};

pixel_format pixel_format_for(uint32_t uvc_fourcc);

struct frame_geometry {
    uint32_t pixelformat = 0;
    uint32_t width = 0, height = 0;
    uint32_t bytesperline = 0;
    uint32_t sizeimage = 0;
};

// A frame of `width` x `height` in the format with `bits_per_pixel`, as the driver sizes it: the
// image as large as the frame descriptor's buffer size (width x height x bits / 8).
frame_geometry frame_geometry_for(const pixel_format &format, uint8_t bits_per_pixel, uint32_t width,
                                  uint32_t height);

} // namespace vchip
