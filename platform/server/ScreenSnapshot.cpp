/*
 * Composites the default screen into a temporary bitmap and encodes a part of it as a PNG. The
 * file variant encodes in memory first, so a bad area or scale leaves the host file untouched.
 */
#include "server/ScreenSnapshot.h"

#include <cerrno>
#include <cstdio>

#include <Bitmap.h>

#include "interface/Png.h"
#include "server/Screen.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

constexpr int32 kMaxScale = 16;

} // namespace

status_t EncodeScreenArea(BRect area, int32 scale, std::vector<uint8>* png)
{
    if (png == NULL || scale < 1 || scale > kMaxScale)
        return B_BAD_VALUE;
    Screen& screen = Screen::Default();
    BBitmap composite(screen.Frame(), B_RGB32);
    const status_t status = screen.Composite(composite);
    if (status != B_OK)
        return status;
    const BRect bounds = composite.Bounds();
    const Surface pixels{static_cast<uint8*>(composite.Bits()), composite.BytesPerRow(),
                         bounds.IntegerWidth() + 1, bounds.IntegerHeight() + 1};
    // The whole screen was composited, so the cut to `area` happens here.
    return EncodePng(pixels, area & screen.Frame(), scale, png);
}

status_t WriteScreenArea(BRect area, int32 scale, const char* hostPath)
{
    if (hostPath == NULL)
        return B_BAD_VALUE;
    std::vector<uint8> png;
    const status_t status = EncodeScreenArea(area, scale, &png);
    if (status != B_OK)
        return status;
    FILE* file = fopen(hostPath, "wb");
    if (file == NULL)
        return StatusFromErrno(errno);
    const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    // Saved at once, because fclose() may overwrite errno.
    const int error = written ? 0 : errno;
    // fclose() writes out what stdio still buffers, so a full disk may show up here first; its
    // failure counts as a failed write.
    if (fclose(file) != 0 || !written)
        return StatusFromErrno(error != 0 ? error : errno);
    return B_OK;
}

} // namespace platform
