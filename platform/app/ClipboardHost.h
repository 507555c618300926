// The host's side of the session's clipboards: a presenter that shares one with the host's
// programs hears of every commit made in this process and puts what the host's clipboard holds
// into it.
#pragma once

#include <functional>
#include <string>

#include <SupportDefs.h>

class BMessage;

namespace platform {

// be_clipboard's name, and the one a text field puts its selection into (what X calls the
// primary selection, pasted with the middle button).
inline constexpr char kSystemClipboard[] = "system";
inline constexpr char kPrimaryClipboard[] = "primary";

// Called after every commit made in this process (not those from the host), in the
// committing thread, with the clipboard's name and its new data.
using ClipboardListener = std::function<void(const std::string& name, const BMessage& data)>;
int32 AddClipboardListener(ClipboardListener listener);
// Once it returns, the listener is not running and never runs again.
void RemoveClipboardListener(int32 id);

// Puts text the host holds into the named clipboard as its only data, a commit from outside:
// watchers hear of it, listeners do not.
void SetClipboardTextFromHost(const std::string& name, const std::string& text);
// The "text/plain" of a clipboard's data; "" when it holds none.
std::string ClipboardText(const BMessage& data);

} // namespace platform
