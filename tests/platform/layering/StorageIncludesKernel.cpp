// Must compile: storage lies above support and kernel and may use both.
#include "kernel/PlatformClock.h"
#include "support/ErrorTexts.h"
#include <OS.h>
