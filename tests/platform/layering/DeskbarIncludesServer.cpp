// Must compile: the tray host makes its window through the interface kit and finds it on the
// server's screen.
#include "interface/WindowState.h"
#include "server/Screen.h"
#include <Deskbar.h>
