// Must not compile: the server notes changes on a descriptor; it does not know who shows them.
#include "present/ScreenChanges.h"
