// Names and texts of status codes, for messages to people: every code of <Errors.h> and every
// host error kept in the POSIX range has both, so that no message shows a bare number.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace platform {

// The code's name as the headers spell it ("B_PERMISSION_DENIED", or "ECONNREFUSED" for a host
// error in the POSIX range); NULL for a number that is no status code.
const char* StatusName(status_t status);

// What the code means, as a short phrase ("Permission denied"); for a number that is no status
// code, "unknown status" and the number.
std::string StatusText(status_t status);

// The text and the name together, as a message shows them: "Permission denied
// (B_PERMISSION_DENIED)".
std::string DescribeStatus(status_t status);

} // namespace platform
