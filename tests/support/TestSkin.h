// A complete skin in a boot volume's skin folder, for tests of what a skin changes: twelve 10 by
// 16 PNG pictures whose first column is the key colour (magenta) and the rest `colour`.
#pragma once

#include <string>

#include <GraphicsDefs.h>

// `bootRoot` is the boot volume's host folder. False when a picture could not be written.
bool WriteTestSkin(const std::string& bootRoot, rgb_color colour = make_color(20, 100, 200));
