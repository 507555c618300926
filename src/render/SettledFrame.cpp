// SettledFrame: remembering the frame last composed and whether composing changed it.
#include "render/SettledFrame.h"

#include <cstring>

#include <Bitmap.h>

void SettledFrame::Composed(const FrameInputs& inputs, const BBitmap& frame)
{
    const uint8* bits = static_cast<const uint8*>(frame.Bits());
    const size_t length = static_cast<size_t>(frame.BitsLength());
    fSettled = fKnown && inputs == fInputs && fPixels.size() == length &&
               std::memcmp(fPixels.data(), bits, length) == 0;
    fPixels.assign(bits, bits + length);
    fInputs = inputs;
    fKnown = true;
}
