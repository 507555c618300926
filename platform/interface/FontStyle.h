// What the font engine draws of a BFont.
#pragma once

#include <Font.h>

#include "graphics/FontEngine.h"

namespace platform {

inline GlyphStyle GlyphStyleOf(const BFont& font)
{
    return GlyphStyle{font.Size(), font.Face() == B_BOLD_FACE};
}

} // namespace platform
