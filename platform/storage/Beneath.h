// Opening and making entries below a folder so that the kernel itself keeps every step of the
// path inside it: no link, "..", or entry swapped in meanwhile can lead the open elsewhere.
//
// Paths are relative to the folder given as a descriptor ("" or "." is the folder itself).
// openat2() resolves them with RESOLVE_BENEATH and without magic links (/proc/self/fd/...); a
// kernel without openat2 gets a walk from folder to folder, each opened without following a
// link, so a link anywhere on the way is refused there instead of followed.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// A descriptor of the entry at `relative` below `folder`, opened with `flags` (O_CLOEXEC is
// added) and `mode`, or -errno. EXDEV or ELOOP for a way that would leave the folder.
int OpenBeneath(int folder, const std::string& relative, int flags, mode_t mode = 0);
// The same without openat2, component by component with O_NOFOLLOW (a link on the way gives
// ELOOP); what OpenBeneath falls back to.
int OpenBeneathByWalking(int folder, const std::string& relative, int flags, mode_t mode = 0);

// Makes the folders of `relative` below `folder` that are missing (with `mode`) and returns a
// descriptor of the last one, opened for reading (so that fchmod and fstat work), or -errno:
// ENOTDIR where something other than a folder is in the way, ELOOP for a link on the way.
int MakeFoldersBeneath(int folder, const std::string& relative, mode_t mode = 0755);

} // namespace platform
