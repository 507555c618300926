// The boot volume: every path under "/boot/" maps into one root folder on the host.
//
// The root is chosen at run time with SetBootVolumeRoot(); until then it is $LUMITICK_BOOT when
// set, else $XDG_DATA_HOME/lumitick/boot, else ~/.local/share/lumitick/boot. Taking a root
// creates its standard folders: home, home/config, home/config/settings, home/config/add-ons and
// system.
//
// Boot paths are normalised lexically ("." and ".." resolved, a ".." above "/boot" stays at
// "/boot"). Symbolic links inside the volume are followed only while they stay inside it; one
// that leads out is refused. Paths that are not under "/boot" are not on the volume at all.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include <SupportDefs.h>

namespace platform {

// B_OK, or the error of creating the folders; `problem` then says which folder and why (one
// whose way holds a link that leads out of the volume is refused, B_NOT_ALLOWED).
status_t SetBootVolumeRoot(const char* hostFolder, std::string* problem = NULL);
// The host folder of "/boot".
std::string BootVolumeRoot();
// The root folder opened O_PATH, for calls relative to it (-1 when it is unusable).
int BootVolumeFd();

// Lexical normal form of any absolute path: repeated slashes and "." dropped, ".." resolved (at
// "/" it stays at "/", and below a leading "/boot" it stays at "/boot"). No trailing slash.
std::string NormalizeAbsolutePath(const std::string& path);

// Lexical normal form of an absolute boot path. B_BAD_VALUE for NULL or a relative path,
// B_ENTRY_NOT_FOUND for a path outside "/boot".
status_t NormalizeBootPath(const char* path, std::string* normalized);

// The host path of a boot path, with links inside the volume resolved. Missing trailing
// components are fine (the file may be about to be created). With followLastLink false a link in
// the last place is kept as it is (to rename or remove the link itself). B_NOT_ALLOWED for a link
// that leads out of the volume, B_LINK_LIMIT for too many links, B_ENTRY_NOT_FOUND for a path
// outside /boot.
status_t HostPathFor(const char* bootPath, std::string* hostPath, bool followLastLink = true);
// The same as a path relative to the root ("" for the root itself), for calls relative to
// BootVolumeFd().
status_t ResolveBootPath(const char* bootPath, std::string* relative, bool followLastLink = true);

// Opens what a boot path leads to with `flags` (open(2)'s), the way resolved as HostPathFor
// does and then reached from the root by the kernel, which keeps it inside the volume and never
// follows a last link. The descriptor, or -1 with the reason in `status` (B_NOT_ALLOWED for a
// way that would lead out).
int OpenBootEntry(const char* bootPath, int flags, mode_t mode, status_t* status,
                  bool followLastLink = true);
// The folder that holds the entry at a boot path, opened O_PATH from the root by the kernel (as
// OpenBootEntry does), and the entry's name in it, for renameat and unlinkat. B_BAD_VALUE for
// the root itself.
status_t OpenBootParent(const char* bootPath, bool followLastLink, int* folderFd,
                        std::string* leaf);
// Makes the folder at a boot path and those above it that are missing, inside the volume only;
// `folderFd`, when given, gets a descriptor of it opened for reading.
status_t MakeBootFolder(const char* bootPath, mode_t mode = 0755, int* folderFd = NULL);

// What the names of temporaries beside a file being replaced start with after the file's name;
// six random letters or digits follow.
inline constexpr char kTemporaryInfix[] = ".new-";
// Creates "<name>.new-XXXXXX" (random) in the folder exclusively, without following a link,
// mode 0600; the descriptor, or -errno. The name goes to `temporary`.
int CreateTemporaryAt(int folder, const std::string& name, std::string* temporary);
// Whether a file name is one of those temporaries (or of the older "<name>.new-T-N" form).
bool IsTemporaryName(const std::string& name);
// Removes the temporaries in a folder of the volume that were last changed before `before`
// (seconds since 1970): what saves of an earlier session left when they were cut short. The
// number removed.
int RemoveStaleTemporaries(const char* bootFolder, time_t before);

// Replaces the file at a boot path with `size` bytes, creating its folders: written to a
// temporary of a fresh name beside it ("<name>.new-" and six random characters, created
// exclusively, so that nothing left there by an earlier run is opened or followed), flushed to
// the disk and renamed over it, so that a reader (or a crash) sees the old file or the new one,
// never half of either. On failure the old file stays and the temporary is removed; the status
// is that of the step that failed (B_DEVICE_FULL, B_PERMISSION_DENIED ...). The new file gets
// `mode`.
status_t ReplaceBootFile(const char* bootPath, const void* data, size_t size, mode_t mode = 0644);

// What ReadBootFile found.
struct BootFileContent {
    std::string bytes;     // the file's first bytes, at most the limit asked for
    uint64 size = 0;       // the file's whole size; more than bytes.size() when it was cut
    const char* kind = ""; // for something refused as no regular file: "folder", "FIFO" ...
};

// Reads a regular file of the boot volume, or its first `limit` bytes. What is not a regular
// file is never opened, so that a FIFO or a device there cannot block the reader: B_IS_A_DIRECTORY
// for a folder and B_BAD_TYPE for the rest, with `kind` saying what it is. B_ENTRY_NOT_FOUND
// when nothing is there, B_NOT_ALLOWED for a link out of the volume, B_PERMISSION_DENIED for a
// file this user may not read.
status_t ReadBootFile(const char* bootPath, size_t limit, BootFileContent* content);

} // namespace platform
