// Threads: host pthreads, created detached; a record per spawned thread carries its state and
// exit value for resume_thread() and wait_for_thread().
#include <OS.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "kernel/Threads.h"
#include "kernel/UserAction.h"
#include "support/HotPath.h"

namespace {

enum class ThreadState { kSuspended, kRunning, kExited };

struct ThreadRecord {
    thread_id id = 0;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    thread_func function = NULL;
    void* data = NULL;
    bool forUser = false; // started while acting for the user (kernel/UserAction.h)

    std::mutex lock;
    std::condition_variable changed;
    ThreadState state = ThreadState::kSuspended;
    status_t exitValue = B_OK;
};

// Records of threads that ended but were never waited for are kept for a while, so that a late
// wait_for_thread() still gets the exit value; beyond this many the oldest are forgotten.
constexpr size_t kKeptExitedThreads = 1024;

std::atomic<int32> sNextThreadId{1};
std::atomic<int32> sFailingSpawns{0};

// Never destroyed: threads still running at exit use it.
struct ThreadTable {
    std::mutex lock;
    std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    std::deque<thread_id> exitedUnwaited;
};

ThreadTable& Table()
{
    static ThreadTable* table = new ThreadTable;
    return *table;
}

// Read by every lock and unlock of a BLocker. The library is loaded with the program (the clock's
// image and the presenters' modules only link it), so its thread's own copy sits at a fixed
// offset from the thread pointer instead of being looked up through the dynamic loader.
__attribute__((tls_model("initial-exec"))) thread_local thread_id tCurrentThread = 0;

std::shared_ptr<ThreadRecord> FindRecord(thread_id id)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().threads.find(id);
    return found == Table().threads.end() ? NULL : found->second;
}

void* ThreadMain(void* argument)
{
    std::shared_ptr<ThreadRecord> record(
        std::move(*static_cast<std::shared_ptr<ThreadRecord>*>(argument)));
    delete static_cast<std::shared_ptr<ThreadRecord>*>(argument);
    tCurrentThread = record->id;

    {
        std::unique_lock<std::mutex> lock(record->lock);
        record->changed.wait(lock, [&] { return record->state != ThreadState::kSuspended; });
    }

    const platform::UserActionScope acting(record->forUser);
    status_t exitValue = record->function(record->data);

    {
        std::lock_guard<std::mutex> lock(Table().lock);
        Table().exitedUnwaited.push_back(record->id);
        while (Table().exitedUnwaited.size() > kKeptExitedThreads) {
            Table().threads.erase(Table().exitedUnwaited.front());
            Table().exitedUnwaited.pop_front();
        }
    }
    {
        std::lock_guard<std::mutex> lock(record->lock);
        record->state = ThreadState::kExited;
        record->exitValue = exitValue;
    }
    record->changed.notify_all();
    return NULL;
}

} // namespace

void platform::FailNextSpawns(int32 count)
{
    sFailingSpawns.store(std::max<int32>(count, 0));
}

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
    if (function == NULL)
        return B_BAD_VALUE;
    int32 failing = sFailingSpawns.load();
    while (failing > 0) {
        if (sFailingSpawns.compare_exchange_weak(failing, failing - 1))
            return B_NO_MORE_THREADS;
    }

    auto record = std::make_shared<ThreadRecord>();
    record->id = sNextThreadId.fetch_add(1);
    record->name = name == NULL ? "" : std::string(name).substr(0, B_OS_NAME_LENGTH - 1);
    record->priority = priority;
    record->function = function;
    record->data = data;
    record->forUser = platform::ActingForUser();
    {
        std::lock_guard<std::mutex> lock(Table().lock);
        Table().threads[record->id] = record;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    auto* argument = new std::shared_ptr<ThreadRecord>(record);
    int error = pthread_create(&handle, &attributes, ThreadMain, argument);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete argument;
        std::lock_guard<std::mutex> lock(Table().lock);
        Table().threads.erase(record->id);
        return B_NO_MORE_THREADS;
    }
    // The host allows 15 bytes and a NUL. The thread is still waiting to be resumed, so its
    // handle is valid here.
    std::string hostName = record->name.substr(0, 15);
    pthread_setname_np(handle, hostName.c_str());
    return record->id;
}

status_t resume_thread(thread_id thread)
{
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == NULL)
        return B_BAD_THREAD_ID;
    {
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->state != ThreadState::kSuspended)
            return B_BAD_THREAD_STATE;
        record->state = ThreadState::kRunning;
    }
    record->changed.notify_all();
    return B_OK;
}

status_t platform::WaitForThreadEnd(thread_id thread, bigtime_t timeout)
{
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == NULL)
        return B_BAD_THREAD_ID;
    std::unique_lock<std::mutex> lock(record->lock);
    const bool ended = record->changed.wait_for(lock, std::chrono::microseconds(timeout), [&] {
        return record->state == ThreadState::kExited;
    });
    return ended ? B_OK : B_TIMED_OUT;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
    if (thread == find_thread(NULL))
        return B_DONT_DO_THAT;
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == NULL)
        return B_BAD_THREAD_ID;
    resume_thread(thread);

    status_t value;
    {
        std::unique_lock<std::mutex> lock(record->lock);
        record->changed.wait(lock, [&] { return record->state == ThreadState::kExited; });
        value = record->exitValue;
    }
    {
        std::lock_guard<std::mutex> lock(Table().lock);
        if (Table().threads.erase(thread) == 0)
            return B_BAD_THREAD_ID; // another waiter took it first
        Table().exitedUnwaited.erase(
            std::remove(Table().exitedUnwaited.begin(), Table().exitedUnwaited.end(), thread),
            Table().exitedUnwaited.end());
    }
    if (exitValue != NULL)
        *exitValue = value;
    return B_OK;
}

PLATFORM_HOT thread_id find_thread(const char* name)
{
    if (name == NULL) {
        if (tCurrentThread == 0)
            tCurrentThread = sNextThreadId.fetch_add(1);
        return tCurrentThread;
    }
    std::lock_guard<std::mutex> lock(Table().lock);
    for (const auto& [id, record] : Table().threads) {
        std::lock_guard<std::mutex> recordLock(record->lock);
        if (record->state != ThreadState::kExited && record->name == name)
            return id;
    }
    return B_NAME_NOT_FOUND;
}

status_t get_thread_info(thread_id thread, thread_info* info)
{
    if (info == NULL)
        return B_BAD_VALUE;
    memset(info, 0, sizeof(*info));
    info->thread = thread;
    info->team = getpid();
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record != NULL) {
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->state == ThreadState::kExited)
            return B_BAD_THREAD_ID;
        strncpy(info->name, record->name.c_str(), sizeof(info->name) - 1);
        info->priority = record->priority;
        info->state =
            record->state == ThreadState::kSuspended ? B_THREAD_SUSPENDED : B_THREAD_RUNNING;
        return B_OK;
    }
    if (thread == find_thread(NULL)) {
        // A thread the platform did not spawn: the host knows its name.
        pthread_getname_np(pthread_self(), info->name, sizeof(info->name));
        info->priority = B_NORMAL_PRIORITY;
        info->state = B_THREAD_RUNNING;
        return B_OK;
    }
    return B_BAD_THREAD_ID;
}
