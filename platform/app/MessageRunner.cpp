/*
 * Sets up, changes and ends a timed series of message deliveries, leaving the timing itself to a
 * runner table. The four constructors all go through Start, which either refuses its arguments or
 * gets a token from the table; that token stands for the series in each later call. The status
 * Start leaves decides whether the setters and GetInfo reach the table, and the destructor takes
 * the series out again.
 */
#include <MessageRunner.h>

#include <Message.h>

#include "app/RunnerTable.h"

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count)
    : fToken(0), fStatus(B_NO_INIT)
{
    Start(target, message, interval, count, BMessenger());
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count)
    : fToken(0), fStatus(B_NO_INIT)
{
    Start(target, &message, interval, count, BMessenger());
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count, BMessenger replyTo)
    : fToken(0), fStatus(B_NO_INIT)
{
    Start(target, message, interval, count, replyTo);
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count, BMessenger replyTo)
    : fToken(0), fStatus(B_NO_INIT)
{
    Start(target, &message, interval, count, replyTo);
}

BMessageRunner::~BMessageRunner()
{
    // The token is still 0 when Start refused its arguments, so there is nothing to remove then.
    if (fToken > 0)
        platform::RunnerTable::Remove(fToken);
}

void BMessageRunner::Start(BMessenger target, const BMessage* message, bigtime_t interval,
                           int32 count, BMessenger replyTo)
{
    // A negative count passes and reaches the table unchanged; only 0 is refused.
    if (!target.IsValid() || message == NULL || interval <= 0 || count == 0) {
        fStatus = B_BAD_VALUE;
        return;
    }
    fToken = platform::RunnerTable::Add(target, *message, interval, count, replyTo);
    fStatus = B_OK;
}

status_t BMessageRunner::SetInterval(bigtime_t interval)
{
    if (fStatus != B_OK)
        return fStatus;
    return platform::RunnerTable::SetInterval(fToken, interval);
}

status_t BMessageRunner::SetCount(int32 count)
{
    if (fStatus != B_OK)
        return fStatus;
    return platform::RunnerTable::SetCount(fToken, count);
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
    // Start leaves either B_OK or B_BAD_VALUE, so this fixed code equals what the setters return
    // here.
    if (fStatus != B_OK)
        return B_BAD_VALUE;
    return platform::RunnerTable::GetInfo(fToken, interval, count);
}
