// A test program with one test that lacks a prerequisite, for the test that checks what such a
// test does with and without CI=true.
#include <gtest/gtest.h>

#include "Prerequisite.h"

TEST(Probe, LacksAFrobnicator)
{
    REQUIRE_PREREQUISITE(false, "the frobnicator is not installed (apt-get install frobnicator)");
    ADD_FAILURE() << "ran on without its prerequisite";
}
