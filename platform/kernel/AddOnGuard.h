// Keeps an add-on that took a process down while it was being loaded from doing so at every
// start: a mark in the boot volume names the file while the loader works on it; a mark found
// at the next start puts that file on a list of files never loaded again (until the file
// changes, as a new install does).
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

inline constexpr char kAddOnLoadingMark[] = "/boot/system/settings/add-on_being_loaded";
inline constexpr char kCrashedAddOns[] = "/boot/system/settings/add-ons_that_crashed";

// Whether the file (as fstat saw it) took a process down while it was loaded; says so once
// per path on standard error.
bool AddOnCrashedBefore(const std::string& hostPath, const struct stat& info);
// The mark around one load.
void MarkAddOnLoading(const std::string& hostPath, const struct stat& info);
void MarkAddOnLoaded();

} // namespace platform
