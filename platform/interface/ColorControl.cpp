/*
 * Shows a grid of colours and keeps the chosen one in the control's value, with red, green and
 * blue in the top three bytes and zero in the lowest. Cells are numbered row by row, and colour,
 * frame and hit test are all computed from that index and fColumns. The selected index is not
 * stored: SelectedCell looks for the cell whose colour equals the value, so a colour set from
 * outside may match none. Mouse and arrow keys both end in Pick, which sets the value and invokes
 * only on a change.
 */
#include <ColorControl.h>

#include <algorithm>
#include <cmath>

#include <Window.h>

#include "interface/Look.h"

namespace {

// Alpha is dropped: red 0x12, green 0x34, blue 0x56 gives 0x12345600.
uint32 ValueOf(rgb_color color)
{
    return static_cast<uint32>(color.red) << 24 | static_cast<uint32>(color.green) << 16 |
           static_cast<uint32>(color.blue) << 8;
}

int32 ColumnsOf(color_control_layout layout)
{
    // A layout's enum value doubles as its column count, which is why Layout can cast fColumns
    // back. An unknown value falls back to 32 columns, so fColumns is never a zero divisor.
    switch (layout) {
    case B_CELLS_4x64:
    case B_CELLS_8x32:
    case B_CELLS_16x16:
    case B_CELLS_32x8:
    case B_CELLS_64x4:
        return static_cast<int32>(layout);
    }
    return B_CELLS_32x8;
}

} // namespace

BColorControl::BColorControl(BPoint leftTop, color_control_layout layout, float cellSize,
                             const char* name, BMessage* message, bool)
    : BControl(BRect(leftTop, leftTop), name, NULL, message, B_FOLLOW_LEFT | B_FOLLOW_TOP,
               B_WILL_DRAW | B_NAVIGABLE),
      fColumns(ColumnsOf(layout)), fCellSize(1)
{
    // The base class was given an empty frame at leftTop; this call clamps the size and gives the
    // view its real extent.
    SetCellSize(cellSize);
    SetValueNoUpdate(0);
}

BColorControl::~BColorControl() = default;

rgb_color BColorControl::CellColor(int32 index) const
{
    index = std::clamp<int32>(index, 0, kCells - 1);
    const int32 col = index % fColumns, row = index / fColumns;
    const int32 rows = Rows();
    // Lightness from near white at the top to near black at the bottom.
    const double lightness = rows > 1 ? 0.92 - 0.84 * row / (rows - 1) : 0.5;
    // The last column is a grey ramp from white to black. With 8 rows, row 0 gives 255, row 1
    // gives 219 and row 7 gives 0.
    if (col == fColumns - 1) {
        const double grey = rows > 1 ? 1.0 - static_cast<double>(row) / (rows - 1) : 0.5;
        const uint8 g = static_cast<uint8>(std::lround(grey * 255));
        return rgb_color{g, g, g, 255};
    }
    // Hue by column, at full saturation.
    const double hue = 6.0 * col / (fColumns - 1);
    // Standard HSL to RGB conversion: chroma is the spread between the strongest and weakest
    // channel, x the middle one, and m lifts all three to the wanted lightness. In row 0, column
    // 0, lightness 0.92 gives chroma 0.16, x 0 and m 0.84, so the colour is 255, 214, 214.
    const double chroma = (1 - std::fabs(2 * lightness - 1));
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    default:
        r = chroma, b = x;
        break;
    }
    const double m = lightness - chroma / 2;
    auto channel = [m](double v) {
        return static_cast<uint8>(std::clamp(std::lround((v + m) * 255), 0L, 255L));
    };
    return rgb_color{channel(r), channel(g), channel(b), 255};
}

void BColorControl::SetValue(int32 value)
{
    // The low byte must stay zero, or the value would never equal a ValueOf result in SelectedCell
    // and Pick.
    BControl::SetValue(static_cast<int32>(static_cast<uint32>(value) & 0xffffff00u));
}

void BColorControl::SetValue(rgb_color color)
{
    SetValue(static_cast<int32>(ValueOf(color)));
}

rgb_color BColorControl::ValueAsColor()
{
    const uint32 value = static_cast<uint32>(Value());
    return rgb_color{static_cast<uint8>(value >> 24), static_cast<uint8>(value >> 16),
                     static_cast<uint8>(value >> 8), 255};
}

void BColorControl::SetLayout(color_control_layout layout)
{
    // Set before resizing, because GetPreferredSize works from fColumns.
    fColumns = ColumnsOf(layout);
    ResizeToPreferred();
    Invalidate();
}

color_control_layout BColorControl::Layout() const
{
    return static_cast<color_control_layout>(fColumns);
}

void BColorControl::SetCellSize(float size)
{
    // NaN is tested first because clamp would let it through. Sizes become whole pixels from 1 to
    // 64, so 7.9 gives 7.
    fCellSize = std::isnan(size) ? 1 : std::clamp(std::floor(size), 1.0f, 64.0f);
    ResizeToPreferred();
    Invalidate();
}

float BColorControl::CellSize() const
{
    return fCellSize;
}

BRect BColorControl::CellFrame(int32 index) const
{
    if (index < 0 || index >= kCells)
        return BRect();
    const float col = static_cast<float>(index % fColumns);
    const float row = static_cast<float>(index / fColumns);
    // The offset of 1 leaves room for the outline. With 32 columns of size 8, index 33 is column
    // 1, row 1, and its frame is 9, 9, 16, 16.
    return BRect(1 + col * fCellSize, 1 + row * fCellSize, col * fCellSize + fCellSize,
                 row * fCellSize + fCellSize);
}

int32 BColorControl::CellAt(BPoint where) const
{
    const float x = where.x - 1, y = where.y - 1;
    // Tested before the casts, which truncate towards zero and would put -0.5 into column 0. Going
    // the other way from CellFrame, point 16, 16 with 32 columns of size 8 gives 15 / 8 = 1 on
    // both axes, so index 33.
    if (x < 0 || y < 0)
        return -1;
    const int32 col = static_cast<int32>(x / fCellSize);
    const int32 row = static_cast<int32>(y / fCellSize);
    if (col >= fColumns || row >= Rows())
        return -1;
    return row * fColumns + col;
}

int32 BColorControl::SelectedCell() const
{
    const uint32 value = static_cast<uint32>(Value());
    // If two cells share a colour, the lower index wins.
    for (int32 i = 0; i < kCells; i++) {
        if (ValueOf(CellColor(i)) == value)
            return i;
    }
    return -1;
}

void BColorControl::Draw(BRect)
{
    const bool enabled = IsEnabled();
    const BRect bounds = Bounds();
    const rgb_color saved = HighColor();
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    for (int32 i = 0; i < kCells; i++) {
        const rgb_color colour = CellColor(i);
        // Disabled: the colours washed out towards the panel.
        SetHighColor(enabled ? colour
                             : rgb_color{static_cast<uint8>((colour.red + panel.red) / 2),
                                         static_cast<uint8>((colour.green + panel.green) / 2),
                                         static_cast<uint8>((colour.blue + panel.blue) / 2), 255});
        FillRect(CellFrame(i));
    }
    SetHighColor(IsFocus() ? platform::look::FocusColor()
                           : tint_color(panel, enabled ? B_DARKEN_3_TINT : B_DARKEN_1_TINT));
    StrokeRect(bounds);
    const int32 selected = SelectedCell();
    if (selected >= 0) {
        // A mark that shows on dark and light cells alike.
        const BRect cell = CellFrame(selected);
        SetHighColor(ui_color(B_SHINE_COLOR));
        StrokeRect(cell.InsetByCopy(-1, -1));
        // The light outline lies just outside the cell, the black one on its own edge. The black
        // one needs a cell of at least 3 pixels, or none of the colour would be left visible.
        if (cell.Width() >= 2) {
            SetHighColor(rgb_color{0, 0, 0, 255});
            StrokeRect(cell);
        }
    }
    SetHighColor(saved);
}

void BColorControl::Pick(int32 index)
{
    // CellAt gives -1 outside the grid, so dragging off the cells keeps the last colour. The
    // comparison below means that a drag within one cell sends one message at most.
    if (index < 0)
        return;
    const int32 value = static_cast<int32>(ValueOf(CellColor(index)));
    if (value == Value())
        return;
    SetValue(value);
    Invoke();
}

void BColorControl::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    // Unlike the buttons, this control picks on the press and goes on picking during the drag; the
    // release only ends tracking.
    MakeFocus(true);
    SetTracking(true);
    Pick(CellAt(where));
}

void BColorControl::MouseUp(BPoint)
{
    SetTracking(false);
}

void BColorControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!IsTracking() || !IsEnabled())
        return;
    uint32 buttons = 0;
    BPoint point;
    GetMouse(&point, &buttons, false);
    // Ends a drag whose button is already up, even if MouseUp was not called.
    if (buttons == 0) {
        SetTracking(false);
        return;
    }
    Pick(CellAt(where));
}

void BColorControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (!IsEnabled() || numBytes != 1) {
        BControl::KeyDown(bytes, numBytes);
        return;
    }
    // With no matching cell, the arrows start from cell 0. Moves stop at the edges instead of
    // wrapping: with 32 columns, Right on cell 31 stays there, and Pick then sees no change.
    int32 cell = std::max<int32>(SelectedCell(), 0);
    switch (bytes[0]) {
    case B_LEFT_ARROW:
        cell = cell % fColumns > 0 ? cell - 1 : cell;
        break;
    case B_RIGHT_ARROW:
        cell = cell % fColumns < fColumns - 1 ? cell + 1 : cell;
        break;
    case B_UP_ARROW:
        cell = cell >= fColumns ? cell - fColumns : cell;
        break;
    case B_DOWN_ARROW:
        cell = cell + fColumns < kCells ? cell + fColumns : cell;
        break;
    default:
        BControl::KeyDown(bytes, numBytes);
        return;
    }
    Pick(cell);
}

void BColorControl::GetPreferredSize(float* width, float* height)
{
    // A BRect width is one less than its pixel count: 32 columns of size 8 give 257, which is 258
    // pixels, or 256 of cells and one of outline on either side.
    if (width != NULL)
        *width = fColumns * fCellSize + 1;
    if (height != NULL)
        *height = Rows() * fCellSize + 1;
}
