// Tests that need a network of their own. The client always sends to port 123, which a peer can
// bind only with privilege, so the test program (with NetNamespaceMain.cpp as its main) runs
// itself again inside a new user and network namespace, where it is root of a network that holds
// nothing but loopback. The host's clock cannot be set from there either.
#pragma once

#include <string>

#include <gtest/gtest.h>

// True inside the namespace, with loopback up.
bool InNetworkNamespace();
// Why the tests run outside one (empty inside).
const std::string& NetworkNamespaceRefusal();

// Skips the current test, saying why, when there is no namespace.
#define REQUIRE_NETWORK_NAMESPACE()                                                                \
    do {                                                                                           \
        if (!InNetworkNamespace())                                                                 \
            GTEST_SKIP() << "needs a user and network namespace: " << NetworkNamespaceRefusal();   \
    } while (false)
