// A colour picker: a grid of 256 colours, `layout` cells across (and 256 / layout down), each
// `cellSize` pixels square, inside a one-pixel frame. Columns run through the hues, rows from
// light to dark; the last column holds greys from white to black. Pressing on a
// cell, and dragging over others with the button held, picks their colours; the arrow keys move
// the pick while the control has the focus. Every change of value during picking invokes the
// control.
//
// The value holds a colour as red << 24 | green << 16 | blue << 8 (the low byte 0, no alpha).
#pragma once

#include <Control.h>

enum color_control_layout {
    B_CELLS_4x64 = 4,
    B_CELLS_8x32 = 8,
    B_CELLS_16x16 = 16,
    B_CELLS_32x8 = 32,
    B_CELLS_64x4 = 64,
};

class BColorControl : public BControl {
public:
    static constexpr int32 kCells = 256;

    // The control sizes itself to its preferred size. A cell size below 1 counts as 1, above
    // 64 as 64; an unknown layout as B_CELLS_32x8. bufferedDrawing is accepted; drawing never
    // flickers here.
    BColorControl(BPoint leftTop, color_control_layout layout, float cellSize, const char* name,
                  BMessage* message = NULL, bool bufferedDrawing = false);
    virtual ~BColorControl();

    // The low byte is ignored.
    virtual void SetValue(int32 value);
    void SetValue(rgb_color color);
    // The colour of the value, alpha 255.
    rgb_color ValueAsColor();

    void SetLayout(color_control_layout layout);
    color_control_layout Layout() const;
    void SetCellSize(float size);
    float CellSize() const;
    // The colour of a cell (0 to 255, row by row) and the cell's frame in the view.
    rgb_color CellColor(int32 index) const;
    BRect CellFrame(int32 index) const;
    // The cell under a point, or -1.
    int32 CellAt(BPoint where) const;

    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void GetPreferredSize(float* width, float* height);

private:
    void Pick(int32 index);
    int32 SelectedCell() const;
    int32 Rows() const { return kCells / fColumns; }

    int32 fColumns;
    float fCellSize;
};
