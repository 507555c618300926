// Must not compile: support lies below app, so app's headers are out of its reach.
#include <Looper.h>
