// Tests that need a network of their own. The client always sends to port 123, which a peer can
// bind only with privilege, so the test program (with NetNamespaceMain.cpp as its main) runs
// itself again inside a new user and network namespace, where it is root of a network that holds
// nothing but loopback. The host's clock cannot be set from there either.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "Prerequisite.h"

// True inside the namespace, with loopback up.
bool InNetworkNamespace();
// Why the tests run outside one (empty inside).
const std::string& NetworkNamespaceRefusal();

// Skips the current test (fails it under CI), saying why, when there is no namespace.
#define REQUIRE_NETWORK_NAMESPACE()                                                                \
    REQUIRE_PREREQUISITE(InNetworkNamespace(),                                                     \
                         "needs a user and network namespace: "                                    \
                             << NetworkNamespaceRefusal()                                          \
                             << " (install util-linux and allow user namespaces: sysctl "          \
                                "user.max_user_namespaces, kernel.unprivileged_userns_clone)")
