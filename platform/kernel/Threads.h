// The thread services' own: test hooks and a bounded wait for a thread's end.
#pragma once

#include <SupportDefs.h>

namespace platform {

// The next count calls of spawn_thread() fail with B_NO_MORE_THREADS (0 clears it).
void FailNextSpawns(int32 count);

// Waits until a spawned thread has ended, at most `timeout` microseconds of the host's steady
// clock (never the time line, which a test may hold still): B_OK once it ended, B_TIMED_OUT,
// B_BAD_THREAD_ID for one unknown. Unlike wait_for_thread() it leaves the thread's record to
// whoever waits for it.
status_t WaitForThreadEnd(thread_id thread, bigtime_t timeout);

} // namespace platform
