// Must not compile: storage sees no private header of a kit above it.
#include "app/RunnerTable.h"
