// A scripted org.freedesktop.timedate1 for the tests: it answers the properties the script gives
// and notes every SetTime and SetTimezone in a log, one line each, setting nothing. It takes the
// bus that DBUS_SYSTEM_BUS_ADDRESS names (a private one of the test's) and says "ready" on
// standard output once it owns the name.
//
//   scripted-timedate --log FILE [--ntp] [--synchronised] [--refuse ERROR-NAME]
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <systemd/sd-bus.h>

namespace {

// The booleans the properties read, by offset.
struct Flags {
    // Both fields are int because sd-bus reads a "b" property without a getter as an int at the
    // given offset; a C++ bool here would be misread.
    int ntp;
    int synchronised;
};

Flags gFlags = {0, 0};

struct Script {
    // Points into argv, which outlives the loop, so no copy is needed.
    const char* log = nullptr;
    const char* refuse = nullptr; // an error name every set is answered with
    std::string zone = "Etc/UTC";
};

Script gScript;
volatile sig_atomic_t gStop = 0;

// Opens and closes the file for each line, so the line is written out before the caller gets its
// reply and a test can read the log as soon as the probe returns. If the file can't be opened the
// line is dropped and the call is answered all the same.
void Note(const std::string& line)
{
    FILE* log = fopen(gScript.log, "a");
    if (log == nullptr)
        return;
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
}

// On a refusal sd_bus_error_set fills `error` and returns a negative errno, which the handler
// passes on so that sd-bus sends the error reply. Otherwise the reply is empty. Both setters call
// this after Note(), so refused sets are logged too.
int Answer(sd_bus_message* call, sd_bus_error* error)
{
    if (gScript.refuse != nullptr)
        return sd_bus_error_set(error, gScript.refuse, "refused by the script");
    return sd_bus_reply_method_return(call, "");
}

int SetTime(sd_bus_message* call, void*, sd_bus_error* error)
{
    int64_t usec = 0;
    int relative = 0;
    int interactive = 0;
    // "x" fills an int64_t and each "b" a full int, so the variables must keep these types. A
    // message that can't be read is answered with an error and leaves no line in the log.
    const int result = sd_bus_message_read(call, "xbb", &usec, &relative, &interactive);
    if (result < 0)
        return result;
    Note("SetTime " + std::to_string(usec) + " relative=" + std::to_string(relative) +
         " interactive=" + std::to_string(interactive) + " allow-interactive=" +
         std::to_string(sd_bus_message_get_allow_interactive_authorization(call)));
    return Answer(call, error);
}

int SetTimezone(sd_bus_message* call, void*, sd_bus_error* error)
{
    // Will point into the message, which owns the text; gScript.zone takes a copy because it must
    // outlast the call.
    const char* zone = nullptr;
    int interactive = 0;
    const int result = sd_bus_message_read(call, "sb", &zone, &interactive);
    if (result < 0)
        return result;
    Note(std::string("SetTimezone ") + zone + " interactive=" + std::to_string(interactive) +
         " allow-interactive=" +
         std::to_string(sd_bus_message_get_allow_interactive_authorization(call)));
    if (gScript.refuse == nullptr)
        gScript.zone = zone;
    return Answer(call, error);
}

// A getter is needed because the zone is a std::string, and sd-bus on its own can read a string
// property only through a char pointer.
int Zone(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
         sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", gScript.zone.c_str());
}

// The two NTP properties share one field, so "--ntp" turns both on. The methods are marked
// unprivileged because sd-bus otherwise turns away callers without privileges itself, and refusals
// here should come from the script.
const sd_bus_vtable kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NTP", "b", nullptr, offsetof(Flags, ntp), 0),
    SD_BUS_PROPERTY("CanNTP", "b", nullptr, offsetof(Flags, ntp), 0),
    SD_BUS_PROPERTY("NTPSynchronized", "b", nullptr, offsetof(Flags, synchronised), 0),
    SD_BUS_PROPERTY("Timezone", "s", Zone, 0, 0),
    SD_BUS_METHOD("SetTime", "xbb", "", SetTime, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetTimezone", "sb", "", SetTimezone, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        // An option that lacks its value, such as a final "--log", fails this test and ends as an
        // unknown argument with status 2.
        if (word == "--log" && i + 1 < argc)
            gScript.log = argv[++i];
        else if (word == "--ntp")
            gFlags.ntp = 1;
        else if (word == "--synchronised")
            gFlags.synchronised = 1;
        else if (word == "--refuse" && i + 1 < argc)
            gScript.refuse = argv[++i];
        else {
            fprintf(stderr, "scripted-timedate: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (gScript.log == nullptr) {
        fprintf(stderr, "scripted-timedate: --log FILE is needed\n");
        return 2;
    }
    signal(SIGTERM, [](int) { gStop = 1; });

    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result >= 0)
        result = sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/timedate1",
                                          "org.freedesktop.timedate1", kTable, &gFlags);
    // The name is requested after the object is in place, so whoever sees the name can already
    // call the methods. With flags 0 a name that is already owned is an error, and the program
    // ends with 1.
    if (result >= 0)
        result = sd_bus_request_name(bus, "org.freedesktop.timedate1", 0);
    if (result < 0) {
        fprintf(stderr, "scripted-timedate: %s\n", strerror(-result));
        return 1;
    }
    printf("ready\n");
    // Standard output is fully buffered on a pipe; without the flush the test would wait for
    // "ready" in vain.
    fflush(stdout);
    while (!gStop) {
        // A positive result means that something was handled and more may be queued, so the loop
        // goes round without waiting.
        result = sd_bus_process(bus, nullptr);
        if (result < 0)
            break;
        // SIGTERM interrupts the wait. One that lands between the check of gStop and the wait is
        // noticed after 100000 microseconds, a tenth of a second, at the latest.
        if (result == 0)
            sd_bus_wait(bus, 100000);
    }
    sd_bus_slot_unref(slot);
    // Sends replies still queued before the connection closes.
    sd_bus_flush_close_unref(bus);
    return 0;
}
