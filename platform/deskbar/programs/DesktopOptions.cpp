/*
 * Turns the command line into a DesktopOptions by way of one table of flags, which both the parser
 * and the help text read, so a row added there is parsed and listed at once. The parser finds the
 * row for an argument, and the row decides whether a switch is set, the next argument is stored as
 * it is, or a check takes it and may refuse it. Combinations of flags are judged only after the
 * last argument, so their order on the command line does not matter. The presenter is then chosen
 * from the filled options. Most text values stay pointers into argv, so argv has to outlive the
 * options.
 */
#include "deskbar/programs/DesktopOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "locale/ZoneDatabase.h"

namespace platform {

namespace {

// One flag: its name, what it takes (NULL for a switch), what it does, and where it goes: a
// switch's member, a value's member kept as it is, a repeatable value's list, or a check that
// takes the value (false after a line on standard error).
struct Flag {
    const char* name;
    const char* value;
    const char* meaning;
    // Pointers to members rather than to variables: the constant table names a place in any
    // DesktopOptions, and the parser joins it with the object it was given. A row that takes a
    // value must set text, list or take, because the parser calls take without a test once the
    // other two are NULL. The `--help` row sets none of them and is answered before they are
    // looked at.
    bool DesktopOptions::*on = NULL;
    const char* DesktopOptions::*text = NULL;
    std::vector<const char*> DesktopOptions::*list = NULL;
    bool (*take)(const char* value, DesktopOptions* options) = NULL;
};

// The result is false in every case, so a check can be written as `test || Wrong(...)`: the line
// is printed only when the test fails, and the false goes on to the parser.
bool Wrong(const char* flag, const std::string& why)
{
    fprintf(stderr, "lumitick-desktop: %s %s\n", flag, why.c_str());
    return false;
}

// Markdown code marks (`...`) are the README's; the help shows the text without them.
const Flag kFlags[] = {
    {.name = "--boot",
     .value = "DIR",
     .meaning = "the boot volume: every `/boot/...` path of the session lives below DIR, a folder "
                "relative to the current one or absolute (default `$LUMITICK_BOOT`, else "
                "`~/.local/share/lumitick/boot`; settings in `DIR/home/config/settings`)",
     .take =
         [](const char* value, DesktopOptions* options) {
             // With an error_code the call reports a failure here instead of throwing. The normal
             // form is made from the text alone, without following links: `../x/./boot` given in
             // /home/u becomes /home/x/boot.
             std::error_code error;
             options->boot = std::filesystem::absolute(value, error).lexically_normal().string();
             return !error ||
                    Wrong("--boot", std::string("cannot use ") + value + ": " + error.message());
         }},
    {.name = "--image",
     .value = "FILE",
     .meaning =
         "install the image into the boot volume and, when the tray came back empty, add its item",
     .text = &DesktopOptions::image},
    {.name = "--install",
     .value = "FILE",
     .meaning = "install the image into the boot volume only (repeatable)",
     .list = &DesktopOptions::installs},
    {.name = "--install-only",
     .value = NULL,
     .meaning =
         "install the images (those of `--install` and `--image`, and those beside the program), "
         "then exit",
     .on = &DesktopOptions::installOnly},
    {.name = "--start",
     .value = "PROGRAM",
     .meaning = "once the Deskbar is up, run PROGRAM to its end as the session's user would, with "
                "`LUMITICK_BOOT` naming the boot volume (repeatable)",
     .list = &DesktopOptions::starts},
    {.name = "--at",
     .value = "\"YYYY-MM-DD HH:MM:SS\"",
     .meaning =
         "run on the virtual clock, started at that local time; a date or time that does not exist "
         "is refused, a time the zone shows twice is its first, a time the zone skips is moved on "
         "by "
         "the gap (02:30 in a gap from 02:00 to 03:00 is 03:30); without it the clock shows the "
         "host's time",
     .take =
         [](const char* value, DesktopOptions* options) {
             // Only the verdict counts here. The fields are dropped, and the options keep the text
             // itself.
             tm fields;
             options->at = value;
             return ParseLocalTimeText(value, &fields) ||
                    Wrong("--at", std::string("wants a date and time of the calendar as "
                                              "\"YYYY-MM-DD HH:MM:SS\", not \"") +
                                      value + "\"");
         }},
    {.name = "--tz",
     .value = "ZONE",
     .meaning = "the time zone, a name of the zone database such as `Europe/Berlin` or `UTC` "
                "(default: the "
                "zone last chosen in Time, else the host's)",
     .take =
         [](const char* value, DesktopOptions* options) {
             options->zone = value;
             return IsTimeZoneName(value) ||
                    Wrong("--tz", std::string("wants a zone of the zone database (") +
                                      ZoneDatabaseFolder() + "): there is none named \"" + value +
                                      "\"");
         }},
    {.name = "--ticks",
     .value = "N",
     .meaning = "run N ticks of simulated time (20 a second) as fast as possible, then stop",
     .take =
         [](const char* value, DesktopOptions* options) {
             // strtol stops at the first character it cannot use. `end != value` refuses text
             // without a number, such as an empty one, and `*end == '\0'` refuses a rest, as in
             // `20x`. Zero is a valid count, since -1 is what stands for a flag not given.
             char* end = NULL;
             options->ticks = strtol(value, &end, 10);
             return (end != value && *end == '\0' && options->ticks >= 0) ||
                    Wrong("--ticks", "wants a count of ticks");
         }},
    {.name = "--seconds",
     .value = "S",
     .meaning = "run S real seconds, then stop (default: run until interrupted or asked to quit)",
     .take =
         [](const char* value, DesktopOptions* options) {
             // Fractions such as 0.5 pass. `nan` is refused without a test of its own, because
             // comparing it with 0 is false.
             char* end = NULL;
             options->seconds = strtod(value, &end);
             return (end != value && *end == '\0' && options->seconds >= 0) ||
                    Wrong("--seconds", "wants a number of seconds");
         }},
    {.name = "--click",
     .value = NULL,
     .meaning = "click the clock with the primary button once it is up (shows the date)",
     .on = &DesktopOptions::click},
    {.name = "--stats",
     .value = NULL,
     .meaning =
         "when stopping, print how many messages the tray's items handled, and how many a second",
     .on = &DesktopOptions::stats},
    {.name = "--snapshot-view",
     .value = "FILE",
     .meaning = "when stopping, write the clock's view as PNG",
     .text = &DesktopOptions::viewSnapshot},
    {.name = "--snapshot-screen",
     .value = "FILE",
     .meaning = "when stopping, write the whole screen as PNG",
     .text = &DesktopOptions::screenSnapshot},
    {.name = "--scale",
     .value = "N",
     .meaning =
         "draw each pixel of the snapshots (and of the native and window presenters, up to 4) N "
         "times as large (1 to 16); without it the native presenter takes the host's (an "
         "`Xft.dpi` of 192 or more gives 2)",
     .take =
         [](const char* value, DesktopOptions* options) {
             // A number too large for a long comes back as LONG_MAX and fails the upper bound.
             // scaleGiven is kept apart because `--scale 1` gives the same value as the default.
             char* end = NULL;
             options->scale = strtol(value, &end, 10);
             options->scaleGiven = true;
             return (end != value && *end == '\0' && options->scale >= 1 && options->scale <= 16) ||
                    Wrong("--scale", "wants a whole number from 1 to 16");
         }},
    {.name = "--presenter",
     .value = "KIND",
     .meaning =
         "how the screen is shown while running: `native` (each window a window of the X "
         "display, the tray a small dock at its top right), `window` (the whole screen in one "
         "SDL2 window), `terminal` (half blocks, mouse), `headless` (not at all), `wayland` "
         "(each window a surface of a Wayland compositor with the layer shell, the tray a layer "
         "at the top right) or `auto` (wayland where such a compositor answers, else native "
         "where an X display answers, else the terminal); default `auto`, but "
         "`headless` for `--ticks`, `--seconds 0` and snapshots",
     .take =
         [](const char* value, DesktopOptions* options) {
             // The kind found here only proves that the word is known. The word is kept and parsed
             // again where the kind is needed.
             PresenterKind kind;
             options->presenter = value;
             return ParsePresenterKind(value, &kind) ||
                    Wrong("--presenter",
                          "wants native, wayland, window, terminal, headless or auto");
         }},
    {.name = "--tray-at",
     .value = "PLACE",
     .meaning = "native, wayland: where the tray goes on the host screen, `X,Y` (host pixels) or a "
                "corner of the primary monitor's work area (`top-left`, `top-right`, "
                "`bottom-left`, `bottom-right`), or (native) `panel`: docked into the system tray "
                "of a panel that runs (`_NET_SYSTEM_TRAY_S0`), kept like a dragged place; default "
                "where it was last dragged, else the top right of the primary monitor, below any "
                "panel there",
     .take =
         [](const char* value, DesktopOptions* options) {
             return ParseTrayPlace(value, &options->trayAt) ||
                    Wrong("--tray-at", "wants X,Y (host pixels), a corner (top-left, "
                                       "top-right, bottom-left, bottom-right) or panel");
         }},
    {.name = "--no-reserve",
     .value = NULL,
     .meaning = "native: the tray does not tell the window manager the room it takes along the "
                "screen's edge (`_NET_WM_STRUT_PARTIAL`), so maximized windows may go under it",
     .on = &DesktopOptions::noReserve},
    {.name = "--session",
     .value = NULL,
     .meaning = "started with the person's session (the autostart entry): on the first start "
                "`lumitick` beside the program puts the clock in the tray; when the tray comes "
                "back empty (the clock was quit) the desktop ends at once",
     .on = &DesktopOptions::session},
    {.name = "--help", .value = NULL, .meaning = "print these flags with what they do, then exit"},
};

// The text of a meaning without the README's code marks.
std::string Plain(const char* meaning)
{
    std::string text;
    for (const char* c = meaning; *c != '\0'; c++) {
        if (*c != '`')
            text += *c;
    }
    return text;
}

// `text` in lines of at most `width` columns, each after `indent` spaces but the first.
std::string Wrapped(const std::string& text, size_t indent, size_t width)
{
    // Reading word by word makes any run of white space a single space or a line break.
    std::istringstream words(text);
    std::string out, line;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. With indent 30 and width 100, a line of 64
        // characters still takes a word of 5 (30 + 64 + 1 + 5 = 100), while one of 6 starts a new
        // line. A word too long for any line stands alone uncut, and the test for an empty line
        // keeps a blank line from coming before it.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line is still held in `line` and gets no line break: the caller adds it.
    return out + line;
}

} // namespace

// Fills `options` as it goes, so after kHelp or kWrong it may hold some of the values. A flag
// given twice keeps its last value, except those with a list, which gather them all.
ParseOutcome ParseDesktopOptions(int argc, char** argv, DesktopOptions* options)
{
    for (int i = 1; i < argc; i++) {
        const Flag* flag = NULL;
        for (const Flag& candidate : kFlags) {
            if (strcmp(argv[i], candidate.name) == 0)
                flag = &candidate;
        }
        // `-h` has no row in the table, so it is the one argument that gets past this test with
        // flag still NULL. The next test relies on that.
        if (flag == NULL && strcmp(argv[i], "-h") != 0) {
            fprintf(stderr,
                    "lumitick-desktop: unknown flag %s (lumitick-desktop --help lists them)\n",
                    argv[i]);
            return ParseOutcome::kWrong;
        }
        // Help ends the parse at once: what follows it is not checked, but a mistake before it has
        // already returned kWrong.
        if (flag == NULL || strcmp(flag->name, "--help") == 0)
            return ParseOutcome::kHelp;
        if (flag->on != NULL) {
            // `->` binds tighter than `->*`, so this reads options->*(flag->on).
            options->*flag->on = true;
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "lumitick-desktop: %s wants %s\n", flag->name, flag->value);
            return ParseOutcome::kWrong;
        }
        // The next argument is the value even if it starts with a dash. That is how `--ticks -5`
        // reaches the range check and gets its message. The step of i keeps the value from being
        // read as a flag.
        const char* value = argv[++i];
        if (flag->text != NULL)
            options->*flag->text = value;
        else if (flag->list != NULL)
            (options->*flag->list).push_back(value);
        else if (!flag->take(value, options))
            return ParseOutcome::kWrong;
    }
    // Both start at -1 and their checks refuse negative numbers, so 0 or more means that the flag
    // was given.
    if (options->ticks >= 0 && options->seconds >= 0) {
        fprintf(stderr, "lumitick-desktop: give --ticks or --seconds, not both\n");
        return ParseOutcome::kWrong;
    }
    // The parse must come before the comparisons, as it is what sets `asked`. Without
    // `--presenter` nothing is refused, because a run of ticks is then headless anyway.
    PresenterKind asked = PresenterKind::kHeadless;
    if (options->ticks >= 0 && options->presenter != NULL &&
        ParsePresenterKind(options->presenter, &asked) && asked != PresenterKind::kHeadless &&
        asked != PresenterKind::kAuto) {
        fprintf(stderr, "lumitick-desktop: --ticks runs as fast as it can and shows nothing: give "
                        "--seconds to show the screen\n");
        return ParseOutcome::kWrong;
    }
    return ParseOutcome::kRun;
}

std::string DesktopHelp()
{
    constexpr size_t kColumn = 30; // where the meanings start
    constexpr size_t kWidth = 100;
    std::string help = "usage: lumitick-desktop [FLAG]...\n"
                       "Runs a desktop session: the Deskbar with its tray at the top right of a "
                       "virtual 800x600\nscreen, until it is asked to quit (lumictl quit), "
                       "interrupted, or its time is up, or until its\ntray is empty and no "
                       "window is open. Run again with --start while it runs, it only starts\n"
                       "those programs.\n\n";
    for (const Flag& flag : kFlags) {
        std::string name = std::string("  ") + flag.name;
        if (flag.value != NULL)
            name += std::string(" ") + flag.value;
        // At least two spaces part a name from its meaning. `  --boot DIR` has 12 characters and
        // gets 18 spaces; the `--at` row has 28 and just fits with 2. A longer name would have its
        // meaning start on the next line, in the same column.
        name += name.size() + 2 <= kColumn ? std::string(kColumn - name.size(), ' ')
                                           : "\n" + std::string(kColumn, ' ');
        help += name + Wrapped(Plain(flag.meaning), kColumn, kWidth) + "\n";
    }
    return help;
}

// A presenter asked for by name wins, even for a run with a snapshot or of no seconds. The rule
// below it applies only when none was named.
PresenterKind ChoosePresenter(const DesktopOptions& options)
{
    PresenterKind kind = PresenterKind::kHeadless;
    if (options.presenter != NULL && ParsePresenterKind(options.presenter, &kind))
        return kind;
    // Seconds are compared with 0 and not by sign: -1, no limit given, can be seen just as 5 can,
    // and only an exact 0 cannot.
    const bool seen = options.ticks < 0 && options.seconds != 0 && options.viewSnapshot == NULL &&
                      options.screenSnapshot == NULL;
    return seen ? PresenterKind::kAuto : PresenterKind::kHeadless;
}

// Checks the shape first, then the calendar. `fields` is untouched when the shape is wrong, but
// holds the refused numbers when only the calendar says no, so use it only after true.
bool ParseLocalTimeText(const char* text, tm* fields)
{
    // Digits where the pattern has a 9, the pattern's own character elsewhere.
    const char* pattern = "9999-99-99 99:99:99";
    // Equal lengths keep the loop below, which runs along the pattern, inside `text`.
    if (text == NULL || strlen(text) != strlen(pattern))
        return false;
    for (size_t i = 0; pattern[i] != '\0'; i++) {
        // The condition reads as: where the pattern has a 9, fail on anything but a digit;
        // elsewhere, fail on any other character.
        if (pattern[i] == '9' ? text[i] < '0' || text[i] > '9' : text[i] != pattern[i])
            return false;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The shape is already proven, so all six numbers are found. %d reads decimal even after a
    // leading zero: `08` is 8.
    sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second);
    *fields = tm{};
    // A tm counts years from 1900 and months from 0: 2024-03-05 is stored as 124, 2 and 5.
    fields->tm_year = year - 1900;
    fields->tm_mon = month - 1;
    fields->tm_mday = day;
    fields->tm_hour = hour;
    fields->tm_min = minute;
    fields->tm_sec = second;
    // -1 leaves open whether daylight saving time holds. The comparison at the end leaves this
    // field out, since timegm sets it in the copy.
    fields->tm_isdst = -1;
    // The calendar puts fields that overflow into the next ones (30 February is 2 March): a
    // date that exists comes back as it went in.
    tm normal = *fields;
    // timegm reads the fields as UTC, which has no gaps, so an hour that a zone skips still passes
    // here. It works on a copy because it rewrites what it is given.
    timegm(&normal);
    // 2023-02-29 comes back as 1 March and differs in month and day. 23:59:60 comes back as
    // 00:00:00 of the next day, and month 00 as December of the year before.
    return normal.tm_year == fields->tm_year && normal.tm_mon == fields->tm_mon &&
           normal.tm_mday == fields->tm_mday && normal.tm_hour == fields->tm_hour &&
           normal.tm_min == fields->tm_min && normal.tm_sec == fields->tm_sec;
}

} // namespace platform
