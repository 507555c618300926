#include "kernel/UserAction.h"

#include "support/HotPath.h"

namespace {

// The library is loaded with the program, so the mark sits at a fixed offset from the thread
// pointer: reading it costs one load with every posted message.
__attribute__((tls_model("initial-exec"))) thread_local bool tActingForUser = false;

} // namespace

namespace platform {

PLATFORM_HOT bool ActingForUser()
{
    return tActingForUser;
}

PLATFORM_HOT UserActionScope::UserActionScope(bool acting) : fBefore(tActingForUser)
{
    tActingForUser = acting;
}

PLATFORM_HOT UserActionScope::~UserActionScope()
{
    tActingForUser = fBefore;
}

} // namespace platform
