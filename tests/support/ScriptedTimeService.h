// For tests that run the platform in their own process: a private system bus (dbus-daemon with
// a configuration of the test's own, its socket in `folder`) with the scripted time service on
// it (tests/integration/timeservice/ScriptedTimeDate.cpp), named by DBUS_SYSTEM_BUS_ADDRESS
// while the object lives. The service sets nothing; Log() says what it was asked.
//
// A test that sets the host's clock through it must not hold CAP_SYS_TIME, or the platform
// would set the clock itself: GiveUpClockPrivileges() takes it from the whole process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

class ScriptedTimeService {
public:
    // `script`: the service's flags (--ntp, --synchronised, --refuse NAME).
    ScriptedTimeService(const std::string& folder, const std::vector<std::string>& script);
    ~ScriptedTimeService();
    ScriptedTimeService(const ScriptedTimeService&) = delete;
    ScriptedTimeService& operator=(const ScriptedTimeService&) = delete;

    // Empty when the bus and the service run; else what went wrong.
    const std::string& Problem() const { return fProblem; }
    // The service's notes, one line for each SetTime and SetTimezone.
    std::string Log() const;

private:
    std::string fFolder;
    std::string fProblem;
    std::string fSavedAddress;
    bool fHadAddress = false;
    std::unique_ptr<ChildProcess> fBus;
    std::unique_ptr<ChildProcess> fService;
};

// Takes CAP_SYS_TIME from the calling thread and the threads it starts from now on (capabilities
// are a thread's), and from the bounding set where it may: a test run as root cannot move the
// machine's clock. Call it before the test starts any thread.
bool GiveUpClockPrivileges();
