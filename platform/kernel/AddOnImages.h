// The add-on images loaded with load_add_on(), for lookups across all of them.
#pragma once

#include <vector>

#include <SupportDefs.h>

namespace platform {

// The ids of the loaded images, oldest first.
std::vector<image_id> LoadedAddOns();

} // namespace platform
