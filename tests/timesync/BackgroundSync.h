// A sync run in a thread of its own, so that the test can move the manual time line while it
// waits, with everything it prints.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <SupportDefs.h>

#include "StdoutCapture.h"

class BackgroundSync {
public:
    // Catches standard output from now on and starts `sync`.
    explicit BackgroundSync(std::function<void()> sync);
    ~BackgroundSync();

    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Waits, at most ten real seconds, until the output holds `text`. True if it does.
    bool WaitForOutput(const std::string& text);
    // Waits, at most ten real seconds, for the sync to end without moving the time line. True
    // when it ended.
    bool WaitForEnd();
    // Moves the time line forward by `step` at a time until the sync has ended, by `limit` at
    // most in all. True when it ended.
    bool AdvanceUntilDone(bigtime_t step, bigtime_t limit);
    // Waits for the end and gives what the sync had written to standard output by then, without
    // flushing for it: a line left in a buffer is missing, as it would be for any reader.
    std::string Finish();

private:
    StdoutCapture out;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};
