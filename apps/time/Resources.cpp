// The application resources of the Time preferences' image, read by the desktop when it
// installs it: the signature the clock's "Change Time..." launches, and an icon drawn here at
// compile time in both sizes, a page of a calendar.
#include <AppResources.h>

namespace {

enum IconColour : uint8 { kPage = 0, kEdge = 1, kBand = 2, kDay = 3 };

// One icon of `size` by `size` pixels: a page with a dark edge, a red band across its top and
// the days as dots in rows below it.
template <int size> constexpr void DrawCalendar(uint8 (&pixels)[size * size])
{
    const int margin = size / 8;
    const int band = size / 4;
    const int pitch = size / 8; // between the days
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint8 colour = B_TRANSPARENT_ICON_INDEX;
            const bool inside =
                x >= margin && x < size - margin && y >= margin && y < size - margin;
            const bool edge =
                x == margin || x == size - margin - 1 || y == margin || y == size - margin - 1;
            if (inside)
                colour = edge ? kEdge : y < margin + band ? kBand : kPage;
            const int dx = x - margin - pitch / 2;
            const int dy = y - margin - band - pitch / 2;
            if (colour == kPage && dx >= 0 && dy >= 0 && dx % pitch == 0 && dy % pitch == 0)
                colour = kDay;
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
    copy(record.magic, "APPRES0"); // the eight bytes have no room for a NUL
    record.magic[7] = '1';
    copy(record.signature, "application/x-vnd.Be-TIME");
    copy(record.file_type, "application/x-vnd.Be-elfexecutable");
    record.flags = 0; // B_SINGLE_LAUNCH
    record.version[0] = 1;
    record.version[3] = 5; // final
    copy(record.short_info, "Time");
    copy(record.long_info, "Time: the date, the time and the time zone of the desktop");
    const uint8 palette[4][3] = {
        {0xfa, 0xfa, 0xf4}, {0x40, 0x40, 0x48}, {0xc8, 0x30, 0x30}, {0x60, 0x60, 0x68}};
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++)
            record.palette[i][c] = palette[i][c];
    DrawCalendar<32>(record.large_icon);
    DrawCalendar<16>(record.mini_icon);
    return record;
}

} // namespace

__attribute__((section(B_APP_RESOURCES_SECTION),
               used)) constexpr app_resources_record kTimeResources = MakeResources();
