/*
 * Composites the whole screen into a private buffer and encodes the requested part of it as a PNG
 * in memory. The file variant goes through the same encoding first and opens the host path only
 * once that succeeded, so a refused scale leaves an existing file as it was.
 */
#include "server/ScreenSnapshot.h"

#include <cerrno>
#include <cstdio>

#include "graphics/PixelBuffer.h"
#include "graphics/Png.h"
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
    const BRect frame = screen.Frame();
    // Rectangle edges are inclusive: a screen 800 wide has right = 799, so the buffer needs 799 +
    // 1 columns.
    const PixelBuffer composite(frame.IntegerWidth() + 1, frame.IntegerHeight() + 1);
    const status_t status = screen.Composite(composite.Pixels());
    if (status != B_OK)
        return status;
    return EncodePng(composite.Pixels(), area & frame, scale, png);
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
    // Kept before fclose, which can overwrite errno; fclose also flushes, so its failure counts as
    // a failed write.
    const int error = written ? 0 : errno;
    if (fclose(file) != 0 || !written)
        return StatusFromErrno(error != 0 ? error : errno);
    return B_OK;
}

} // namespace platform
