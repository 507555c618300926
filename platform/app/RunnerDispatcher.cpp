// The runner dispatcher: a table of runners and one thread that sleeps on the platform time line
// until the earliest is due.
#include "app/RunnerDispatcher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

#include <OS.h>

#include "app/MessageData.h"
#include "app/MessengerAccess.h"
#include "kernel/PlatformClock.h"

namespace {

// One entry of the table. It stays there with active false once its count is used up or its target
// is gone, until Remove erases it.
struct Runner {
    BMessenger target;
    BMessage message;
    BMessenger replyTo;
    bigtime_t interval = 0; // as asked
    int32 remaining = -1;   // deliveries still to come; negative: no limit
    bigtime_t nextDue = 0;
    bool active = true;
    // True while the last delivery waits in the target's queue.
    std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>>(false);
};

// The raised interval is used for scheduling only; the runner keeps the value asked for, which is
// what GetInfo reports.
bigtime_t EffectiveInterval(bigtime_t interval)
{
    return std::max(interval, platform::kRunnerGranularity);
}

// A sum too large for bigtime_t becomes B_INFINITE_TIMEOUT, a time that never comes due, instead
// of wrapping to a negative time that would be due at once.
bigtime_t SaturatingAdd(bigtime_t a, bigtime_t b)
{
    bigtime_t sum;
    return __builtin_add_overflow(a, b, &sum) ? B_INFINITE_TIMEOUT : sum;
}

// One mutex guards the whole table, and deliveries are made while it is held. Whatever runs inside
// a delivery on the same thread must therefore not call back into the dispatcher, or it would
// deadlock.
class Dispatcher {
public:
    static Dispatcher& Instance()
    {
        // Never destroyed: its thread may still run while the process exits.
        static Dispatcher* instance = new Dispatcher;
        return *instance;
    }

    int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval, int32 count,
              const BMessenger& replyTo)
    {
        std::lock_guard<std::mutex> lock(fLock);
        StartThread();
        int32 token = fNextToken++;
        Runner& runner = fRunners[token];
        runner.target = target;
        runner.message = message;
        runner.replyTo = replyTo;
        runner.interval = interval;
        runner.remaining = count < 0 ? -1 : count;
        // The first delivery comes one full interval after the runner is added, not at once.
        runner.nextDue = SaturatingAdd(system_time(), EffectiveInterval(interval));
        fChanged.notify_all();
        return token;
    }

    void Remove(int32 token)
    {
        // Deliveries happen under this lock, so once it is ours none of this runner is under way.
        std::lock_guard<std::mutex> lock(fLock);
        fRunners.erase(token);
        fChanged.notify_all();
    }

    // Restarts the schedule: the next delivery is one new interval from now, whatever was left of
    // the old one. The notification makes the thread work out its sleep again, as the new time may
    // be earlier.
    status_t SetInterval(int32 token, bigtime_t interval)
    {
        if (interval <= 0)
            return B_BAD_VALUE;
        std::lock_guard<std::mutex> lock(fLock);
        Runner* runner = Find(token);
        if (runner == NULL)
            return B_BAD_VALUE;
        runner->interval = interval;
        runner->nextDue = SaturatingAdd(system_time(), EffectiveInterval(interval));
        fChanged.notify_all();
        return B_OK;
    }

    // Replaces the number of deliveries still to come and leaves the next due time alone. A runner
    // that has already finished cannot be revived, because Find no longer returns it.
    status_t SetCount(int32 token, int32 count)
    {
        if (count == 0)
            return B_BAD_VALUE;
        std::lock_guard<std::mutex> lock(fLock);
        Runner* runner = Find(token);
        if (runner == NULL)
            return B_BAD_VALUE;
        runner->remaining = count < 0 ? -1 : count;
        fChanged.notify_all();
        return B_OK;
    }

    status_t GetInfo(int32 token, bigtime_t* interval, int32* count)
    {
        std::lock_guard<std::mutex> lock(fLock);
        Runner* runner = Find(token);
        if (runner == NULL)
            return B_BAD_VALUE;
        if (interval != NULL)
            *interval = runner->interval;
        if (count != NULL)
            *count = runner->remaining;
        return B_OK;
    }

    // Delivers on the calling thread. The dispatcher thread needs no notification, since due times
    // only move later here: at worst it wakes early, finds nothing due and sleeps again.
    void Flush()
    {
        std::lock_guard<std::mutex> lock(fLock);
        DeliverDue(system_time());
    }

    int32 CountActive()
    {
        std::lock_guard<std::mutex> lock(fLock);
        int32 count = 0;
        for (const auto& entry : fRunners)
            count += entry.second.active ? 1 : 0;
        return count;
    }

private:
    Dispatcher() = default;

    // Needs fLock held, and the pointer is good only while it stays held. Finished runners are
    // treated like unknown tokens, so the setters and GetInfo answer B_BAD_VALUE for both.
    Runner* Find(int32 token)
    {
        auto found = fRunners.find(token);
        return found == fRunners.end() || !found->second.active ? NULL : &found->second;
    }

    // Called with fLock held, which guards the flag and also keeps the new thread waiting at the
    // top of Main until Add has filled in its runner.
    void StartThread()
    {
        if (fThreadStarted)
            return;
        fThreadStarted = true;
        // A plain host thread: the spawn_thread failure hook of tests must not stop runners.
        std::thread([this] { Main(); }).detach();
    }

    void Main()
    {
        // Linux allows thread names of 15 characters plus the NUL, and this one uses all 15.
        pthread_setname_np(pthread_self(), "runner dispatch");
        std::unique_lock<std::mutex> lock(fLock);
        // Each round works out the due times afresh, so waking early or for an unrelated change
        // does no harm.
        while (true) {
            bigtime_t now = system_time();
            DeliverDue(now);
            platform::WaitUntil(lock, fChanged, NextDue());
        }
    }

    bigtime_t NextDue() const
    {
        // With no active runner this stays infinite, and the thread sleeps until a change is
        // notified.
        bigtime_t next = B_INFINITE_TIMEOUT;
        for (const auto& entry : fRunners) {
            if (entry.second.active)
                next = std::min(next, entry.second.nextDue);
        }
        return next;
    }

    // With fLock held: posts every delivery due at now.
    void DeliverDue(bigtime_t now)
    {
        for (auto& [token, runner] : fRunners) {
            if (!runner.active || runner.nextDue > now)
                continue;
            bigtime_t interval = EffectiveInterval(runner.interval);
            // Ticks missed since nextDue collapse into this one delivery; the schedule keeps
            // its phase.
            bigtime_t missed = (now - runner.nextDue) / interval;
            bigtime_t step;
            if (__builtin_mul_overflow(missed + 1, interval, &step))
                step = B_INFINITE_TIMEOUT;
            // With an interval of 100, due at 1000 and now 1350, missed is 3 and step 400, so the
            // next time is 1400. The time moves on before the pending check because a skipped
            // runner would otherwise stay due, and Main would loop without sleeping.
            runner.nextDue = SaturatingAdd(runner.nextDue, step);

            if (runner.pending->load())
                continue; // the previous delivery still waits; skipped, not counted
            BMessage* copy = new BMessage(runner.message);
            platform::MessageDelivery& delivery = platform::MessageAccess::Delivery(*copy);
            delivery.replyTo = runner.replyTo;
            delivery.runnerPending = runner.pending;
            // Set before the message is queued, since another thread may take it from the queue
            // before Deliver returns; setting it afterwards could mark a message as waiting that
            // has already left.
            runner.pending->store(true);
            status_t status = platform::MessengerAccess::Deliver(runner.target, copy);
            if (status != B_OK) {
                // The target is gone for good: nothing can ever be delivered again.
                runner.pending->store(false);
                // The copy needs no delete, as Deliver frees it on failure. The runner is only
                // marked, not erased, because the loop is still walking the map.
                runner.active = false;
                continue;
            }
            // A count of 1 drops to 0 here and ends the runner; a count of -1 is never lowered, so
            // it runs on.
            if (runner.remaining > 0 && --runner.remaining == 0)
                runner.active = false;
        }
    }

    std::mutex fLock;
    std::condition_variable_any fChanged;
    std::map<int32, Runner> fRunners;
    int32 fNextToken = 1;
    bool fThreadStarted = false;
};

} // namespace

namespace platform {

int32 RunnerDispatcher::Add(const BMessenger& target, const BMessage& message, bigtime_t interval,
                            int32 count, const BMessenger& replyTo)
{
    return Dispatcher::Instance().Add(target, message, interval, count, replyTo);
}

void RunnerDispatcher::Remove(int32 token)
{
    Dispatcher::Instance().Remove(token);
}

status_t RunnerDispatcher::SetInterval(int32 token, bigtime_t interval)
{
    return Dispatcher::Instance().SetInterval(token, interval);
}

status_t RunnerDispatcher::SetCount(int32 token, int32 count)
{
    return Dispatcher::Instance().SetCount(token, count);
}

status_t RunnerDispatcher::GetInfo(int32 token, bigtime_t* interval, int32* count)
{
    return Dispatcher::Instance().GetInfo(token, interval, count);
}

void RunnerDispatcher::Flush()
{
    Dispatcher::Instance().Flush();
}

int32 RunnerDispatcher::CountActiveRunners()
{
    return Dispatcher::Instance().CountActive();
}

} // namespace platform
