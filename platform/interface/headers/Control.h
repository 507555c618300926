// A view the user sets to a value: the base of check boxes, radio buttons, text controls and the
// colour control.
//
// Invoke sends a copy of the control's message, with "when" (int64) and "be:value" (int32)
// added, to its target; a control without a target sends to its window. A disabled control
// ignores mouse and keys and cannot take the focus. On attachment a control takes its parent's
// view colour.
#pragma once

#include <Invoker.h>
#include <String.h>
#include <View.h>

enum {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    virtual ~BControl();

    virtual void SetLabel(const char* label);
    const char* Label() const;
    // Invalidates when the value changes.
    virtual void SetValue(int32 value);
    int32 Value() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    virtual status_t Invoke(BMessage* message = NULL);

    virtual void AttachedToWindow();
    virtual void MakeFocus(bool focus = true);
    virtual void WindowActivated(bool active);

protected:
    // The value without an invalidation or hook, for subclasses that draw it themselves.
    void SetValueNoUpdate(int32 value);
    // True between a press inside the control and its release.
    bool IsTracking() const;
    void SetTracking(bool tracking);

private:
    BString fLabel;
    int32 fValue;
    bool fEnabled;
    bool fTracking;
};
