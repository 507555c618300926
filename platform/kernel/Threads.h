// Test hooks of the thread services.
#pragma once

#include <SupportDefs.h>

namespace platform {

// The next count calls of spawn_thread() fail with B_NO_MORE_THREADS (0 clears it).
void FailNextSpawns(int32 count);

} // namespace platform
