// Sets the host's clock or zone through the platform as the desktop would, for tests that run it
// without the privilege to set the clock itself, against a time service on a bus of their own.
// One line on standard output for each request: its answer and the errno it left; the platform
// says why on standard error.
//
//   host-time-probe set-clock SECONDS user|timer...  one set per word, for the user or a timer
//   host-time-probe set-zone ZONE                    the computer's zone, as the Time preferences
//   host-time-probe status                           what the service says
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <OS.h>

#include "kernel/HostTimeService.h"
#include "kernel/PlatformClock.h"
#include "kernel/UserAction.h"

namespace {

const char* NameOf(platform::TimeServiceAnswer answer)
{
    switch (answer) {
    case platform::TimeServiceAnswer::kDone:
        return "done";
    case platform::TimeServiceAnswer::kNoService:
        return "no-service";
    case platform::TimeServiceAnswer::kNotAuthorised:
        return "not-authorised";
    case platform::TimeServiceAnswer::kKeptByNtp:
        return "kept-by-ntp";
    case platform::TimeServiceAnswer::kFailed:
        break;
    }
    return "failed";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "set-clock" && argc > 3) {
        const unsigned long seconds = strtoul(argv[2], nullptr, 10);
        for (int i = 3; i < argc; i++) {
            const platform::UserActionScope acting(strcmp(argv[i], "user") == 0);
            errno = 0;
            set_real_time_clock(seconds);
            const int error = errno;
            printf("%s errno=%d\n", NameOf(platform::LastHostClockSet().answer), error);
        }
        return 0;
    }
    if (command == "set-zone" && argc == 3) {
        const platform::TimeServiceReply reply = platform::SetHostZoneThroughService(argv[2], true);
        printf("%s %s\n", NameOf(reply.answer), reply.words.c_str());
        return 0;
    }
    if (command == "status" && argc == 2) {
        const platform::HostTimeStatus status = platform::AskHostTimeService();
        printf("answers=%d ntp=%d synchronised=%d zone=%s\n", status.answers, status.ntp,
               status.synchronised, status.zone.c_str());
        return 0;
    }
    fprintf(stderr, "usage: host-time-probe set-clock SECONDS user|timer... | set-zone ZONE | "
                    "status\n");
    return 2;
}
