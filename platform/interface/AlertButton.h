// A push button for alerts: raised, labelled, invokes on a click inside it or on Space/Enter
// while focused. The default button has a heavier frame.
#pragma once

#include <Control.h>

namespace platform {

class AlertButton : public BControl {
public:
    AlertButton(BRect frame, const char* name, const char* label, BMessage* message);

    void SetDefault(bool isDefault);

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void GetPreferredSize(float* width, float* height) override;

private:
    bool fDefault = false;
};

} // namespace platform
