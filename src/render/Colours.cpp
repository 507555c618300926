// The clock's colours computed when the image is loaded (constants of RenderDefs.h, no class).
#include "render/RenderDefs.h"

#include <InterfaceDefs.h>

const rgb_color DBBackground = tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_1_TINT);
