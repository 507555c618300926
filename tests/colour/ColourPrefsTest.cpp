// The colour window on screen: its start state, picks in the colour control, dropped colours
// and closing, with the window's reports caught by a recorder in place of the replicant.
#include <gtest/gtest.h>

#include <ColorControl.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "../platform/interface/DisplayFixture.h"
#include "colour/ColourPrefs.h"

namespace {

using platform::AccessibleEntry;
using platform::FindAccessible;

// Drives a real colour window and compares the places where one colour appears: the control's
// packed value, the swatch's view colour, the pixel on screen and the message sent to the
// recorder. A test opens the window, clicks or drops at screen coordinates, lets the display
// settle where needed and reads the result back under the window's lock. Those coordinates are
// worked out from this frame, so moving a view inside the window means changing the offsets below.
const BRect kFrame(100, 100, 451, 170);

class ColourWindow : public platform::test::DisplayFixture {
protected:
    // A shown colour window that reports to the recorder.
    ColourPrefs* Open(rgb_color colour, bool foreground)
    {
        // Never deleted by the tests: a BWindow deletes itself when it quits.
        auto* window = new ColourPrefs(BMessenger(recorder), kFrame, colour, foreground);
        window->Show();
        display.Settle();
        return window;
    }

    // The control's value and the swatch's view colour, read in the window.
    void State(ColourPrefs* window, int32* value, rgb_color* swatch)
    {
        // A failed assertion returns from this helper only, and the caller goes on with the values
        // it passed in, so callers initialise them first.
        ASSERT_TRUE(window->Lock());
        *value = static_cast<BColorControl*>(window->FindView("ctrlbox"))->Value();
        *swatch = window->FindView("clrbox")->ViewColor();
        window->Unlock();
    }

    // In screen coordinates, here (413, 136): it serves both to read the pixel and to aim the
    // drops.
    BPoint SwatchCentre() { return BPoint(kFrame.left + 313, kFrame.top + 36); }

    // The colour carried by a report, checked for its one field of four bytes.
    static rgb_color Reported(const BMessage& report, const char* field)
    {
        const void* data = nullptr;
        ssize_t size = 0;
        rgb_color colour = {};
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the check on
        // size further down keeps a bad report from being read past its end.
        EXPECT_EQ(report.FindData(field, B_RGB_COLOR_TYPE, &data, &size), B_OK);
        EXPECT_EQ(size, 4);
        EXPECT_EQ(report.CountNames(B_ANY_TYPE), 1);
        if (data != nullptr && size == 4) {
            const uint8* bytes = static_cast<const uint8*>(data);
            colour.set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
        }
        return colour;
    }
};

TEST_F(ColourWindow, OpensWithTheColourInControlAndSwatch)
{
    const rgb_color start = make_color(200, 100, 50, 0);
    ColourPrefs* window = Open(start, true);
    int32 value = 0;
    rgb_color swatch = {};
    State(window, &value, &swatch);
    // One byte each for red, green and blue from the top: 200 is C8, 100 is 64, 50 is 32, and the
    // lowest byte is 0.
    EXPECT_EQ(static_cast<uint32>(value), 0xC8643200u);
    EXPECT_EQ(swatch, start);
    // The view colour keeps its alpha of 0, while the pixel on screen reads back as opaque.
    EXPECT_EQ(ScreenPixel(SwatchCentre().x, SwatchCentre().y), make_color(200, 100, 50, 255));
    EXPECT_EQ(Find("ctrlbox", "colour picker").value, "#c86432");
    const AccessibleEntry entry = Find("Foreground Colour", "window");
    EXPECT_EQ(entry.frame, kFrame) << "the content frame";
    EXPECT_TRUE(recorder->Messages().empty()) << "opening reports nothing";
}

TEST_F(ColourWindow, APickSendsOneReportWithTheControlsColour)
{
    const struct {
        bool foreground;
        const char* title;
        uint32 code;
        const char* field;
    } cases[] = {{true, "Foreground Colour", 'CPCF', "fgcolor"},
                 {false, "Background Colour", 'CPCB', "bgcolor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ColourPrefs* window = Open(make_color(0, 0, 0, 0), c.foreground);
        EXPECT_EQ(Find(c.title, "window").label, c.title);
        ASSERT_TRUE(window->Lock());
        EXPECT_EQ(window->Flags() & (B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
                  static_cast<uint32>(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
        window->Unlock();
        // The recorder still holds the first round's report in the second, so the count is taken
        // relative to this.
        const size_t before = recorder->Messages().size();

        ASSERT_TRUE(window->Lock());
        auto* control = static_cast<BColorControl*>(window->FindView("ctrlbox"));
        const int32 cell = 5 * 32 + 20; // a cell of the sixth row
        // One pixel in from the corner, to land inside the cell and not on its edge.
        const BPoint where =
            control->ConvertToScreen(control->CellFrame(cell).LeftTop()) + BPoint(1, 1);
        const rgb_color cellColour = control->CellColor(cell);
        // Released before the click, because the window's own thread needs the lock to handle it.
        window->Unlock();
        display.Click(where);

        const std::vector<BMessage> sent = recorder->Messages();
        // Has to stop the test on failure, as back() on an empty list is undefined.
        ASSERT_EQ(sent.size(), before + 1) << "exactly one report per pick";
        EXPECT_EQ(sent.back().what, c.code);
        int32 value = 0;
        rgb_color swatch = {};
        State(window, &value, &swatch);
        const rgb_color reported = Reported(sent.back(), c.field);
        EXPECT_EQ(ColourPrefs::ControlValue(reported), value) << "the control's colour";
        EXPECT_EQ(reported.red, cellColour.red);
        EXPECT_EQ(reported.green, cellColour.green);
        EXPECT_EQ(reported.blue, cellColour.blue);
        EXPECT_EQ(swatch, reported);
        const rgb_color shown = ScreenPixel(SwatchCentre().x, SwatchCentre().y);
        EXPECT_EQ(shown, make_color(reported.red, reported.green, reported.blue));
        window->Lock();
        // Quit must be called with the window locked and takes the lock away with the window, so
        // no Unlock follows.
        window->Quit();
        display.Settle();
    }
}

TEST_F(ColourWindow, ADroppedColourIsShownAndReportedAlphaIncluded)
{
    const rgb_color start = make_color(1, 2, 3, 0);
    const rgb_color dropped = make_color(10, 20, 30, 255);
    ColourPrefs* window = Open(start, false);

    // Drops that carry no colour change nothing and send nothing, whatever their code.
    BMessage plain('abcd');
    // The three ignored drops fail in different ways: an integer under the right name, no data at
    // all, and a colour of three bytes instead of four.
    plain.AddInt32("RGBColor", 7); // the name, but not a colour
    BMessage pick('ClrP');
    BMessage shortColour('abcd');
    shortColour.AddData("RGBColor", B_RGB_COLOR_TYPE, &dropped, 3);
    for (const BMessage* ignored : {&plain, &pick, &shortColour}) {
        display.InjectDrop(*ignored, SwatchCentre());
        int32 value = 0;
        rgb_color swatch = {};
        State(window, &value, &swatch);
        EXPECT_EQ(value, ColourPrefs::ControlValue(start));
        EXPECT_EQ(swatch, start);
    }
    EXPECT_TRUE(recorder->Messages().empty());

    BMessage colour('abcd');
    colour.AddData("RGBColor", B_RGB_COLOR_TYPE, &dropped, 4);
    display.InjectDrop(colour, SwatchCentre());
    int32 value = 0;
    rgb_color swatch = {};
    State(window, &value, &swatch);
    // 10, 20 and 30 are 0A, 14 and 1E. The control's low byte stays 0 although the dropped alpha
    // is 255; the swatch and the report carry the full 255.
    EXPECT_EQ(static_cast<uint32>(value), 0x0A141E00u);
    EXPECT_EQ(swatch, dropped);
    const std::vector<BMessage> sent = recorder->Messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, static_cast<uint32>('CPCB'));
    EXPECT_EQ(Reported(sent[0], "bgcolor"), dropped);
}

TEST_F(ColourWindow, ClosingSendsNothing)
{
    ColourPrefs* window = Open(make_color(9, 9, 9, 0), true);
    // Taken while the window lives, since the pointer must not be used after closing; the
    // messenger can still be asked whether its target exists.
    const BMessenger messenger(window);
    ClickOn("Foreground Colour", "close box");
    display.Settle();
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_FALSE(FindAccessible("Foreground Colour", nullptr, "window"));
    EXPECT_TRUE(recorder->Messages().empty());
}

} // namespace
