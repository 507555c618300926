// Must compile: app's own headers with the rectangles they need, and the kits below.
#include "storage/BootVolume.h"
#include <Message.h>
