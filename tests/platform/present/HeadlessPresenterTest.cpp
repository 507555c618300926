// The headless presenter and the stop request every presenter shares.
#include <gtest/gtest.h>

#include <thread>

#include "present/HeadlessPresenter.h"

namespace platform {
namespace {

// Runs the headless presenter to see why it ends, and checks the parsers that turn words into a
// presenter kind or a tray place. StopPresenter names no presenter, so its request is shared by
// the process and stays until a run uses it up; each request here is therefore followed by one
// run. Runs with the default duration of -1 rely on such a request to end.
PresenterOptions Headless(bigtime_t duration = -1)
{
    PresenterOptions options;
    options.kind = PresenterKind::kHeadless;
    options.duration = duration;
    return options;
}

TEST(HeadlessPresenterTest, StopsWhenAskedBeforeOrWhileItRunsOrWhenItsTimeIsUp)
{
    // A request made before the run stops it at once, and is used up by it.
    StopPresenter();
    EXPECT_EQ(HeadlessPresenter(Headless()).Run(), StopReason::kRequested);
    // Had the run above left its request standing, this one would report kRequested instead of
    // kTimeUp.
    EXPECT_EQ(HeadlessPresenter(Headless(0)).Run(), StopReason::kTimeUp);

    // From another thread, before or while it runs: either way it stops.
    std::thread stopper([] { StopPresenter(); });
    EXPECT_EQ(HeadlessPresenter(Headless()).Run(), StopReason::kRequested);
    // A std::thread destroyed while still joinable ends the process, so it is joined even though
    // the run is over.
    stopper.join();
}

TEST(HeadlessPresenterTest, PresenterNamesParse)
{
    const struct {
        const char* name;
        bool known;
        PresenterKind kind;
    } cases[] = {
        {"window", true, PresenterKind::kWindow},     {"terminal", true, PresenterKind::kTerminal},
        {"headless", true, PresenterKind::kHeadless}, {"native", true, PresenterKind::kNative},
        {"auto", true, PresenterKind::kAuto},         {"wayland", true, PresenterKind::kWayland},
        {"Window", false, PresenterKind::kHeadless},  {"", false, PresenterKind::kHeadless},
        {nullptr, false, PresenterKind::kHeadless}};
    for (const auto& c : cases) {
        // Starts at the value the unknown names expect, so a failed parse must not put another
        // kind there.
        PresenterKind kind = PresenterKind::kHeadless;
        EXPECT_EQ(ParsePresenterKind(c.name, &kind), c.known) << (c.name ? c.name : "nullptr");
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(HeadlessPresenterTest, TrayPlacesParse)
{
    const struct {
        const char* text;
        bool known;
        TrayPlace::Kind kind;
        int32 x, y;
    } cases[] = {
        {"10,20", true, TrayPlace::kPoint, 10, 20},
        {"0,0", true, TrayPlace::kPoint, 0, 0},
        {"top-left", true, TrayPlace::kTopLeft, 0, 0},
        {"bottom-right", true, TrayPlace::kBottomRight, 0, 0},
        {"-5,20", false, TrayPlace::kRemembered, 0, 0},
        {"10,", false, TrayPlace::kRemembered, 0, 0},
        {"10,20,30", false, TrayPlace::kRemembered, 0, 0},
        {"10 20", false, TrayPlace::kRemembered, 0, 0},
        {"middle", false, TrayPlace::kRemembered, 0, 0},
        {"", false, TrayPlace::kRemembered, 0, 0},
        {nullptr, false, TrayPlace::kRemembered, 0, 0},
    };
    for (const auto& c : cases) {
        // A refused text must leave the place as a new TrayPlace has it: for "10," the x stays 0,
        // although a number was there to read.
        TrayPlace place;
        EXPECT_EQ(ParseTrayPlace(c.text, &place), c.known) << (c.text ? c.text : "nullptr");
        EXPECT_EQ(place.kind, c.kind) << (c.text ? c.text : "nullptr");
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.y, c.y);
    }
}

} // namespace
} // namespace platform
