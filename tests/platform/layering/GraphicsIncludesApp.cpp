// Must not compile: the rasteriser and the geometry know nothing of messages.
#include <Message.h>
