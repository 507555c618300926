// Must not compile: the display server knows windows by their records, never as BWindows.
#include <Window.h>
