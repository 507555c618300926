// Must compile: app's own headers with the rectangles they need, and the kits below.
#include <Message.h>
#include "storage/BootVolume.h"
