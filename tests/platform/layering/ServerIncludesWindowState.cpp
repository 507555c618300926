// Must not compile: what a window keeps for its views is the interface kit's own.
#include "interface/WindowState.h"
