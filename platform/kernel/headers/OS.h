// Threads and time.
//
// Threads are host threads. spawn_thread() creates one suspended; it runs only once
// resume_thread() is called. Ids are positive and never reused within a process; threads the
// platform did not spawn (the main thread, for one) get an id when they first ask for it.
// Priorities are recorded but the host scheduler is not asked to honour them.
//
// system_time() is the platform's monotonic time line in microseconds; the wall clock
// (real_time_clock*) and the C library's time() answer from one platform clock.
#pragma once

#include <SupportDefs.h>

#define B_OS_NAME_LENGTH 32

// Port errors: a message target that no longer exists.
enum {
    B_BAD_PORT_ID = B_OS_ERROR_BASE + 0x200,
    B_NO_MORE_PORTS,
};

enum {
    B_IDLE_PRIORITY = 0,
    B_LOWEST_ACTIVE_PRIORITY = 1,
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

typedef int32 (*thread_func)(void* data);

typedef enum {
    B_THREAD_RUNNING = 1,
    B_THREAD_READY,
    B_THREAD_RECEIVING,
    B_THREAD_ASLEEP,
    B_THREAD_SUSPENDED,
    B_THREAD_WAITING,
} thread_state;

typedef struct {
    thread_id thread;
    team_id team;
    char name[B_OS_NAME_LENGTH];
    thread_state state;
    int32 priority;
} thread_info;

// A new suspended thread that will run func(data), or a negative status (B_NO_MORE_THREADS,
// B_BAD_VALUE for a NULL func). The host thread carries the name, cut to 15 bytes.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
// Lets a thread spawned suspended run. B_BAD_THREAD_STATE when it already runs,
// B_BAD_THREAD_ID for an unknown id.
status_t resume_thread(thread_id thread);
// Waits until the thread has returned and gives its return value. A thread still suspended is
// resumed first, since nothing else could end the wait. B_BAD_THREAD_ID for an unknown id or one
// already waited for.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// NULL: the calling thread's id. A name: the first living spawned thread of that name, or
// B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
status_t get_thread_info(thread_id thread, thread_info* info);

enum { B_SYSTEM_TIMEBASE = 0 };

// Sleeps on the platform time line. In manual time mode the sleeper waits until the time line
// has been moved past its deadline; sleeping never moves it.
status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t when, int timebase = B_SYSTEM_TIMEBASE);
// Microseconds on the platform's monotonic time line.
bigtime_t system_time();

// Seconds since 1 January 1970 UTC, from the platform clock.
unsigned long real_time_clock(void);
// Sets the platform clock. The call reports nothing: a caller that must know reads the clock
// back. When the host refuses (no privilege) or the time is beyond what the clock can hold, the
// clock keeps its time and errno says why (EPERM, EINVAL); a set that works leaves errno alone.
void set_real_time_clock(unsigned long secondsSince1970);
bigtime_t real_time_clock_usecs(void);
