// Writing a settings file whole or not at all.
#pragma once

#include <cstddef>

// Replaces the file `name` in the user settings folder with the `size` bytes at `data`. The new
// content goes to a temporary file in the same folder first and replaces the old file only once
// it is completely written, so a full disk or a write error never leaves a truncated file
// behind. Returns whether the file now holds the new content; callers may ignore it.
bool WriteSettingsFile(const char* name, const void* data, size_t size);
