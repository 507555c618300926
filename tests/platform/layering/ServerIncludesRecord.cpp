// Must compile: the server's records, the looper cores it locks windows by, the rasteriser.
#include "app/LooperCore.h"
#include "graphics/Painter.h"
#include "server/WindowRecord.h"
