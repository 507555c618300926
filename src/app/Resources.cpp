// The application resources the image carries, in the section the desktop reads them from:
// signature, file type, flags, version and the icon, a small clock face drawn here at compile
// time in both sizes.
#include <AppResources.h>

#include "replicant/LumitickReplicant.h"

namespace {

enum IconColour : uint8 { kFace = 0, kRim = 1, kHand = 2, kTick = 3 };

// Whether the point (dx, dy) from the centre, in half pixels, lies on a hand pointing along
// (ux, uy) / 1000 for `length` half pixels.
constexpr bool OnHand(int dx, int dy, int ux, int uy, int length)
{
    const int along = dx * ux + dy * uy;  // in thousandths
    const int across = dx * uy - dy * ux; // in thousandths
    const int halfWidth = 1500;           // a hand about one and a half pixels wide
    return along >= 0 && along <= length * 1000 && across <= halfWidth && -across <= halfWidth;
}

// One icon of `size` by `size` pixels: a pale disc with a dark rim, four hour marks, and hands at
// ten past ten.
template <int size> constexpr void DrawClockFace(uint8 (&pixels)[size * size])
{
    const int twice = size - 1;      // the centre, doubled, in pixel-centre units
    const int radius2 = size * size; // (size/2)^2 doubled twice
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const int dx = 2 * x - twice;
            const int dy = 2 * y - twice;
            const int distance2 = dx * dx + dy * dy;
            uint8 colour = B_TRANSPARENT_ICON_INDEX;
            if (distance2 <= radius2)
                colour = distance2 >= radius2 * 7 / 10 ? kRim : kFace;
            // Hour marks at 12, 3, 6 and 9, just inside the rim.
            const bool onAxis = dx == 0 || dx == 1 || dx == -1 || dy == 0 || dy == 1 || dy == -1;
            if (colour == kFace && onAxis && distance2 >= radius2 * 45 / 100)
                colour = kTick;
            // The hands, at ten past ten: the minute hand towards two o'clock, the hour hand,
            // shorter, towards ten (directions in thousandths: sin and cos of 60 degrees).
            if (colour == kFace || colour == kTick) {
                const bool minute = OnHand(dx, dy, 866, -500, size * 3 / 4);
                const bool hour = OnHand(dx, dy, -866, -500, size / 2);
                if (minute || hour)
                    colour = kHand;
            }
            pixels[y * size + x] = colour;
        }
    }
}

constexpr app_resources_record MakeResources()
{
    app_resources_record record{};
    const auto copy = [](char* to, const char* from) {
        while ((*to++ = *from++) != '\0') {
        }
    };
    copy(record.magic, "APPRES0");
    record.magic[7] = '1';
    copy(record.signature, kAppSignature);
    copy(record.file_type, "application/x-vnd.Be-elfexecutable");
    record.flags = 0; // B_SINGLE_LAUNCH
    record.version[0] = 1;
    record.version[3] = 5; // final
    copy(record.short_info, "LUMITICK");
    copy(record.long_info, "LUMITICK");
    const uint8 palette[4][3] = {
        {0xf4, 0xf0, 0xe0}, {0x30, 0x30, 0x38}, {0x10, 0x10, 0x10}, {0x80, 0x80, 0x88}};
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++)
            record.palette[i][c] = palette[i][c];
    DrawClockFace<32>(record.large_icon);
    DrawClockFace<16>(record.mini_icon);
    return record;
}

} // namespace

__attribute__((section(B_APP_RESOURCES_SECTION), used))
const app_resources_record kLumitickResources = MakeResources();
