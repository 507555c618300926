// The frame renderer, members of LumitickReplicant (declared in replicant/LumitickReplicant.h):
// every frame is composed in the offscreen bitmap and copied to the view in one step. In polygon
// mode the background is laid over the last frame at half opacity, so that segments that went
// dark fade out over the next frames.
#include "replicant/LumitickReplicant.h"

#include <algorithm>
#include <iterator>

#include <Bitmap.h>

namespace {

constexpr uint8 kFadeAlpha = 128; // how much of the background each frame lays over

const BRect kCellBox(0, 0, 7, 14);
const BRect kFirstSeparatorBox(18, 0, 25, 14);
const BRect kSecondSeparatorBox(45, 0, 52, 14);

// Where the figures of each field start in `digits` and `skinIndices`.
constexpr int kHourSlots = 0;
constexpr int kMinuteSlots = 2;
constexpr int kSecondSlots = 4;
constexpr int kDateFirstSlots = 6; // the day, or the month in American order
constexpr int kDateSecondSlots = 8;
constexpr int kYearSlots = 10;

// What DrawSkinnedDigit draws for the separators.
constexpr int32 kTimeSeparatorGlyph = -1; // "TimeSep"
constexpr int32 kDateSeparatorGlyph = -2; // "DateSep"

// The colon's two dots, where they are.
void FillColon(BView* view, const BPolygon& dotTop, const BPolygon& dotBottom)
{
    view->FillPolygon(&dotTop, B_SOLID_HIGH);
    view->FillPolygon(&dotBottom, B_SOLID_HIGH);
}

// A slash of three one-pixel lines in a separator box.
void StrokeSlash(BView* view, BRect box)
{
    const float left = box.left;
    const float right = box.right;
    view->StrokeLine(BPoint(left + 1, 14), BPoint(right - 1, 0), B_SOLID_HIGH);
    view->StrokeLine(BPoint(left + 1, 13), BPoint(right - 2, 0), B_SOLID_HIGH);
    view->StrokeLine(BPoint(left + 2, 14), BPoint(right - 1, 1), B_SOLID_HIGH);
}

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

// Compose reads like the frame it draws; its layouts and their steps are inline members, folded
// into it, so that a changing tick pays for no calls between them (the image is built position
// independent, where the compiler would otherwise keep each a call).
void LumitickReplicant::Compose()
{
    offscreenView->MovePenTo(0, 0);
    if (skinned) {
        ClearBackground();
        if (dateShown)
            ComposeSkinned(&skinIndices[kDateFirstSlots], kDateSeparatorGlyph);
        else
            ComposeSkinned(&skinIndices[kHourSlots], kTimeSeparatorGlyph);
    } else {
        FadeBackground();
        if (dateShown)
            ComposeDate();
        else
            ComposeTime();
        ShiftPoly(true);
    }
    offscreenView->Sync();
}

void LumitickReplicant::FadeBackground()
{
    offscreenView->SetDrawingMode(B_OP_ALPHA);
    options.bgColor.alpha = kFadeAlpha;
    offscreenView->SetHighColor(options.bgColor);
    offscreenView->FillRect(Bounds(), B_SOLID_HIGH);
    // The figures go over it opaque, in the foreground colour; the stored background is opaque.
    offscreenView->SetHighColor(options.fgColor);
    options.bgColor.alpha = 255;
    offscreenView->SetDrawingMode(B_OP_COPY);
}

void LumitickReplicant::ClearBackground()
{
    offscreenView->SetDrawingMode(B_OP_COPY);
    offscreenView->SetHighColor(options.bgColor);
    offscreenView->FillRect(Bounds(), B_SOLID_HIGH);
    // The glyphs are blended over it by their own alpha (clear where the skin is magenta).
    offscreenView->SetDrawingMode(B_OP_ALPHA);
}

// hh:mm:ss. The colon's dots are made for the first cell and moved into each separator box.
[[gnu::always_inline]] void LumitickReplicant::ComposeTime()
{
    BPolygon dotTop(DTop, 4);
    BPolygon dotBottom(DBottom, 4);
    dotTop.MapTo(kCellBox, kFirstSeparatorBox);
    dotBottom.MapTo(kCellBox, kFirstSeparatorBox);
    DrawFigurePair(kHourSlots);
    StepOverSeparator();
    FillColon(offscreenView, dotTop, dotBottom);
    DrawFigurePair(kMinuteSlots);
    StepOverSeparator();
    dotTop.MapTo(kFirstSeparatorBox, kSecondSeparatorBox);
    dotBottom.MapTo(kFirstSeparatorBox, kSecondSeparatorBox);
    FillColon(offscreenView, dotTop, dotBottom);
    DrawFigurePair(kSecondSlots);
}

// dd/mm/yy (or mm/dd/yy)
[[gnu::always_inline]] void LumitickReplicant::ComposeDate()
{
    DrawFigurePair(kDateFirstSlots);
    StrokeSlash(offscreenView, kFirstSeparatorBox);
    StepOverSeparator();
    DrawFigurePair(kDateSecondSlots);
    StrokeSlash(offscreenView, kSecondSeparatorBox);
    StepOverSeparator();
    DrawFigurePair(kYearSlots);
}

// The figures of slots `first` and `first + 1` side by side, from the segments' cell on; the
// segments end in the second one's cell.
void LumitickReplicant::DrawFigurePair(int first)
{
    DrawDigit(digits[first]);
    ShiftPoly(false);
    DrawDigit(digits[first + 1]);
}

// From the cell of a pair's second figure past the separator's cell that follows it.
void LumitickReplicant::StepOverSeparator()
{
    ShiftPoly(false);
    ShiftPoly(false);
}

// Three pairs of glyphs, `first` holding the six slots, with `separator` between the pairs.
[[gnu::always_inline]] void LumitickReplicant::ComposeSkinned(const int32* first, int32 separator)
{
    const int32 glyphs[8] = {first[0], first[1],  separator, first[2],
                             first[3], separator, first[4],  first[5]};
    for (int place = 0; place < 8; place++) {
        if (place > 0)
            offscreenView->MovePenBy(kSkinGlyphPitch, 0);
        DrawSkinnedDigit(glyphs[place]);
    }
}
