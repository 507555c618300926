// Platform-side access to messages: drag-and-drop marking.
#pragma once

#include <Message.h>
#include <Point.h>

namespace platform {

// Marks a message as delivered by drag and drop at where (screen coordinates) with the grab
// offset inside the dragged image.
void MarkDropped(BMessage& message, BPoint where, BPoint offset = BPoint(0, 0));

} // namespace platform
