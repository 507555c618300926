// Seven-segment figures, members of LumitickReplicant (declared in replicant/LumitickReplicant.h):
// patterns from characters, drawing a pattern, stepping between cells.
#include "replicant/LumitickReplicant.h"

Digit LumitickReplicant::GetDigit(char c)
{
    switch (static_cast<unsigned char>(c)) {
    case '1':
        return One;
    case '2':
        return Two;
    case '3':
        return Three;
    case '4':
        return Four;
    case '5':
        return Five;
    case '6':
        return Six;
    case '7':
        return Seven;
    case '8':
        return Eight;
    case '9':
        return Nine;
    default:
        return Zero;
    }
}

void LumitickReplicant::DrawDigit(Digit digit)
{
    const uint8 lit[7] = {digit.top,     digit.middle, digit.bottom, digit.lTop,
                          digit.lBottom, digit.rTop,   digit.rBottom};
    for (int segment = 0; segment < 7; segment++) {
        if (lit[segment] != 0)
            offscreenView->FillPolygon(&segments[segment], B_SOLID_HIGH);
    }
}

void LumitickReplicant::ShiftPoly(bool reset)
{
    if (reset) {
        segments[0] = BPolygon(Top, 4);
        segments[1] = BPolygon(Middle, 6);
        segments[2] = BPolygon(Bottom, 4);
        segments[3] = BPolygon(LTop, 4);
        segments[4] = BPolygon(LBottom, 4);
        segments[5] = BPolygon(RTop, 4);
        segments[6] = BPolygon(RBottom, 4);
        return;
    }
    // Source and target have the same size, so every point moves exactly one pitch right.
    for (BPolygon& segment : segments) {
        const BRect source = segment.Frame();
        BRect target = source;
        target.OffsetBy(kFigurePitch, 0);
        segment.MapTo(source, target);
    }
}
