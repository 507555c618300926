// Must not compile: app sees no private header of the server.
#include "server/Screen.h"
