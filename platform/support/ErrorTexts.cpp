/*
 * Turns a status code into its symbolic name and a short phrase. A lookup takes two steps in a
 * fixed order: the constant table of platform codes first, then, for a number just above
 * B_POSIX_ERROR_BASE, the C library's own errno names and descriptions. A number that neither step
 * knows gets no name, and a text that quotes the number. DescribeStatus() joins the results of the
 * other two public functions, which do the lookup separately and so must keep to the same order.
 */
#include "support/ErrorTexts.h"

#include <cstring>

#include <Errors.h>

namespace platform {

namespace {

// One row of the table. The CODE macro makes name from the code's own token with #code, so the two
// cannot drift apart. Both strings are literals, so pointers to them stay valid for the whole run.
struct Known {
    status_t code;
    const char* name;
    const char* text;
};

// clang-format off
#define CODE(code, text) {code, #code, text}
// clang-format on

// Every code of <Errors.h> but the aliases (B_NO_ERROR, B_NOT_INITIALIZED), in its order.
constexpr Known kKnown[] = {
    CODE(B_OK, "No error"),
    CODE(B_ERROR, "General error"),

    CODE(B_NO_MEMORY, "Out of memory"),
    CODE(B_IO_ERROR, "Input/output error"),
    CODE(B_PERMISSION_DENIED, "Permission denied"),
    CODE(B_BAD_INDEX, "Index out of range"),
    CODE(B_BAD_TYPE, "Wrong type"),
    CODE(B_BAD_VALUE, "Invalid argument"),
    CODE(B_MISMATCHED_VALUES, "Values do not match"),
    CODE(B_NAME_NOT_FOUND, "Name not found"),
    CODE(B_NAME_IN_USE, "Name in use"),
    CODE(B_TIMED_OUT, "Timed out"),
    CODE(B_INTERRUPTED, "Interrupted"),
    CODE(B_WOULD_BLOCK, "Would block"),
    CODE(B_CANCELED, "Cancelled"),
    CODE(B_NO_INIT, "Not initialised"),
    CODE(B_BUSY, "Busy"),
    CODE(B_NOT_ALLOWED, "Not allowed"),
    CODE(B_BAD_DATA, "Bad data"),
    CODE(B_DONT_DO_THAT, "Not to be done"),
    CODE(B_UNSUPPORTED, "Not supported"),

    CODE(B_BAD_SEM_ID, "No such semaphore"),
    CODE(B_NO_MORE_SEMS, "No more semaphores"),
    CODE(B_BAD_THREAD_ID, "No such thread"),
    CODE(B_NO_MORE_THREADS, "No more threads"),
    CODE(B_BAD_THREAD_STATE, "The thread is in the wrong state"),
    CODE(B_BAD_TEAM_ID, "No such team"),
    CODE(B_NO_MORE_TEAMS, "No more teams"),
    CODE(B_BAD_IMAGE_ID, "No such image"),
    CODE(B_BAD_ADDRESS, "Bad address"),
    CODE(B_NOT_AN_EXECUTABLE, "Not an executable"),
    CODE(B_MISSING_LIBRARY, "A library is missing"),
    CODE(B_MISSING_SYMBOL, "A symbol is missing"),

    CODE(B_BAD_REPLY, "Bad reply"),
    CODE(B_DUPLICATE_REPLY, "The message was answered already"),
    CODE(B_MESSAGE_TO_SELF, "A looper cannot wait for its own reply"),
    CODE(B_BAD_HANDLER, "No such handler"),
    CODE(B_ALREADY_RUNNING, "Already running"),
    CODE(B_LAUNCH_FAILED, "The launch failed"),
    CODE(B_AMBIGUOUS_APP_LAUNCH, "More than one application could be launched"),
    CODE(B_UNKNOWN_MIME_TYPE, "Unknown type"),
    CODE(B_BAD_SCRIPT_SYNTAX, "Bad script syntax"),
    CODE(B_LAUNCH_FAILED_NO_RESOLVE_LINK, "The application's link leads nowhere"),
    CODE(B_LAUNCH_FAILED_EXECUTABLE, "The application is no executable"),
    CODE(B_LAUNCH_FAILED_APP_NOT_FOUND, "Application not found"),
    CODE(B_LAUNCH_FAILED_APP_IN_TRASH, "The application is in the trash"),
    CODE(B_LAUNCH_FAILED_NO_PREFERRED_APP, "No preferred application"),
    CODE(B_LAUNCH_FAILED_FILES_APP_NOT_FOUND, "The file's application was not found"),
    CODE(B_BAD_MIME_SNIFFER_RULE, "Bad type recognition rule"),
    CODE(B_NOT_A_MESSAGE, "Not a message"),
    CODE(B_SHUTDOWN_CANCELLED, "The shutdown was cancelled"),
    CODE(B_SHUTTING_DOWN, "Shutting down"),

    CODE(B_FILE_ERROR, "Bad file descriptor"),
    CODE(B_FILE_NOT_FOUND_UNUSED, "File not found"),
    CODE(B_FILE_EXISTS, "File exists"),
    CODE(B_ENTRY_NOT_FOUND, "No such file or folder"),
    CODE(B_NAME_TOO_LONG, "Name too long"),
    CODE(B_NOT_A_DIRECTORY, "Not a folder"),
    CODE(B_DIRECTORY_NOT_EMPTY, "Folder not empty"),
    CODE(B_DEVICE_FULL, "No space left on the device"),
    CODE(B_READ_ONLY_DEVICE, "Read-only device"),
    CODE(B_IS_A_DIRECTORY, "Is a folder"),
    CODE(B_NO_MORE_FDS, "Too many open files"),
    CODE(B_CROSS_DEVICE_LINK, "Cross-device link"),
    CODE(B_LINK_LIMIT, "Too many links"),
    CODE(B_BUSTED_PIPE, "Broken pipe"),
    CODE(B_UNSUPPORTED_OPERATION, "Operation not supported"),
    CODE(B_PARTITION_TOO_SMALL, "Partition too small"),
};

#undef CODE

// Scans from the top, so the first row would win if two codes had the same value. B_OK is a row
// too: success is found here and does not get as far as HostError(), where 0 means none.
const Known* Find(status_t status)
{
    for (const Known& known : kKnown)
        if (known.code == status)
            return &known;
    return NULL;
}

// The host's error number behind a code in the POSIX range (see StatusFromErrno); 0 for none.
int HostError(status_t status)
{
    // Both bounds are exclusive. The base itself would give 0, which the callers read as no host
    // error.
    if (status <= B_POSIX_ERROR_BASE || status >= B_POSIX_ERROR_BASE + 0x1000)
        return 0;
    // The check above leaves a difference from 1 to 4095: B_POSIX_ERROR_BASE + ECONNREFUSED gives
    // ECONNREFUSED again.
    const int error = status - B_POSIX_ERROR_BASE;
    // glibc returns NULL for a number without an errno name, so gaps in the range count as
    // unknown.
    return strerrorname_np(error) != NULL ? error : 0;
}

} // namespace

const char* StatusName(status_t status)
{
    if (const Known* known = Find(status))
        return known->name;
    // The number is also the condition: 0 skips the branch and falls through to NULL.
    if (const int error = HostError(status))
        return strerrorname_np(error);
    return NULL;
}

std::string StatusText(status_t status)
{
    if (const Known* known = Find(status))
        return known->text;
    // HostError() has already turned away numbers glibc does not know, so the string is not built
    // from a NULL description.
    if (const int error = HostError(status))
        return strerrordesc_np(error);
    return "unknown status " + std::to_string(status);
}

std::string DescribeStatus(status_t status)
{
    const char* name = StatusName(status);
    // Without a name the text stands alone, with no empty parentheses after it.
    return name != NULL ? StatusText(status) + " (" + name + ")" : StatusText(status);
}

} // namespace platform
