// Must not compile: outside the two sources granted it, the kernel does not see storage.
#include "storage/BootVolume.h"
