// Pictures to compare what a presenter shows with what the desktop holds: the desktop's PNG
// snapshots and dumps of the X screen (xwd), both as rows of 0xRRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// An empty picture when the file is missing or not a PNG.
Picture LoadPng(const std::string& path);

// An X window dump of a 24-bit TrueColor screen or window; empty when it is not one.
Picture ParseXwd(const std::string& data);

// A part of a picture, in its pixels.
struct Area {
    int left = 0, top = 0, width = -1, height = -1; // width, height -1: to the picture's edge
};

// Writes `area` of the picture as a PNG; false when it could not.
bool WritePng(const std::string& path, const Picture& picture, Area area = {});

// The first pixel (in snapshot coordinates) of `area` of the snapshot where the X picture,
// showing the snapshot at `scale` with its left-top corner at (left, top), differs from it; ""
// when none does.
std::string FirstDifference(const Picture& x, int left, int top, int scale, const Picture& snap,
                            Area area = {});

} // namespace e2e
