// Must not compile: the session's zone needs nothing of windows.
#include <Window.h>
