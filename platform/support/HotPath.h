// Functions that run on every tick of a running desktop, or with every frame it shows.
//
// A tick comes every 50 ms, and in between the processor runs other programs: a tick finds its
// code out of the caches and each page of it out of the TLB, and on a virtual machine a page walk
// costs as much as a hundred instructions. The compiler puts the functions marked PLATFORM_HOT
// into a section of their own that the linker keeps together, so that the code of a tick lies on
// a few pages instead of dozens spread over the library. Which functions those are comes from
// callgrind over a running desktop (bench/README.md says how); a function marked that no longer
// runs that often costs nothing but its place.
#pragma once

#define PLATFORM_HOT __attribute__((hot))
