// The platform's access to a looper's lock without the checks of BLooper::Lock().
#pragma once

#include <Locker.h>

class BLooper;

namespace platform {

struct LooperAccess {
    static BLocker& LockOf(BLooper* looper);
};

} // namespace platform
