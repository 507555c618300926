/*
 * Draws twelve small pictures in memory and saves them as PNG files under the names a skin folder
 * uses. The pictures are all alike, so a test can recognise skinned drawing by colour but cannot
 * tell one digit from another.
 */
#include "TestSkin.h"

#include <filesystem>

#include <Bitmap.h>

#include "interface/BitmapAccess.h"

bool WriteTestSkin(const std::string& bootRoot, rgb_color colour)
{
    const std::string folder = bootRoot + "/home/config/settings/Lumitick_skins/bitmaps/";
    std::filesystem::create_directories(folder);
    for (const char* name :
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "TimeSep", "DateSep"}) {
        // BRect edges are inclusive: 0 to 9 and 0 to 15 make 10 by 16 pixels.
        BBitmap glyph(BRect(0, 0, 9, 15), B_RGB32);
        uint8* bits = static_cast<uint8*>(glyph.Bits());
        for (int32 y = 0; y < 16; y++) {
            for (int32 x = 0; x < 10; x++) {
                // Rows are stepped by BytesPerRow(), since a row may be padded beyond its 40 bytes
                // of pixels.
                uint8* p = bits + y * glyph.BytesPerRow() + x * 4;
                const bool key = x == 0;
                p[0] = key ? 255 : colour.blue; // B_RGB32: blue, green, red, alpha
                p[1] = key ? 0 : colour.green;
                p[2] = key ? 255 : colour.red;
                p[3] = 255;
            }
        }
        // The first failure ends the loop and leaves the pictures already written in place.
        if (platform::WritePng(glyph, (folder + name).c_str()) != B_OK)
            return false;
    }
    return true;
}
