// The runner table: schedules on the wall clock's grid, served by the target loopers' threads.
#include "app/RunnerTable.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include <OS.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessageData.h"
#include "app/MessengerAccess.h"
#include "kernel/PlatformClock.h"
#include "support/HotPath.h"

using platform::kRunnerGranularity;

namespace {

// A change of the wall clock's offset from the time line beyond this, plus 0.1 % of the time
// since the last look, is a step; anything less is the host slewing its clock, which the
// schedules simply follow. Microseconds.
constexpr bigtime_t kStepTolerance = 1000;
constexpr bigtime_t kSlewPerMille = 1000; // the time line's microseconds per allowed microsecond

struct Runner {
    BMessenger target;
    int32 looper = 0; // the target's looper, whose thread serves the runner
    std::shared_ptr<platform::LooperCore> core;
    BMessage message;
    BMessenger replyTo;
    bigtime_t interval = 0; // as asked
    int32 remaining = -1;   // deliveries still to come; negative: no limit
    // The wall-clock moment the next delivery is owed; it is made at the first grid point at
    // or after it.
    bigtime_t nextWall = 0;
    bool active = true;
    // The message handed to the target, its delivery state filled in once: the same message goes
    // out again whenever it has come back (prepared->runner says where it is). NULL until the
    // first delivery, and after it went elsewhere.
    BMessage* prepared = NULL;
    std::shared_ptr<platform::RunnerSlot> slot;
    // The handler registry's generation when the target was last found there (0: never).
    uint64 checkedGeneration = 0;

    Runner() = default;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner() { LetGoOfPrepared(); }

    // The prepared message is no longer the runner's: deleted if it is home; one out with the
    // target is deleted by whoever has it once it learns this.
    void LetGoOfPrepared()
    {
        if (slot != NULL &&
            slot->state.exchange(platform::RunnerSlot::kOrphan) == platform::RunnerSlot::kHome)
            delete prepared;
        prepared = NULL;
        slot.reset();
    }
};

bigtime_t EffectiveInterval(bigtime_t interval)
{
    return std::max(interval, kRunnerGranularity);
}

bigtime_t SaturatingAdd(bigtime_t a, bigtime_t b)
{
    bigtime_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? B_INFINITE_TIMEOUT : -B_INFINITE_TIMEOUT;
}

bigtime_t SaturatingSubtract(bigtime_t a, bigtime_t b)
{
    bigtime_t difference;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? B_INFINITE_TIMEOUT : -B_INFINITE_TIMEOUT;
}

// The first whole multiple of the granularity at or after a moment of the wall clock.
bigtime_t GridPointFrom(bigtime_t wall)
{
    bigtime_t remainder = wall % kRunnerGranularity;
    if (remainder < 0)
        remainder += kRunnerGranularity;
    return remainder == 0 ? wall : SaturatingAdd(wall, kRunnerGranularity - remainder);
}

class Dispatcher {
public:
    static Dispatcher& Instance()
    {
        // Never destroyed: loopers may still serve their runners while the process exits.
        static Dispatcher* instance = new Dispatcher;
        return *instance;
    }

    int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval, int32 count,
              const BMessenger& replyTo)
    {
        std::lock_guard<std::mutex> lock(fLock);
        const bigtime_t wallNow = WallNow();
        int32 token = fNextToken++;
        Runner& runner = fRunners[token];
        runner.target = target;
        runner.looper = platform::MessengerAccess::LooperToken(target);
        runner.core = platform::HandlerRegistry::CoreOf(runner.looper);
        runner.active = runner.core != NULL;
        runner.message = message;
        runner.replyTo = replyTo;
        runner.interval = interval;
        runner.remaining = count < 0 ? -1 : count;
        runner.nextWall = GridPointFrom(SaturatingAdd(wallNow, interval));
        Notify(runner);
        return token;
    }

    void Remove(int32 token)
    {
        // Deliveries happen under this lock, so once it is ours none of this runner is under way.
        std::lock_guard<std::mutex> lock(fLock);
        fRunners.erase(token);
    }

    status_t SetInterval(int32 token, bigtime_t interval)
    {
        if (interval <= 0)
            return B_BAD_VALUE;
        std::lock_guard<std::mutex> lock(fLock);
        Runner* runner = Find(token);
        if (runner == NULL)
            return B_BAD_VALUE;
        runner->interval = interval;
        runner->nextWall = GridPointFrom(SaturatingAdd(WallNow(), interval));
        Notify(*runner);
        return B_OK;
    }

    status_t SetCount(int32 token, int32 count)
    {
        if (count == 0)
            return B_BAD_VALUE;
        std::lock_guard<std::mutex> lock(fLock);
        Runner* runner = Find(token);
        if (runner == NULL)
            return B_BAD_VALUE;
        runner->remaining = count < 0 ? -1 : count;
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

    PLATFORM_HOT bigtime_t ServeLooper(int32 looperToken, platform::DueDeliveries* due)
    {
        std::lock_guard<std::mutex> lock(fLock);
        const bigtime_t wallNow = WallNow();
        bigtime_t next = B_INFINITE_TIMEOUT;
        for (auto& [token, runner] : fRunners) {
            if (runner.looper != looperToken)
                continue;
            DeliverIfDue(runner, wallNow, due);
            const bigtime_t nextGridPoint = GridPointFrom(runner.nextWall);
            // A schedule beyond all time never wakes the looper.
            if (runner.active && nextGridPoint != B_INFINITE_TIMEOUT)
                next = std::min(next, SaturatingSubtract(nextGridPoint, fOffset));
        }
        return next;
    }

    void LooperGone(int32 looperToken)
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (auto& [token, runner] : fRunners) {
            if (runner.looper == looperToken) {
                runner.active = false;
                runner.core.reset();
            }
        }
    }

    void Flush()
    {
        std::lock_guard<std::mutex> lock(fLock);
        const bigtime_t wallNow = WallNow();
        for (auto& [token, runner] : fRunners)
            DeliverIfDue(runner, wallNow, NULL);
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

    Runner* Find(int32 token)
    {
        auto found = fRunners.find(token);
        return found == fRunners.end() || !found->second.active ? NULL : &found->second;
    }

    // With fLock held: the target's thread works its moment out again.
    static void Notify(Runner& runner)
    {
        if (runner.core != NULL)
            runner.core->NoteRunnersChanged();
    }

    // With fLock held: the wall clock now. A step of the wall clock since the last look moves
    // every schedule by as much, so that each keeps what was left of its interval.
    PLATFORM_HOT bigtime_t WallNow()
    {
        const bigtime_t now = system_time();
        const bigtime_t offset = platform::WallClockOffset();
        if (fOffsetKnown) {
            const bigtime_t drift = offset - fOffset;
            const bigtime_t allowed = kStepTolerance + (now - fOffsetSeen) / kSlewPerMille;
            if (drift > allowed || drift < -allowed) {
                for (auto& [token, runner] : fRunners) {
                    if (runner.nextWall != B_INFINITE_TIMEOUT)
                        runner.nextWall = SaturatingAdd(runner.nextWall, drift);
                }
            }
        }
        fOffset = offset;
        fOffsetSeen = now;
        fOffsetKnown = true;
        return now + offset;
    }

    // With fLock held: posts the runner's delivery if its grid point has come, or hands it to
    // the serving looper's thread in due while that has room.
    PLATFORM_HOT void DeliverIfDue(Runner& runner, bigtime_t wallNow, platform::DueDeliveries* due)
    {
        if (!runner.active)
            return;
        const bigtime_t interval = EffectiveInterval(runner.interval);
        // Only a step that the look missed can leave a schedule more than an interval ahead.
        if (SaturatingSubtract(runner.nextWall, wallNow) > interval)
            runner.nextWall = SaturatingAdd(wallNow, interval);
        if (GridPointFrom(runner.nextWall) > wallNow)
            return;
        // Ticks missed since nextWall collapse into this one delivery; the schedule keeps its
        // phase.
        const bigtime_t missed = SaturatingSubtract(wallNow, runner.nextWall) / interval;
        bigtime_t step;
        if (__builtin_mul_overflow(missed + 1, interval, &step))
            step = B_INFINITE_TIMEOUT;
        runner.nextWall = SaturatingAdd(runner.nextWall, step);

        BMessage* message = Prepared(runner);
        if (message == NULL)
            return; // the previous delivery still waits; skipped, not counted
        // The target handler is looked up again only after a handler went or moved.
        const uint64 generation = platform::HandlerRegistry::Generation();
        const int32 handler = platform::MessengerAccess::HandlerToken(runner.target);
        status_t status = B_OK;
        if (runner.checkedGeneration != generation && handler != 0 &&
            platform::HandlerRegistry::HandlerIn(handler, runner.looper) == NULL) {
            delete message;
            status = B_BAD_HANDLER;
        } else {
            runner.checkedGeneration = generation;
            platform::MessageAccess::Delivery(*message).targetToken = handler;
            if (due != NULL && due->count < platform::DueDeliveries::kRoom)
                due->messages[due->count++] = message;
            else
                status = runner.core->Post(message);
        }
        if (status != B_OK) {
            // The target is gone for good: nothing can ever be delivered again. (The message
            // was deleted; the prepared one told its slot so.)
            runner.LetGoOfPrepared();
            runner.active = false;
            runner.core.reset();
            return;
        }
        if (runner.remaining > 0 && --runner.remaining == 0)
            runner.active = false;
    }

    // With fLock held: the message for the runner's next delivery, marked queued; NULL while
    // the last one waits in the queue. The prepared message when it is home, a new one when it
    // went elsewhere, a copy while the prepared one is being handled in another thread.
    PLATFORM_HOT static BMessage* Prepared(Runner& runner)
    {
        using platform::RunnerSlot;
        const int32 state = runner.slot != NULL ? runner.slot->state.load() : RunnerSlot::kGone;
        if (state == RunnerSlot::kQueued)
            return NULL;
        if (state == RunnerSlot::kOut) {
            BMessage* copy = new BMessage(runner.message);
            platform::MessageAccess::Delivery(*copy).replyTo = runner.replyTo;
            return copy;
        }
        if (state == RunnerSlot::kGone) {
            runner.prepared = new BMessage(runner.message);
            runner.slot = std::make_shared<RunnerSlot>();
            platform::MessageDelivery& delivery =
                platform::MessageAccess::Delivery(*runner.prepared);
            delivery.replyTo = runner.replyTo;
            delivery.runner = runner.slot;
        } else {
            // Home again: what its handler changed in it is undone. Its delivery state stays
            // (its runner, where replies go, the target the looper resolved it to): nothing on
            // the way to the handler and back changes those.
            BMessage& prepared = *runner.prepared;
            if (prepared.what != runner.message.what ||
                !(platform::MessageAccess::Data(prepared).fields ==
                  platform::MessageAccess::Data(runner.message).fields))
                prepared = runner.message;
        }
        runner.slot->state.store(RunnerSlot::kQueued);
        return runner.prepared;
    }

    std::mutex fLock;
    std::map<int32, Runner> fRunners;
    int32 fNextToken = 1;
    // The wall clock's offset from the time line at the last look, and when that was.
    bigtime_t fOffset = 0;
    bigtime_t fOffsetSeen = 0;
    bool fOffsetKnown = false;
};

} // namespace

namespace platform {

int32 RunnerTable::Add(const BMessenger& target, const BMessage& message, bigtime_t interval,
                       int32 count, const BMessenger& replyTo)
{
    return Dispatcher::Instance().Add(target, message, interval, count, replyTo);
}

void RunnerTable::Remove(int32 token)
{
    Dispatcher::Instance().Remove(token);
}

status_t RunnerTable::SetInterval(int32 token, bigtime_t interval)
{
    return Dispatcher::Instance().SetInterval(token, interval);
}

status_t RunnerTable::SetCount(int32 token, int32 count)
{
    return Dispatcher::Instance().SetCount(token, count);
}

status_t RunnerTable::GetInfo(int32 token, bigtime_t* interval, int32* count)
{
    return Dispatcher::Instance().GetInfo(token, interval, count);
}

PLATFORM_HOT bigtime_t RunnerTable::ServeLooper(int32 looperToken, DueDeliveries* due)
{
    return Dispatcher::Instance().ServeLooper(looperToken, due);
}

void RunnerTable::LooperGone(int32 looperToken)
{
    Dispatcher::Instance().LooperGone(looperToken);
}

void RunnerTable::Flush()
{
    Dispatcher::Instance().Flush();
}

int32 RunnerTable::CountActiveRunners()
{
    return Dispatcher::Instance().CountActive();
}

} // namespace platform
