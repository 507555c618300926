// Must not compile: app sees the interface kit's points and rectangles, which its messages
// store, and nothing else of it.
#include <View.h>
