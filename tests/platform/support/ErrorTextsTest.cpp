// Status codes in messages: each one the platform returns has a name and a text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <Errors.h>

#include "support/ErrorTexts.h"

namespace {

using platform::DescribeStatus;
using platform::StatusName;
using platform::StatusText;

struct Code {
    status_t code;
    const char* name;
};

// clang-format off
#define CODE(code) {code, #code}
// clang-format on

// Every code of <Errors.h>, written out here so that one added there without a name shows.
const Code kCodes[] = {
    CODE(B_OK),
    CODE(B_ERROR),
    CODE(B_NO_MEMORY),
    CODE(B_IO_ERROR),
    CODE(B_PERMISSION_DENIED),
    CODE(B_BAD_INDEX),
    CODE(B_BAD_TYPE),
    CODE(B_BAD_VALUE),
    CODE(B_MISMATCHED_VALUES),
    CODE(B_NAME_NOT_FOUND),
    CODE(B_NAME_IN_USE),
    CODE(B_TIMED_OUT),
    CODE(B_INTERRUPTED),
    CODE(B_WOULD_BLOCK),
    CODE(B_CANCELED),
    CODE(B_NO_INIT),
    CODE(B_BUSY),
    CODE(B_NOT_ALLOWED),
    CODE(B_BAD_DATA),
    CODE(B_DONT_DO_THAT),
    CODE(B_UNSUPPORTED),
    CODE(B_BAD_SEM_ID),
    CODE(B_NO_MORE_SEMS),
    CODE(B_BAD_THREAD_ID),
    CODE(B_NO_MORE_THREADS),
    CODE(B_BAD_THREAD_STATE),
    CODE(B_BAD_TEAM_ID),
    CODE(B_NO_MORE_TEAMS),
    CODE(B_BAD_IMAGE_ID),
    CODE(B_BAD_ADDRESS),
    CODE(B_NOT_AN_EXECUTABLE),
    CODE(B_MISSING_LIBRARY),
    CODE(B_MISSING_SYMBOL),
    CODE(B_BAD_REPLY),
    CODE(B_DUPLICATE_REPLY),
    CODE(B_MESSAGE_TO_SELF),
    CODE(B_BAD_HANDLER),
    CODE(B_ALREADY_RUNNING),
    CODE(B_LAUNCH_FAILED),
    CODE(B_AMBIGUOUS_APP_LAUNCH),
    CODE(B_UNKNOWN_MIME_TYPE),
    CODE(B_BAD_SCRIPT_SYNTAX),
    CODE(B_LAUNCH_FAILED_NO_RESOLVE_LINK),
    CODE(B_LAUNCH_FAILED_EXECUTABLE),
    CODE(B_LAUNCH_FAILED_APP_NOT_FOUND),
    CODE(B_LAUNCH_FAILED_APP_IN_TRASH),
    CODE(B_LAUNCH_FAILED_NO_PREFERRED_APP),
    CODE(B_LAUNCH_FAILED_FILES_APP_NOT_FOUND),
    CODE(B_BAD_MIME_SNIFFER_RULE),
    CODE(B_NOT_A_MESSAGE),
    CODE(B_SHUTDOWN_CANCELLED),
    CODE(B_SHUTTING_DOWN),
    CODE(B_FILE_ERROR),
    CODE(B_FILE_NOT_FOUND_UNUSED),
    CODE(B_FILE_EXISTS),
    CODE(B_ENTRY_NOT_FOUND),
    CODE(B_NAME_TOO_LONG),
    CODE(B_NOT_A_DIRECTORY),
    CODE(B_DIRECTORY_NOT_EMPTY),
    CODE(B_DEVICE_FULL),
    CODE(B_READ_ONLY_DEVICE),
    CODE(B_IS_A_DIRECTORY),
    CODE(B_NO_MORE_FDS),
    CODE(B_CROSS_DEVICE_LINK),
    CODE(B_LINK_LIMIT),
    CODE(B_BUSTED_PIPE),
    CODE(B_UNSUPPORTED_OPERATION),
    CODE(B_PARTITION_TOO_SMALL),
};

#undef CODE

// What the host's strerror or our fallback says of a number it does not know.
bool LooksLikeANumber(const std::string& text)
{
    return text.empty() || text.find("Unknown error") != std::string::npos ||
           text.rfind("unknown status", 0) == 0;
}

TEST(ErrorTexts, EveryCodeOfTheHeaderHasItsNameAndAText)
{
    std::set<std::string> texts;
    for (const auto& c : kCodes) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(StatusName(c.code), nullptr);
        EXPECT_STREQ(StatusName(c.code), c.name);
        const std::string text = StatusText(c.code);
        EXPECT_FALSE(LooksLikeANumber(text)) << text;
        EXPECT_TRUE(texts.insert(text).second) << "two codes read the same: " << text;
        EXPECT_EQ(DescribeStatus(c.code), text + " (" + c.name + ")");
    }
}

TEST(ErrorTexts, EveryHostErrorHasTheCodeItMapsTo)
{
    // Host errors either map to a code of the header or keep their own number in the POSIX
    // range; both kinds are named, and the second reads as the host says.
    for (int error = 1; error < 134; error++) {
        if (strerrorname_np(error) == nullptr)
            continue; // no such host error
        SCOPED_TRACE(strerrorname_np(error));
        const status_t status = platform::StatusFromErrno(error);
        ASSERT_NE(StatusName(status), nullptr);
        EXPECT_FALSE(LooksLikeANumber(StatusText(status))) << StatusText(status);
        if (status == B_POSIX_ERROR_BASE + error) {
            EXPECT_STREQ(StatusName(status), strerrorname_np(error));
            EXPECT_EQ(StatusText(status), strerrordesc_np(error));
        }
    }
    EXPECT_EQ(DescribeStatus(platform::StatusFromErrno(ECONNREFUSED)),
              "Connection refused (ECONNREFUSED)");
}

TEST(ErrorTexts, ANumberThatIsNoCodeSaysSo)
{
    for (status_t status : {-12345, 7, B_POSIX_ERROR_BASE + 0x0fff, B_GENERAL_ERROR_BASE + 0x400}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(StatusName(status), nullptr);
        EXPECT_EQ(StatusText(status), "unknown status " + std::to_string(status));
        EXPECT_EQ(DescribeStatus(status), StatusText(status));
    }
}

} // namespace
