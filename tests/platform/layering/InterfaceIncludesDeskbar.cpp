// Must not compile: the interface kit lies below the Deskbar, which makes its tray of windows.
#include "deskbar/DeskbarHost.h"
