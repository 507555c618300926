// Seven-segment figures: patterns from characters and the working polygons.
#include <gtest/gtest.h>

#include <memory>

#include "PinnedClockFixture.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"

namespace {

// Turns the seven segment flags into text that a failed check can print readably. Each segment has
// a fixed place, with its letter when lit and a dot when dark, so a one gives ".....rR". The order
// of the flags must match that of the letters.
std::string Lit(const Digit& d)
{
    std::string lit;
    const uint8 flags[7] = {d.top, d.middle, d.bottom, d.lTop, d.lBottom, d.rTop, d.rBottom};
    for (int i = 0; i < 7; i++)
        lit += flags[i] ? "TMBlLrR"[i] : '.';
    return lit;
}

// Restores a replicant for each test and reaches its internals through an access object. That
// object is built on the replicant, so it is released first in TearDown, before the base fixture's
// own cleanup.
class Digits : public PinnedClockFixture {
protected:
    void SetUp() override
    {
        PinnedClockFixture::SetUp();
        replicant.reset(RestoreReplicant());
        access = std::make_unique<ReplicantTestAccess>(*replicant);
    }
    void TearDown() override
    {
        access.reset();
        replicant.reset();
        PinnedClockFixture::TearDown();
    }

    std::unique_ptr<LumitickReplicant> replicant;
    std::unique_ptr<ReplicantTestAccess> access;
};

TEST_F(Digits, EachCharacterHasItsPattern)
{
    const struct {
        char c;
        const char* lit; // top, middle, bottom, upper left, lower left, upper right, lower right
    } cases[] = {
        {'0', "T.BlLrR"},
        {'1', ".....rR"},
        {'2', "TMB.Lr."},
        {'3', "TMB..rR"},
        {'4', ".M.l.rR"},
        {'5', "TMBl..R"},
        {'6', "TMBlL.R"},
        {'7', "T..l.rR"},
        {'8', "TMBlLrR"},
        {'9', "TMBl.rR"},
        // Anything else is a zero.
        {'A', "T.BlLrR"},
        {' ', "T.BlLrR"},
        {'\0', "T.BlLrR"},
        {'\xB0', "T.BlLrR"},
    };
    // The character is printed as a number because some cases, such as '\0', have no visible form.
    for (const auto& c : cases)
        EXPECT_EQ(Lit(access->GetDigit(c.c)), c.lit) << "character " << int(c.c);
}

TEST_F(Digits, ShiftingMovesEveryPolygonOnePitchAndResetRestoresThem)
{
    // Three shifts of 9 move the first corner from x = 1 to 28.
    for (int i = 0; i < 3; i++)
        access->ShiftPoly(false);
    // Held as a reference, so the checks after the reset see the restored points without fetching
    // the segment again.
    const BPolygon& top = access->Segment(0);
    ASSERT_EQ(top.CountPoints(), 4);
    const BPoint shifted[4] = {{28, 0}, {33, 0}, {32, 1}, {29, 1}};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(top.Points()[i], shifted[i]) << i;
    EXPECT_EQ(access->Segment(6).Frame(), BRect(33, 8, 34, 13)) << "the lower right bar";
    EXPECT_EQ(access->Segment(1).CountPoints(), 6);

    access->ShiftPoly(true);
    const BPoint rest[4] = {{1, 0}, {6, 0}, {5, 1}, {2, 1}};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(top.Points()[i], rest[i]) << i;
}

} // namespace
