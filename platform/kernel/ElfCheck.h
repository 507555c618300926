// A look at an add-on's file before the dynamic loader maps it: the loader trusts the file's
// headers, and one cut short or damaged makes it read past the file's end (SIGBUS) or worse.
#pragma once

#include <cstddef>
#include <string>

#include <SupportDefs.h>

namespace platform {

// How many bytes of the file's start CheckElfImage wants (the program headers must lie there).
inline constexpr size_t kElfHeadBytes = 64 * 1024;

// Whether `head` (the first bytes of a file of `fileSize` bytes) starts a shared object this
// process can load: an ELF of this machine's class, byte order and architecture, whose program
// headers lie inside the file (and inside `head`), with a dynamic section and every loaded
// segment's bytes inside the file. Otherwise why not, in words, in `problem`.
bool CheckElfImage(const void* head, size_t size, uint64 fileSize, std::string* problem);

} // namespace platform
