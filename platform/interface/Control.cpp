/*
 * Keeps the state that controls share, namely label, value, enabled and tracking, and turns an
 * Invoke into a message carrying the value. Label, value and enabled changes redraw the view, but
 * SetTracking only stores its flag, so a subclass that draws it must invalidate. Focus follows the
 * enabled state: disabling gives focus up, and MakeFocus refuses it while disabled.
 */
#include <Control.h>

#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "interface/Invocation.h"
#include "interface/Look.h"
#include "interface/ViewAccess.h"

bool platform::ViewAccess::CanTakeFocus(BView* view)
{
    const BControl* control = dynamic_cast<const BControl*>(view);
    // Views that are not controls fail the cast and are allowed focus.
    return control == NULL || control->IsEnabled();
}

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, NULL), fLabel(label),
      fValue(B_CONTROL_OFF), fEnabled(true), fTracking(false)
{
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
    fLabel.SetTo(label);
    Invalidate();
}

const char* BControl::Label() const
{
    // An empty label reads back as NULL, so callers check before measuring it.
    return fLabel.Length() > 0 ? fLabel.String() : NULL;
}

void BControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

void BControl::SetValueNoUpdate(int32 value)
{
    fValue = value;
}

int32 BControl::Value() const
{
    return fValue;
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    // fEnabled is already false here, but MakeFocus refuses only gaining focus, so giving it up
    // still works.
    if (!enabled && IsFocus())
        MakeFocus(false);
    Invalidate();
}

bool BControl::IsEnabled() const
{
    return fEnabled;
}

status_t BControl::Invoke(BMessage* message)
{
    BMessage copy;
    if (!platform::StartInvocation(*this, message, &copy))
        return B_BAD_VALUE;
    // Added to the local message, so repeated calls do not pile up fields in the caller's one.
    copy.AddInt32("be:value", fValue);
    return platform::SendInvocation(*this, this, &copy);
}

void BControl::AttachedToWindow()
{
    const rgb_color background = platform::look::BackgroundOf(this);
    SetViewColor(background);
    SetLowColor(background);
}

void BControl::MakeFocus(bool focus)
{
    if (focus && !fEnabled)
        return;
    BView::MakeFocus(focus);
    Invalidate();
}

void BControl::WindowActivated(bool)
{
    if (IsFocus())
        Invalidate();
}

bool BControl::IsTracking() const
{
    return fTracking;
}

void BControl::SetTracking(bool tracking)
{
    fTracking = tracking;
}
