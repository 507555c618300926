// The time service's client: sd-bus, resolved from libsystemd.so.0 at the first request.
// The few calls needed are taken by the types of its own header, so that a changed signature
// fails the build rather than the call.
#include "kernel/HostTimeService.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include <systemd/sd-bus.h>

namespace platform {

namespace {

constexpr char kService[] = "org.freedesktop.timedate1";
constexpr char kPath[] = "/org/freedesktop/timedate1";
constexpr char kInterface[] = "org.freedesktop.timedate1";

// A request decided by the policy alone is answered within this; one that may wait for the user
// to type a password, within this. The agents give up sooner of their own accord.
constexpr uint64_t kPlainTimeout = 25ULL * 1000000;        // microseconds
constexpr uint64_t kInteractiveTimeout = 300ULL * 1000000; // microseconds

struct SdBus {
    decltype(&sd_bus_open_system) openSystem = NULL;
    decltype(&sd_bus_flush_close_unref) close = NULL;
    decltype(&sd_bus_message_new_method_call) newMethodCall = NULL;
    decltype(&sd_bus_message_append) append = NULL;
    decltype(&sd_bus_message_set_allow_interactive_authorization) allowInteractive = NULL;
    decltype(&sd_bus_call) call = NULL;
    decltype(&sd_bus_message_unref) unrefMessage = NULL;
    decltype(&sd_bus_get_property_trivial) getTrivial = NULL;
    decltype(&sd_bus_get_property_string) getString = NULL;
    decltype(&sd_bus_error_free) freeError = NULL;
    decltype(&sd_bus_error_has_name) errorIs = NULL;
    bool loaded = false;
};

template <typename Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != NULL;
}

// Loaded once and kept: the library stays for the process's life.
const SdBus& Bus()
{
    static SdBus bus;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == NULL)
            return;
        bus.loaded = Resolve(library, "sd_bus_open_system", bus.openSystem) &&
                     Resolve(library, "sd_bus_flush_close_unref", bus.close) &&
                     Resolve(library, "sd_bus_message_new_method_call", bus.newMethodCall) &&
                     Resolve(library, "sd_bus_message_append", bus.append) &&
                     Resolve(library, "sd_bus_message_set_allow_interactive_authorization",
                             bus.allowInteractive) &&
                     Resolve(library, "sd_bus_call", bus.call) &&
                     Resolve(library, "sd_bus_message_unref", bus.unrefMessage) &&
                     Resolve(library, "sd_bus_get_property_trivial", bus.getTrivial) &&
                     Resolve(library, "sd_bus_get_property_string", bus.getString) &&
                     Resolve(library, "sd_bus_error_free", bus.freeError) &&
                     Resolve(library, "sd_bus_error_has_name", bus.errorIs);
    });
    return bus;
}

// One connection to the system bus, closed with the object.
class Connection {
public:
    Connection()
    {
        if (!Bus().loaded) {
            fProblem = "libsystemd.so.0 is not installed";
            return;
        }
        const int result = Bus().openSystem(&fBus);
        if (result < 0) {
            fBus = NULL;
            fProblem = std::string("no system bus (") + strerror(-result) + ")";
        }
    }
    ~Connection()
    {
        if (fBus != NULL)
            Bus().close(fBus);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sd_bus* Get() const { return fBus; }
    const std::string& Problem() const { return fProblem; }

private:
    sd_bus* fBus = NULL;
    std::string fProblem;
};

// An error of a call, freed with the object.
struct CallError {
    sd_bus_error error = {NULL, NULL, 0}; // SD_BUS_ERROR_NULL, a compound literal of C
    ~CallError() { Bus().freeError(&error); }
    bool Is(const char* name) const { return Bus().errorIs(&error, name) > 0; }
    std::string Text(int result) const
    {
        if (error.message != NULL && error.message[0] != '\0')
            return error.message;
        if (error.name != NULL)
            return error.name;
        return strerror(-result);
    }
};

bool NoSuchService(const CallError& error)
{
    return error.Is("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error.Is("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error.Is("org.freedesktop.DBus.Error.NoReply") ||
           error.Is("org.freedesktop.DBus.Error.Disconnected");
}

// A boolean property; false when the service cannot say (timedated works NTP out from the
// system's service manager, which may not answer).
bool BooleanProperty(sd_bus* bus, const char* name, bool* answered = NULL)
{
    CallError error;
    int value = 0;
    const int result =
        Bus().getTrivial(bus, kService, kPath, kInterface, name, &error.error, 'b', &value);
    if (answered != NULL)
        *answered = result >= 0 || !NoSuchService(error);
    return result >= 0 && value != 0;
}

HostTimeStatus Status(sd_bus* bus)
{
    HostTimeStatus status;
    status.synchronised = BooleanProperty(bus, "NTPSynchronized", &status.answers);
    if (!status.answers)
        return status;
    status.ntp = BooleanProperty(bus, "NTP");
    char* zone = NULL;
    CallError error;
    if (Bus().getString(bus, kService, kPath, kInterface, "Timezone", &error.error, &zone) >= 0) {
        status.zone = zone;
        free(zone);
    }
    return status;
}

TimeServiceReply Reply(TimeServiceAnswer answer, const std::string& words)
{
    TimeServiceReply reply;
    reply.answer = answer;
    reply.words = words;
    return reply;
}

TimeServiceReply NoService(const std::string& why)
{
    return Reply(TimeServiceAnswer::kNoService,
                 "no time service answers on the system bus (" + why + ")");
}

// Calls `method` with arguments of `signature`, the interactive flag of the message and the
// method's own last argument both `interactive`.
template <typename... Arguments>
TimeServiceReply Call(sd_bus* bus, const char* method, bool interactive, const char* signature,
                      Arguments... arguments)
{
    sd_bus_message* request = NULL;
    int result = Bus().newMethodCall(bus, &request, kService, kPath, kInterface, method);
    if (result >= 0)
        result = Bus().append(request, signature, arguments..., static_cast<int>(interactive));
    if (result >= 0)
        result = Bus().allowInteractive(request, interactive);
    if (result < 0) {
        Bus().unrefMessage(request);
        return Reply(TimeServiceAnswer::kFailed,
                     std::string("the request could not be made (") + strerror(-result) + ")");
    }
    CallError error;
    sd_bus_message* answer = NULL;
    result = Bus().call(bus, request, interactive ? kInteractiveTimeout : kPlainTimeout,
                        &error.error, &answer);
    Bus().unrefMessage(request);
    Bus().unrefMessage(answer);
    if (result >= 0)
        return Reply(TimeServiceAnswer::kDone, "");
    const std::string text = error.Text(result);
    // timedated answers a refusal of the policy with AccessDenied, and so too the kernel's
    // refusal of its own set ("Failed to set local time: Operation not permitted"): its own
    // failures are the ones it words "Failed to ...".
    const bool itsOwnFailure = text.rfind("Failed to ", 0) == 0;
    if ((error.Is("org.freedesktop.DBus.Error.AccessDenied") && !itsOwnFailure) ||
        error.Is("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        error.Is("org.freedesktop.PolicyKit1.Error.NotAuthorized"))
        return Reply(TimeServiceAnswer::kNotAuthorised,
                     "not authorised by the system's policy (polkit): " + text);
    if (error.Is("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"))
        return Reply(TimeServiceAnswer::kKeptByNtp,
                     "the system keeps its clock by NTP (the time service says: " + text + ")");
    if (NoSuchService(error))
        return NoService(text);
    return Reply(TimeServiceAnswer::kFailed, "the time service refused: " + text);
}

} // namespace

HostTimeStatus AskHostTimeService()
{
    Connection connection;
    if (connection.Get() == NULL)
        return HostTimeStatus();
    return Status(connection.Get());
}

TimeServiceReply SetHostClockThroughService(bigtime_t usecsSince1970, bool interactive)
{
    Connection connection;
    if (connection.Get() == NULL)
        return NoService(connection.Problem());
    const HostTimeStatus status = Status(connection.Get());
    if (!status.answers)
        return NoService("org.freedesktop.timedate1 is not there");
    // Setting it by hand would fight the NTP service, which steps it back: the service is not
    // asked.
    if (status.ntp)
        return Reply(TimeServiceAnswer::kKeptByNtp,
                     "the system keeps its clock by NTP (the time service's NTP is on)");
    if (status.synchronised)
        return Reply(TimeServiceAnswer::kKeptByNtp,
                     "the system keeps its clock by NTP (the kernel's clock is synchronised)");
    return Call(connection.Get(), "SetTime", interactive, "xbb",
                static_cast<int64_t>(usecsSince1970), 0);
}

TimeServiceReply SetHostZoneThroughService(const std::string& zone, bool interactive)
{
    Connection connection;
    if (connection.Get() == NULL)
        return NoService(connection.Problem());
    return Call(connection.Get(), "SetTimezone", interactive, "sb", zone.c_str());
}

} // namespace platform
