/*
 * Reads a running desktop's state back for the tests from the accessibility tree `lumictl` prints,
 * the settings files in the boot volume, and the pixels of a picture. The tree lookups search its
 * text line by line, and ClockFrame adds a snapshot's size to the tray's frame. Each lookup
 * fetches the tree anew, so two calls in a row may see different states, and callers poll until a
 * result holds. Choose and EditUpdater drive the desktop through the same tool; RecordHoldsEdit
 * then checks what reached the disk.
 */
#include "ClockSession.h"

#include <cstdio>

#include <Message.h>

#include "OutsideProgram.h"

namespace e2e {

namespace {

// A sample pixel inside each segment of a figure cell (8 by 15), in the figures' order: top,
// middle, bottom, left top, left bottom, right top, right bottom.
constexpr int kSegment[7][2] = {{3, 0}, {3, 7}, {3, 14}, {0, 3}, {0, 10}, {7, 3}, {7, 10}};
// The lit segments of 0 to 9, one bit a segment in the order above (bit 0 first).
constexpr int kFigures[10] = {0b1111101, 0b1100000, 0b0110111, 0b1100111, 0b1101010,
                              0b1001111, 0b1011111, 0b1101001, 0b1111111, 0b1101111};
// The 8 pixels of a figure cell and one between cells: place 7 starts at x = 63.
constexpr int kPitch = 9;

bool ParseFrame(const std::string& line, Frame* frame)
{
    // The last bracket, since a label earlier in the line may hold one too. A frame that parses
    // only in part still overwrites the first fields of `frame`.
    const size_t at = line.rfind('[');
    return at != std::string::npos && sscanf(line.c_str() + at, "[%d, %d, %d, %d]", &frame->left,
                                             &frame->top, &frame->right, &frame->bottom) == 4;
}

} // namespace

std::vector<std::string> ClockSession::PinnedTime()
{
    return {"--at", "2026-12-22 15:04:00", "--tz", "UTC"};
}

bool ClockSession::WindowFrame(const std::string& title, Frame* frame)
{
    return EntryFrame("window \"" + title + "\"", frame);
}

bool ClockSession::EntryFrame(const std::string& entry, Frame* frame)
{
    std::istringstream tree(Lumictl({"tree"}).out);
    for (std::string line; std::getline(tree, line);) {
        // The entry ends with its closing quote, so a longer label that merely starts alike does
        // not match. A matching line without a frame is passed over, and the first complete one
        // wins.
        if (line.find(entry + " ") != std::string::npos && ParseFrame(line, frame))
            return true;
    }
    return false;
}

std::string ClockSession::FirstLabel(const std::string& role)
{
    const std::string start = role + " \"";
    std::istringstream tree(Lumictl({"tree"}).out);
    for (std::string line; std::getline(tree, line);) {
        const size_t at = line.find(start);
        if (at != std::string::npos) {
            const size_t from = at + start.size();
            return line.substr(from, line.find('"', from) - from);
        }
    }
    return "";
}

bool ClockSession::ClockFrame(Frame* frame)
{
    Frame tray;
    if (!WindowFrame("Deskbar", &tray))
        return false;
    const std::string picture = dir + "/clock-size.png";
    if (Lumictl({"snapshot", picture, "--view", "LtReplicant"}).status != 0)
        return false;
    const Picture clock = LoadPng(picture);
    // A picture without width counts as a clock not shown yet; `frame` is still untouched here.
    if (clock.width == 0)
        return false;
    // The tray's one item sits in its middle: the padding is alike on every side.
    frame->left = tray.left + (tray.Width() - clock.width) / 2;
    frame->top = tray.top + (tray.Height() - clock.height) / 2;
    // Edges are inclusive: a clock 71 wide at left 100 ends at 170.
    frame->right = frame->left + clock.width - 1;
    frame->bottom = frame->top + clock.height - 1;
    return true;
}

bool ClockSession::DisplayFlag(const char* key, bool* value)
{
    const std::string bytes = ReadFile(boot + "/home/config/settings/Lumitick");
    BMessage settings;
    // The order matters: `value` is written only once the bytes have unflattened.
    return !bytes.empty() &&
           settings.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) == B_OK &&
           settings.FindBool(key, value) == B_OK;
}

// A failed ASSERT leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void ClockSession::Choose(const char* label)
{
    ASSERT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", label, "--role", "menu item"}).status, 0) << label;
}

void ClockSession::EditUpdater(const std::string& server)
{
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    // The window opens some time after the menu choice; its check box must be in the tree before
    // it can be clicked.
    ASSERT_TRUE(PollUntil([&] {
        return Lumictl({"tree"}).out.find("\"Enable Time Updater\"") != std::string::npos;
    })) << Lumictl({"tree"}).out;
    ASSERT_EQ(Lumictl({"click-label", "Enable Time Updater"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", "Update Time on Boot"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", "NTP Server: ", "--role", "text field"}).status, 0);
    ASSERT_EQ(Lumictl({"type", server}).status, 0);
    ASSERT_TRUE(PollUntil([&] { return Lumictl({"tree"}).out.find(server) != std::string::npos; }))
        << Lumictl({"tree"}).out;
}

bool ClockSession::RecordHoldsEdit(const std::string& server, std::string* seen)
{
    const std::string record = ReadFile(boot + "/home/config/settings/LumitickUTSettings");
    // Checked before any indexing: byte 0 is the enabled flag, the name starts at byte 1, and byte
    // 257 is the on-boot flag.
    if (record.size() != 264) {
        *seen = "a record of " + std::to_string(record.size()) + " bytes";
        return false;
    }
    const std::string name(record.c_str() + 1);
    *seen = "enabled " + std::to_string(record[0]) + ", server \"" + name + "\", on boot " +
            std::to_string(record[257]);
    // The name need only contain `server`, because EditUpdater types into the field without
    // erasing what it held.
    return record[0] != 0 && name.find(server) != std::string::npos && record[257] != 0;
}

std::string ReadClock(const Picture& picture, int left, int top, int width, uint32_t colour)
{
    // A pixel outside the picture counts as dark, so a view partly off it reads as "?" instead of
    // failing.
    const auto lit = [&](int x, int y) {
        return picture.Contains(left + x, top + y) && picture.At(left + x, top + y) == colour;
    };
    const auto figure = [&](int place) {
        int segments = 0;
        for (int s = 0; s < 7; s++)
            segments |= lit(place * kPitch + kSegment[s][0], kSegment[s][1]) ? 1 << s : 0;
        // Only an exact pattern counts: right top and right bottom alone give bits 5 and 6,
        // 0b1100000, which is 1. A cell with nothing lit matches none.
        for (int n = 0; n < 10; n++)
            if (kFigures[n] == segments)
                return static_cast<char>('0' + n);
        return '?';
    };
    const auto separator = [&](int place) {
        const int x = place * kPitch;
        // The colon's two dots, or the slash's three strokes across the middle row.
        if (lit(x + 3, 3) && lit(x + 3, 10))
            return ':';
        // One lit pixel in row 7 is enough for a slash; the colon, whose dots are sampled in rows
        // 3 and 10, has been ruled out above.
        for (int dx = 1; dx <= 6; dx++)
            if (lit(x + dx, 7))
                return '/';
        return ' ';
    };
    // A place is read only if its column 7 lies within `width`: at 44 pixels place 4 (36 + 7 = 43)
    // is the last, giving "hh:mm".
    std::string reading;
    // A clock without seconds ends after the minutes.
    for (int place = 0; place < 8 && place * kPitch + 7 < width; place++)
        reading += place == 2 || place == 5 ? separator(place) : figure(place);
    return reading;
}

} // namespace e2e
