// The frame renderer: every frame is composed in the offscreen bitmap and copied to the view in
// one step. In polygon mode the background is laid over the last frame at half opacity, so that
// segments that went dark fade out over the next frames.
#include "replicant/LumitickReplicant.h"

#include <algorithm>
#include <iterator>

#include <Bitmap.h>

namespace {

constexpr uint8 kFadeAlpha = 128; // how much of the background each frame lays over

const BRect kCellBox(0, 0, 7, 14);
const BRect kFirstSeparatorBox(18, 0, 25, 14);
const BRect kSecondSeparatorBox(45, 0, 52, 14);

} // namespace

void LumitickReplicant::SetUpOffscreen()
{
    const BRect rect(0, 0, skinned ? kSkinWideRight : kPolygonWideRight, kViewBottom);
    offscreenBitmap = new BBitmap(rect, B_RGB32, true, false);
    offscreenBitmap->Lock();
    offscreenView = new BView(rect, "view", B_FOLLOW_ALL, B_WILL_DRAW);
    offscreenBitmap->AddChild(offscreenView);
    offscreenBitmap->Unlock();

    if (options.showSeconds) {
        if (skinned)
            ResizeTo(kSkinWideRight, kViewBottom);
    } else {
        if (skinned)
            ResizeTo(kSkinNarrowRight, kViewBottom);
        else
            ResizeBy(-kSecondsWidthPolygon, 0);
    }
}

// Draws a slash of three one-pixel lines in the separator box between left and right.
static void StrokeSlash(BView* view, float left, float right)
{
    view->StrokeLine(BPoint(left + 1, 14), BPoint(right - 1, 0), B_SOLID_HIGH);
    view->StrokeLine(BPoint(left + 1, 13), BPoint(right - 2, 0), B_SOLID_HIGH);
    view->StrokeLine(BPoint(left + 2, 14), BPoint(right - 1, 1), B_SOLID_HIGH);
}

FrameInputs LumitickReplicant::CurrentFrameInputs() const
{
    // Only the slots of the mode in use: a composition never reads the other ones.
    FrameInputs inputs;
    inputs.skinned = skinned;
    inputs.dateShown = dateShown;
    if (skinned)
        std::copy(std::begin(skinIndices), std::end(skinIndices), inputs.skinIndices);
    else
        std::copy(std::begin(digits), std::end(digits), inputs.digits);
    inputs.fgColor = options.fgColor;
    inputs.bgColor = options.bgColor;
    inputs.bounds = Bounds();
    return inputs;
}

void LumitickReplicant::Render()
{
    // A bare replicant has no bitmap and is never drawn.
    if (offscreenBitmap == NULL)
        return;

    offscreenBitmap->Lock();

    // Most ticks show what the last one showed: once the frame has settled it is only copied.
    const FrameInputs inputs = CurrentFrameInputs();
    if (!settledFrame.Holds(inputs)) {
        Compose();
        settledFrame.Composed(inputs, *offscreenBitmap);
    }

    DrawBitmapAsync(offscreenBitmap, Bounds(), Bounds());
    Flush();
    Sync();

    offscreenBitmap->Unlock();
}

void LumitickReplicant::Compose()
{
    if (!skinned) {
        offscreenView->SetDrawingMode(B_OP_ALPHA);
        options.bgColor.alpha = kFadeAlpha;
        offscreenView->SetHighColor(options.bgColor);
        offscreenView->FillRect(Bounds(), B_SOLID_HIGH);
        offscreenView->SetHighColor(options.fgColor);
        options.bgColor.alpha = 255;
        offscreenView->SetDrawingMode(B_OP_COPY);
    }

    offscreenView->MovePenTo(0, 0);

    if (skinned) {
        offscreenView->SetDrawingMode(B_OP_COPY);
        offscreenView->SetHighColor(options.bgColor);
        offscreenView->FillRect(Bounds(), B_SOLID_HIGH);
        offscreenView->SetDrawingMode(B_OP_ALPHA);

        const int32* first = dateShown ? &skinIndices[6] : &skinIndices[0];
        const int32 separator = dateShown ? -2 : -1;
        const int32 glyphs[8] = {first[0], first[1],  separator, first[2],
                                 first[3], separator, first[4],  first[5]};
        for (int place = 0; place < 8; place++) {
            if (place > 0)
                offscreenView->MovePenBy(kSkinGlyphPitch, 0);
            DrawSkinnedDigit(glyphs[place]);
        }
    } else if (!dateShown) {
        BPolygon dotTop(DTop, 4);
        BPolygon dotBottom(DBottom, 4);
        dotTop.MapTo(kCellBox, kFirstSeparatorBox);
        dotBottom.MapTo(kCellBox, kFirstSeparatorBox);

        DrawDigit(digits[0]);
        ShiftPoly(false);
        DrawDigit(digits[1]);
        ShiftPoly(false);
        ShiftPoly(false);

        offscreenView->FillPolygon(&dotTop, B_SOLID_HIGH);
        offscreenView->FillPolygon(&dotBottom, B_SOLID_HIGH);

        DrawDigit(digits[2]);
        ShiftPoly(false);
        DrawDigit(digits[3]);
        ShiftPoly(false);
        ShiftPoly(false);

        dotTop.MapTo(kFirstSeparatorBox, kSecondSeparatorBox);
        dotBottom.MapTo(kFirstSeparatorBox, kSecondSeparatorBox);
        offscreenView->FillPolygon(&dotTop, B_SOLID_HIGH);
        offscreenView->FillPolygon(&dotBottom, B_SOLID_HIGH);

        DrawDigit(digits[4]);
        ShiftPoly(false);
        DrawDigit(digits[5]);
    } else {
        DrawDigit(digits[6]);
        ShiftPoly(false);
        DrawDigit(digits[7]);

        StrokeSlash(offscreenView, kFirstSeparatorBox.left, kFirstSeparatorBox.right);

        ShiftPoly(false);
        ShiftPoly(false);
        DrawDigit(digits[8]);
        ShiftPoly(false);
        DrawDigit(digits[9]);
        ShiftPoly(false);
        ShiftPoly(false);

        StrokeSlash(offscreenView, kSecondSeparatorBox.left, kSecondSeparatorBox.right);

        DrawDigit(digits[10]);
        ShiftPoly(false);
        DrawDigit(digits[11]);
    }

    if (!skinned)
        ShiftPoly(true);

    offscreenView->Sync();
}
