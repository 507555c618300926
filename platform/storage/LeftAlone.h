// What a session must not save over, and the lines that say why a file was not read or saved.
//
// A file that is there but that this process could not read (no regular file, not readable by
// its user, a link that leads out of the boot volume) may still hold what its user chose: the
// storage kit says so once, on standard error, and refuses for the rest of the process to rename
// anything over it, so that defaults taken in its place never replace it. A save that fails (a
// temporary that cannot be made or written, a rename refused) is said with the file and the
// reason. Lines start with the program's name.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace platform {

// Notes that the file at a normalised boot path could not be read for `status` and says so,
// once per path. Statuses of a file that is simply missing are ignored.
void NoteUnreadable(const std::string& bootPath, status_t status);
// Whether the file at a normalised boot path is left alone for the rest of the process.
bool IsLeftAlone(const std::string& bootPath);
// Says that saving the file at a boot path failed and why. A temporary's name (IsTemporaryName)
// is said as the file it was to replace.
void SaySaveFailed(const std::string& bootPath, status_t status);
// The same for the file open at a descriptor (a write to it failed).
void SaySaveFailedAt(int fd, status_t status);

} // namespace platform
