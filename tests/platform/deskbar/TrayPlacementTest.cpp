// The Deskbar's tray placement: where the tray goes among unequal monitors with panels, what it
// keeps as it resizes, and the place kept in the boot volume (written, read back, refused).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BootVolumeFixture.h"
#include "deskbar/TrayPlacement.h"

namespace {

using platform::HostMonitor;
using platform::HostRect;
using platform::TrayCorner;
using platform::TrayPlace;
using platform::TrayPlacement;
using platform::TrayPosition;

// A wide primary monitor with a 30-pixel panel along its top, and a smaller one to its right
// whose top lies lower (its bottom reaches beyond the first's).
const HostMonitor kWide{"DP-1", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, true};
// It covers x from 1920 to 3200 and y from 200 to 1224, so a tray of 100 by 22 can start at
// 3100,1202 at the furthest.
const HostMonitor kSide{"HDMI-1", {1920, 200, 1280, 1024}, {1920, 200, 1280, 1024}, false};
// The monitor numbers expected below are positions in this list: 0 is the wide one, 1 the side
// one.
const std::vector<HostMonitor> kTwo{kWide, kSide};

// On the wide monitor, 1920 - 100 = 1820 and 1080 - 22 = 1058 are where a tray flush with the
// right or bottom edge starts.
constexpr int32 kWidth = 100, kHeight = 22;

// Used in failure messages alone. The corner prints as its number in the enum.
std::string Describe(const TrayPosition& p)
{
    return "monitor " + std::to_string(p.monitor) + " at " + std::to_string(p.rect.x) + "," +
           std::to_string(p.rect.y) + " " + std::to_string(p.rect.width) + "x" +
           std::to_string(p.rect.height) + " corner " + std::to_string(int(p.corner)) +
           " margins " + std::to_string(p.marginX) + "," + std::to_string(p.marginY) +
           (p.panel ? " panel" : "");
}

class TrayPlacementTest : public BootVolumeFixture {
protected:
    std::string PlaceFile() const { return SettingsPath("deskbar/tray_place"); }
};

// The tray is pulled into a work area first, then tied to the corner whose edges it lies near.
// Margins count from that corner of the work area: 2000,300 on the side monitor gives 2000 - 1920
// = 80 and 300 - 200 = 100.
TEST_F(TrayPlacementTest, WhatThePersonAskedPutsTheTrayInsideAMonitorsWorkArea)
{
    // Being near is what picks the right or bottom edge, not the half of the monitor. At 3090,1150
    // the right gap is 3200 - 3190 = 10, which counts as near, but the bottom gap is 1224 - 1172 =
    // 52, which does not; at y 1195 it is 7, and the corner becomes bottom right.
    const struct Case {
        const char* what;
        TrayPlace asked;
        int32 monitor, x, y;
        TrayCorner corner;
        int32 marginX, marginY;
    } cases[] = {
        {"nothing kept: the primary's top right, below its panel",
         {},
         0,
         1820,
         30,
         TrayCorner::kTopRight,
         0,
         0},
        {"top-left", {TrayPlace::kTopLeft}, 0, 0, 30, TrayCorner::kTopLeft, 0, 0},
        {"top-right", {TrayPlace::kTopRight}, 0, 1820, 30, TrayCorner::kTopRight, 0, 0},
        {"bottom-left", {TrayPlace::kBottomLeft}, 0, 0, 1058, TrayCorner::kBottomLeft, 0, 0},
        {"bottom-right", {TrayPlace::kBottomRight}, 0, 1820, 1058, TrayCorner::kBottomRight, 0, 0},
        {"a point on the second monitor, near its left top",
         {TrayPlace::kPoint, 2000, 300},
         1,
         2000,
         300,
         TrayCorner::kTopLeft,
         80,
         100},
        {"a point near the second's right edge",
         {TrayPlace::kPoint, 3090, 1150},
         1,
         3090,
         1150,
         TrayCorner::kTopRight,
         10,
         950},
        {"a point near the second's right bottom",
         {TrayPlace::kPoint, 3090, 1195},
         1,
         3090,
         1195,
         TrayCorner::kBottomRight,
         10,
         7},
        {"a point in the middle",
         {TrayPlace::kPoint, 900, 500},
         0,
         900,
         500,
         TrayCorner::kTopLeft,
         900,
         470},
        {"a point partly off the screen: pulled in",
         {TrayPlace::kPoint, 3150, 1210},
         1,
         3100,
         1202,
         TrayCorner::kBottomRight,
         0,
         0},
        {"a point under the panel: below it",
         {TrayPlace::kPoint, 500, 10},
         0,
         500,
         30,
         TrayCorner::kTopLeft,
         500,
         0},
        {"a point on no monitor: the nearest one",
         {TrayPlace::kPoint, 5000, -400},
         1,
         3100,
         200,
         TrayCorner::kTopRight,
         0,
         0},
        {"the panel asked: placed as by default until docked",
         {TrayPlace::kPanel},
         0,
         1820,
         30,
         TrayCorner::kTopRight,
         0,
         0},
    };
    for (const Case& c : cases) {
        TrayPlacement placement(c.asked);
        const TrayPosition p = placement.Place(kTwo, kWidth, kHeight);
        EXPECT_EQ(p.monitor, c.monitor) << c.what << ": " << Describe(p);
        EXPECT_EQ(p.rect, (HostRect{c.x, c.y, kWidth, kHeight})) << c.what << ": " << Describe(p);
        EXPECT_EQ(p.corner, c.corner) << c.what << ": " << Describe(p);
        EXPECT_EQ(p.marginX, c.marginX) << c.what << ": " << Describe(p);
        EXPECT_EQ(p.marginY, c.marginY) << c.what << ": " << Describe(p);
        EXPECT_EQ(p.panel, c.asked.kind == TrayPlace::kPanel) << c.what;
        EXPECT_EQ(p.bottomEdge,
                  c.corner == TrayCorner::kBottomLeft || c.corner == TrayCorner::kBottomRight)
            << c.what;
        // The strip to keep free reaches from the anchored edge to the tray's far side: a bottom
        // margin of 7 with a height of 22 gives 29.
        EXPECT_EQ(p.reserve, p.marginY + kHeight) << c.what;
    }
    EXPECT_FALSE(HostFileExists(PlaceFile())) << "asking keeps nothing";
}

// The corner is chosen from the first size and then kept. For a point at 1815,1055 the gaps are 5
// and 3, so both far edges hold: 57 wider and 8 higher, the tray starts at 1758,1047.
TEST_F(TrayPlacementTest, AsTheTrayResizesTheEdgesItIsAnchoredToStay)
{
    const struct Case {
        TrayPlace asked;
        bool keepsRight, keepsBottom;
    } cases[] = {
        {{TrayPlace::kTopRight}, true, false},
        {{TrayPlace::kBottomRight}, true, true},
        {{TrayPlace::kTopLeft}, false, false},
        {{TrayPlace::kBottomLeft}, false, true},
        {{TrayPlace::kPoint, 1815, 1055}, true, true},
        {{TrayPlace::kPoint, 300, 1050}, false, true},
        {{TrayPlace::kPoint, 1700, 900}, false, false},
    };
    for (const Case& c : cases) {
        TrayPlacement placement(c.asked);
        const TrayPosition before = placement.Place(kTwo, kWidth, kHeight);
        // The same object is asked again, since it is the one that remembers the anchor.
        const TrayPosition after = placement.Place(kTwo, kWidth + 57, kHeight + 8);
        const std::string what = Describe(before) + " then " + Describe(after);
        EXPECT_EQ(after.rect.Right() == before.rect.Right(), c.keepsRight) << what;
        // The size changed, so one edge of each pair must move. Checking both catches a tray that
        // shifts as a whole.
        EXPECT_EQ(after.rect.x == before.rect.x, !c.keepsRight) << what;
        EXPECT_EQ(after.rect.Bottom() == before.rect.Bottom(), c.keepsBottom) << what;
        EXPECT_EQ(after.rect.y == before.rect.y, !c.keepsBottom) << what;
        // And back: where it was.
        EXPECT_EQ(placement.Place(kTwo, kWidth, kHeight).rect, before.rect) << what;
    }
}

// The text kept is corner, horizontal margin, vertical margin and monitor name. At 3090,1200 the
// right gap is 10 and the bottom gap 1224 - 1222 = 2. Ten pixels further left the right gap is 20,
// no longer near, so the left margin 3080 - 1920 = 1160 is kept instead.
TEST_F(TrayPlacementTest, APlaceTheHostMovedItToIsKeptForTheNextStart)
{
    const struct Case {
        const char* what;
        HostRect moved;
        // What is kept describes this rectangle, the one pulled into the work area, and not the
        // one the host reported.
        HostRect held;
        const char* kept;
    } cases[] = {
        {"near the second's bottom right",
         {3090, 1200, 100, 22},
         {3090, 1200, 100, 22},
         "bottom-right 10 2 HDMI-1\n"},
        {"near the second's bottom, not its right",
         {3080, 1200, 100, 22},
         {3080, 1200, 100, 22},
         "bottom-left 1160 2 HDMI-1\n"},
        {"near the primary's top left",
         {110, 310, 100, 22},
         {110, 310, 100, 22},
         "top-left 110 280 DP-1\n"},
        {"over the panel: held below it",
         {1500, 5, 100, 22},
         {1500, 30, 100, 22},
         "top-left 1500 0 DP-1\n"},
        {"half off the right edge of all",
         {3150, 400, 100, 22},
         {3100, 400, 100, 22},
         "top-right 0 200 HDMI-1\n"},
    };
    for (const Case& c : cases) {
        // The file stays from one case to the next, so from the second case on this tray starts
        // where the last one was left; the move then replaces the entry.
        TrayPlacement placement(TrayPlace{});
        placement.Place(kTwo, kWidth, kHeight);
        const TrayPosition p = placement.Moved(kTwo, c.moved);
        EXPECT_EQ(p.rect, c.held) << c.what << ": " << Describe(p);
        // The move writes the file at once; nothing has to be closed or saved for the next start
        // to find it.
        EXPECT_EQ(ReadHostFile(PlaceFile()), c.kept) << c.what;
        // The next start finds it there.
        TrayPlacement next(TrayPlace{});
        EXPECT_EQ(next.Place(kTwo, kWidth, kHeight).rect, c.held) << c.what;
        // Asked for a place, the person gets that place, whatever was kept.
        TrayPlacement asked(TrayPlace{TrayPlace::kTopLeft});
        EXPECT_EQ(asked.Place(kTwo, kWidth, kHeight).rect, (HostRect{0, 30, kWidth, kHeight}))
            << c.what;
    }
}

TEST_F(TrayPlacementTest, AKeptPlaceIsReadWhenSoundAndIgnoredOtherwise)
{
    std::filesystem::create_directories(SettingsPath("deskbar"));
    // The top right of the primary's work area, where a tray with nothing usable kept goes.
    const HostRect byDefault{1820, 30, kWidth, kHeight};
    const struct Case {
        // Margins turn back into a position: "bottom-left 5 6 HDMI-1" gives x 1920 + 5 and y 1224
        // - 6 - 22 = 1196. Without a name the primary is meant, so y is 1080 - 6 - 22 = 1052.
        // Negative, malformed or too large numbers, words left over and control characters in a
        // name each void the entry as a whole.
        std::string kept;
        HostRect held;
        bool panel;
    } cases[] = {
        {"bottom-left 5 6 HDMI-1\n", {1925, 1196, kWidth, kHeight}, false},
        {"bottom-left 5 6\n", {5, 1052, kWidth, kHeight}, false},
        {"top-right 0 0 a monitor gone\n", byDefault, false},
        // An earlier version's left-top corner, in host pixels.
        {"110 310\n", {110, 310, kWidth, kHeight}, false},
        {"panel\n", byDefault, true},
        {"", byDefault, false},
        {"middle 1 2 DP-1\n", byDefault, false},
        {"top-left -4 2 DP-1\n", byDefault, false},
        {"top-left 4x 2 DP-1\n", byDefault, false},
        {"top-left 99999999999 2 DP-1\n", byDefault, false},
        {"-5 20\n", byDefault, false},
        {"10 20 30\n", byDefault, false},
        {"panel please\n", byDefault, false},
        {"top-left 1 2 DP-\x01\n", byDefault, false},
        {std::string(300, '1'), byDefault, false},
    };
    for (const Case& c : cases) {
        // Written before the placement is made, so the row's text is there whenever the placement
        // reads it.
        WriteHostFile(PlaceFile(), c.kept);
        TrayPlacement placement(TrayPlace{});
        const TrayPosition p = placement.Place(kTwo, kWidth, kHeight);
        EXPECT_EQ(p.rect, c.held) << '"' << c.kept << "\": " << Describe(p);
        EXPECT_EQ(p.panel, c.panel) << c.kept;
    }
}

TEST_F(TrayPlacementTest, ATrayWhoseMonitorIsGoneGoesToThePrimaryAndBackWhenItReturns)
{
    // The margins are 1080 and 100. The right gap is 100 as well, too far to count, so the corner
    // is the top left.
    TrayPlacement placement(TrayPlace{TrayPlace::kPoint, 3000, 300});
    const TrayPosition onSide = placement.Place(kTwo, kWidth, kHeight);
    ASSERT_EQ(onSide.monitor, 1) << Describe(onSide);

    // Only the wide one left, its panel now taller: at the same corner, in its work area.
    HostMonitor wide = kWide;
    // The panel takes 48 pixels now, and 48 + 1032 still ends at the monitor's bottom.
    wide.workArea = HostRect{0, 48, 1920, 1032};
    const TrayPosition alone = placement.Place({wide}, kWidth, kHeight);
    EXPECT_EQ(alone.monitor, 0);
    EXPECT_EQ(alone.corner, onSide.corner);
    // The margins carry over to the other work area: 1080 from its left and 48 + 100 = 148 from
    // the top.
    EXPECT_EQ(alone.rect, (HostRect{onSide.marginX, 48 + onSide.marginY, kWidth, kHeight}))
        << Describe(alone);

    // Listed in another order when it comes back: found by its name.
    const TrayPosition back = placement.Place({kSide, kWide}, kWidth, kHeight);
    // The number follows the new order of the list, while the rectangle is the old one. The stay
    // on the primary must therefore not replace the monitor that the tray remembers.
    EXPECT_EQ(back.monitor, 0);
    EXPECT_EQ(back.rect, onSide.rect) << Describe(back);

    // No monitors at all (a host that says nothing yet): its size, at the origin.
    EXPECT_EQ(placement.Place({}, kWidth, kHeight).rect, (HostRect{0, 0, kWidth, kHeight}));
    // A work area that is not within its monitor is not believed.
    HostMonitor odd = kWide;
    // It reaches from -50 to 3950 on a monitor 1920 wide. The whole monitor is used in its place,
    // so the tray sits at y 0 and not at 30.
    odd.workArea = HostRect{-50, 0, 4000, 20};
    TrayPlacement corner(TrayPlace{TrayPlace::kTopRight});
    EXPECT_EQ(corner.Place({odd}, kWidth, kHeight).rect, (HostRect{1820, 0, kWidth, kHeight}));
}

TEST_F(TrayPlacementTest, ATrayDockedInAPanelIsKeptSoAndADragUndocksIt)
{
    TrayPlacement placement(TrayPlace{TrayPlace::kPanel});
    // Asking for the panel sets the flag from the first placement, before anything is docked or
    // kept.
    EXPECT_TRUE(placement.Place(kTwo, kWidth, kHeight).panel);
    // The report that docking worked is what writes the file.
    placement.Docked();
    EXPECT_EQ(ReadHostFile(PlaceFile()), "panel\n");
    // A new tray without a request of its own takes the panel from the file.
    EXPECT_TRUE(TrayPlacement(TrayPlace{}).Place(kTwo, kWidth, kHeight).panel);

    const TrayPosition moved = placement.Moved(kTwo, HostRect{40, 900, kWidth, kHeight});
    EXPECT_FALSE(moved.panel);
    // The drag replaces the kept panel by an ordinary place: 40 from the left, and 900 - 30 = 870
    // below the top of the work area.
    EXPECT_EQ(ReadHostFile(PlaceFile()), "top-left 40 870 DP-1\n");
}

} // namespace
