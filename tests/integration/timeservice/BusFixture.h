// Tests against a time service on a system bus of their own: dbus-daemon with a configuration
// written for the test, listening on a socket in its folder and open to every user and name
// (nothing of the machine's own bus or its policy applies), and host-time-probe, which sets the
// clock or zone through the platform without the privilege to set the clock itself.
#pragma once

#include <string>
#include <vector>

#include "ProcessTest.h"

class BusFixture : public ProcessTest {
protected:
    // Starts the bus, run through `prefix` (setpriv words that make it an unprivileged user).
    void StartBus(const std::vector<std::string>& prefix = {});
    // "DBUS_SYSTEM_BUS_ADDRESS=..." naming the test's bus.
    std::string BusAssignment() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress; }

    // Runs the probe with `arguments` through `prefix`, on the test's bus; its standard error
    // goes to `said`.
    RunResult Probe(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& prefix, std::string* said);

    // The words that start a program without CAP_SYS_TIME: as root, setpriv takes it out of the
    // bounding and inheritable sets, so that neither the program nor anything it runs holds it;
    // others never had it.
    static std::vector<std::string> WithoutSettingTheClock();
    static std::string ReadFile(const std::string& path);

    std::string busAddress;
    int probeRuns = 0;
};
