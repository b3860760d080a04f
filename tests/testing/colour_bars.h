// SPDX-License-Identifier: MIT
// Whether an RGB picture shows the virtual camera's colour bars: along a line across the middle,
// every sample lies near one of the eight 75 % bars (white, yellow, cyan, green, magenta, red,
// blue, black), and each of the eight appears.  The bars move from frame to frame, so their
// places are not checked.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace zqtest {

struct rgb {
    int r, g, b;
};

// `pixel(x, y)` gives the colour at x, y of a `width` × `height` picture.  Empty when the bars are
// there, otherwise what is wrong.
inline std::string colour_bars_problem(int width, int height, const std::function<rgb(int, int)> &pixel) {
    static constexpr std::array<rgb, 8> bars{{{191, 191, 191},
                                              {191, 191, 0},
                                              {0, 191, 191},
                                              {0, 191, 0},
                                              {191, 0, 191},
                                              {191, 0, 0},
                                              {0, 0, 191},
                                              {0, 0, 0}}};
    constexpr int tolerance = 48; // per channel: conversion rounding and chroma between bars
    std::array<int, 8> seen{};
    int off = 0;
    const int y = height / 2;
    const int samples = 256;
    for (int i = 0; i < samples; ++i) {
        const int x = (2 * i + 1) * width / (2 * samples);
        const rgb c = pixel(x, y);
        bool near = false;
        for (size_t b = 0; b < bars.size() && !near; ++b) {
            near = std::abs(c.r - bars[b].r) <= tolerance && std::abs(c.g - bars[b].g) <= tolerance &&
                   std::abs(c.b - bars[b].b) <= tolerance;
            if (near)
                ++seen[b];
        }
        off += near ? 0 : 1;
    }
    if (off > samples / 32) // a few samples may fall on the edge between two bars
        return std::to_string(off) + " of " + std::to_string(samples) + " samples are no bar colour";
    for (size_t b = 0; b < bars.size(); ++b)
        if (seen[b] == 0)
            return "bar " + std::to_string(b) +
                   " (of white, yellow, cyan, green, magenta, red, blue, black) is missing";
    return {};
}

} // namespace zqtest
