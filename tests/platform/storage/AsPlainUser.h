// Runs a piece of a test as a user without the power to override file modes, so that a file of
// mode 000 is as unreadable to it as it is to a normal user, also when the tests run as root.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Runs `work` in a thread of its own whose effective capabilities lack the two that bypass
// file modes (capabilities belong to a thread, so the rest of the process keeps them).
inline void AsPlainUser(const std::function<void()>& work)
{
    std::thread thread([&work] {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        work();
    });
    thread.join();
}

// The words that start a program the same way: as root, setpriv takes the two out of its
// bounding set, which leaves them out of what the program gets; nothing for another user.
inline std::vector<std::string> AsPlainUserCommand()
{
    if (geteuid() != 0)
        return {};
    return {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
}
