// What a test needs from the machine beyond the tree: a program (tmux, Xvfb ...), user
// namespaces, root, the unpacked NTP servers. Without it the test is skipped, saying what to
// install or enable, and ctest's summary lists it; under CI=true it fails instead, so that a run
// cannot pass while whole groups of tests did not run.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

inline bool UnderCi()
{
    const char* ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

// In a test or its fixture's SetUp: skips (or under CI fails) when `available` is false.
// `missing` is streamed into the message and says what is missing and how to get it.
#define REQUIRE_PREREQUISITE(available, missing)                                                   \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (UnderCi())                                                                         \
                GTEST_FAIL() << "missing prerequisite (under CI=true this fails): " << missing;    \
            else                                                                                   \
                GTEST_SKIP() << missing;                                                           \
        }                                                                                          \
    } while (false)
