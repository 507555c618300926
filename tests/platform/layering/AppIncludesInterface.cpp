// Must not compile: app sits below the interface kit; its messages store points and rectangles,
// which come from the graphics kit below it.
#include <View.h>
