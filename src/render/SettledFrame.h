// What lets a tick skip composing a frame that would come out as it already is.
//
// A composed frame depends on what it shows (figures, layout, colours, size) and, in polygon
// mode, on the frame before it, since the half-opaque background is laid over that one. So once
// composing gives back the very pixels it started from, it does so again for as long as what it
// shows stays the same: the fade has settled, and so has a skinned frame after one composition.
#pragma once

#include <vector>

#include <Rect.h>

#include "render/RenderDefs.h"

class BBitmap;

// Everything a composition reads besides the frame before it.
struct FrameInputs {
    bool skinned = false;
    bool dateShown = false;
    Digit digits[12] = {};
    int32 skinIndices[12] = {};
    rgb_color fgColor = {};
    rgb_color bgColor = {};
    BRect bounds;

    bool operator==(const FrameInputs&) const = default;
};

class SettledFrame {
public:
    // True when composing from `inputs` now would leave every pixel as it is.
    bool Holds(const FrameInputs& inputs) const { return fSettled && inputs == fInputs; }
    // After composing `frame` from `inputs`: remembers both, and whether nothing changed.
    void Composed(const FrameInputs& inputs, const BBitmap& frame);

private:
    bool fKnown = false;
    bool fSettled = false;
    FrameInputs fInputs;
    std::vector<uint8> fPixels; // the frame as last composed; its size never changes
};
