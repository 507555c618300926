// Must not compile: the translation kit lies below the Deskbar.
#include <Deskbar.h>
