// The Deskbar's tray: a row of replicant views, laid out again whenever one of them asks with
// 'trfm' (typically after it changed its width).
#pragma once

#include <View.h>

namespace platform {

class TrayView : public BView {
public:
    static constexpr float kHeight = 21; // bottom edge: items are 16 pixels high plus margins
    static constexpr float kPadding = 3; // space around and between items

    explicit TrayView(BPoint leftTop);

    void MessageReceived(BMessage* message) override;
    void Draw(BRect updateRect) override;

    // Adds an item at the end of the row and lays the row out.
    void AddItem(BView* item);
    // Places the items left to right, then sizes the tray and its window to fit, keeping the
    // window's right edge where it is.
    void Relayout();
};

} // namespace platform
