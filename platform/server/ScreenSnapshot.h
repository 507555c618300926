// Pictures of the screen as the user sees it (every window composited with its decorator), for
// the desktop's snapshots and the control socket's.
#pragma once

#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

namespace platform {

// `area` of the screen (cut to it) as a PNG, each pixel `scale` (1 to 16) times, into memory or
// at a host path. B_BAD_VALUE for an area off the screen or a scale out of range, B_IO_ERROR when
// the file cannot be written.
status_t EncodeScreenArea(BRect area, int32 scale, std::vector<uint8>* png);
status_t WriteScreenArea(BRect area, int32 scale, const char* hostPath);

} // namespace platform
