// Must compile: app's own headers with the points and rectangles they need, and the kits below.
#include "graphics/Painter.h"
#include "storage/BootVolume.h"
#include <Message.h>
