// lumictl: drives a running desktop over its control socket, for tests and for people. Its
// options and commands, with what each does, are in kEntries below (`lumictl --help`, and
// README.md's table word for word).
//
// Exit status 0 on success, 1 when the desktop refused, 2 for a wrong command line, 3 when no
// desktop answers.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <Message.h>

#include "deskbar/control/ControlChannel.h"
#include "deskbar/control/ControlRequests.h"
#include "storage/BootVolume.h"

namespace {

// An option or a command: how it is written, and what it does. Markdown code marks (`...`)
// and the escaped bar (\\|) are the README's; the help shows the text without them.
struct Entry {
    // The name comes first, then its arguments; Help puts this on one line and the meaning,
    // indented further, on the next.
    const char* usage;
    const char* meaning;
};

// The options main reads before the command word. Those that belong to one command, such as
// --scale, stand after it and are listed in kCommands. This table feeds the help alone, so a new
// option needs a branch in main as well.
const Entry kOptions[] = {
    {"--boot DIR",
     "the boot volume of the desktop to drive, a folder relative to the current one or absolute "
     "(default: the desktop's, `$LUMITICK_BOOT` else `~/.local/share/lumitick/boot`)"},
    {"--wait S",
     "try again for up to S seconds while no desktop answers or it refuses (one that is still "
     "starting); a refused request changes nothing"},
    {"--help", "print the options and commands with what they do, then exit"},
};

// BuildRequest does not consult this table: it has its own chain of names and argument counts. A
// command added or renamed here must be changed there too, or the help would describe something
// that ends in a usage error.
const Entry kCommands[] = {
    {"snapshot FILE [--window TITLE \\| --view NAME] [--scale N]",
     "a PNG of the screen, of a window or of a view (scale 1 to 4; the desktop sends the "
     "picture, lumictl writes FILE)"},
    {"click X Y [--button N]",
     "press and release at a screen point (1 primary, 2 secondary, 4 tertiary)"},
    {"click-label LABEL [--role ROLE] [--button N]",
     "the same on the middle of an accessibility entry"},
    {"click-view NAME [--button N]", "the same on the middle of a view"},
    {"type TEXT", "type the text, one key per character, into the active window"},
    {"key BYTES [--code N] [--modifiers N]",
     "press and release one key: its bytes (UTF-8), key code and modifiers"},
    {"tree", "print the accessibility tree: every window, control and menu item, with its frame"},
    {"has-item NAME", "ask the Deskbar: exit 0 when the tray has an item of that name, 1 when not"},
    {"count-items", "print how many items the tray has"},
    {"quit", "stop the desktop: its windows are asked to quit, each saving what it keeps, then "
             "the tray is saved (so do SIGINT, SIGTERM and SIGHUP)"},
};

// Goes through the text once, dropping backquotes and the backslash of an escaped bar: "TITLE \|
// --view NAME" comes out as "TITLE | --view NAME".
std::string Plain(const char* text)
{
    std::string plain;
    for (const char* c = text; *c != '\0'; c++) {
        // Reading c[1] stays inside the string, since at the last character it is the closing NUL.
        // A backslash before anything but a bar is kept.
        if (*c == '\\' && c[1] == '|')
            continue;
        if (*c != '`')
            plain += *c;
    }
    return plain;
}

std::string Help()
{
    std::string help = "usage: lumictl [--boot DIR] [--wait S] COMMAND ...\n"
                       "Drives the desktop that runs on the boot volume, over its control "
                       "socket.\n";
    // The entries are taken as a reference to the array itself, because the two tables differ in
    // length and the loop needs that length; a plain pointer would lose it.
    const auto list = [&help](const char* title, const auto& entries) {
        help += std::string("\n") + title + ":\n";
        for (const Entry& entry : entries)
            help += "  " + Plain(entry.usage) + "\n      " + Plain(entry.meaning) + "\n";
    };
    list("options", kOptions);
    list("commands", kCommands);
    return help;
}

// A wrong command line: what is wrong, and where the right one is told.
int Usage(const std::string& why)
{
    // Returns the exit status for main to pass on, so a caller can report and leave in one
    // statement.
    fprintf(stderr, "lumictl: %s (lumictl --help lists the commands)\n", why.c_str());
    return 2;
}

// Takes a decimal number only if it fills the whole text: "40" gives 40 and "-5" gives -5, while
// "", "abc" and "4x" are refused. The value is written even on refusal, so callers must drop it
// then.
bool Number(const char* text, long* value)
{
    char* end = NULL;
    *value = strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// The snapshot's PNG from the reply, into the file the command line names.
int WritePicture(const BMessage& reply, const std::string& path)
{
    // Points into the reply's own storage: nothing to free here, and the reply has to outlive the
    // write.
    const void* png = NULL;
    ssize_t size = 0;
    if (reply.FindData("png", B_RAW_TYPE, &png, &size) != B_OK || size <= 0) {
        fprintf(stderr, "lumictl: the desktop sent no picture\n");
        return 1;
    }
    // Opening truncates an existing file, so it waits until a picture is in hand; a refused or
    // empty snapshot leaves the old file as it was.
    FILE* file = fopen(path.c_str(), "wb");
    const bool written = file != NULL && fwrite(png, 1, static_cast<size_t>(size), file) ==
                                             static_cast<size_t>(size);
    // The order matters: fclose runs before the write's result is looked at, so an opened file is
    // closed on either outcome. Its own result counts too, as buffered bytes may reach the disk
    // only then.
    if (file == NULL || fclose(file) != 0 || !written) {
        fprintf(stderr, "lumictl: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

// The request of the command line's command (args[0] and what follows); false when it is not
// one lumictl knows, or not written as it wants.
bool BuildRequest(const std::vector<std::string>& args, BMessage* request)
{
    // There must be at least one argument, which main checks before calling.
    const std::string& command = args[0];
    // Options after the positional arguments, as "--name value" pairs.
    auto option = [&args](const char* name) -> const char* {
        // Starts after the command word and stops one short of the end, so that a value follows
        // the name it finds. With a name given twice the first one wins. The pointer returned is
        // into args, which must stay unchanged while it is used.
        for (size_t i = 1; i + 1 < args.size(); i++)
            if (args[i] == name)
                return args[i + 1].c_str();
        return NULL;
    };
    // Read ahead of the chain because three click commands share it. Without the option it stays
    // 1, the primary button.
    long buttons = 1;
    if (const char* button = option("--button"); button != NULL && !Number(button, &buttons))
        return false;

    // The counts in this chain include the command word, so 2 here means a FILE was given. FILE
    // itself is not put in the request; main uses it once the reply is in.
    if (command == "snapshot" && args.size() >= 2) {
        request->what = platform::kSnapshot;
        if (const char* title = option("--window"))
            request->AddString("window", title);
        if (const char* view = option("--view"))
            request->AddString("view", view);
        long scale = 1;
        // Failing here leaves the request half filled, which does no harm as main then exits
        // without sending it.
        if (const char* text = option("--scale"); text != NULL && !Number(text, &scale))
            return false;
        request->AddInt32("scale", static_cast<int32>(scale));
    } else if (command == "click" && args.size() >= 3) {
        long x, y;
        if (!Number(args[1].c_str(), &x) || !Number(args[2].c_str(), &y))
            return false;
        // All three click commands send the same request code and differ in the field that names
        // the target: "where" for a point, "label" with an optional "role", or "view".
        request->what = platform::kClick;
        request->AddPoint("where", BPoint(x, y));
        request->AddInt32("buttons", static_cast<int32>(buttons));
    } else if (command == "click-label" && args.size() >= 2) {
        request->what = platform::kClick;
        request->AddString("label", args[1].c_str());
        if (const char* role = option("--role"))
            request->AddString("role", role);
        request->AddInt32("buttons", static_cast<int32>(buttons));
    } else if (command == "click-view" && args.size() >= 2) {
        request->what = platform::kClick;
        request->AddString("view", args[1].c_str());
        request->AddInt32("buttons", static_cast<int32>(buttons));
    } else if (command == "type" && args.size() >= 2) {
        request->what = platform::kType;
        request->AddString("text", args[1].c_str());
    } else if (command == "key" && args.size() >= 2) {
        // Both are sent even when not given, as 0.
        long code = 0, modifiers = 0;
        if (const char* text = option("--code"); text != NULL && !Number(text, &code))
            return false;
        if (const char* text = option("--modifiers"); text != NULL && !Number(text, &modifiers))
            return false;
        request->what = platform::kKey;
        request->AddString("bytes", args[1].c_str());
        request->AddInt32("key", static_cast<int32>(code));
        request->AddInt32("modifiers", static_cast<int32>(modifiers));
    } else if (command == "tree") {
        request->what = platform::kTree;
    } else if (command == "has-item" && args.size() >= 2) {
        request->what = platform::kHasItem;
        request->AddString("name", args[1].c_str());
    } else if (command == "count-items") {
        request->what = platform::kCountItems;
    } else if (command == "quit") {
        request->what = platform::kQuit;
    } else {
        return false;
    }
    return true;
}

// Sends the request; with `wait` seconds, again and again while no desktop answers or it
// refuses (a refused request changed nothing). What SendControlRequest said last.
status_t Send(const BMessage& request, double wait, BMessage* reply)
{
    // Measured on the steady clock, so that setting the system's time does not stretch or cut the
    // wait.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int64>(wait * 1000));
    for (;;) {
        const status_t status = platform::SendControlRequest(request, reply);
        // A refusal is an answer that arrived, so the status is B_OK and only the reply's code
        // tells it from success. The caller has to make the same check after B_OK.
        const bool refused = status == B_OK && reply->what != platform::kReplyOK;
        // Tested after the request, so at least one is sent even with a wait of 0. With 0.12
        // seconds and instant refusals, requests go out at about 0, 50, 100 and 150 ms, and the
        // last one's result is returned.
        if ((status == B_OK && !refused) || std::chrono::steady_clock::now() >= end)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    double wait = 0;
    // Consumes leading options until the first word without "--", which is the command; what
    // follows it is left for BuildRequest.
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
        // Handled before the check for a value, being the one option here that takes none.
        if (args[0] == "--help") {
            fputs(Help().c_str(), stdout);
            return 0;
        }
        if (args.size() < 2)
            return Usage(args[0] + " wants a value");
        if (args[0] == "--boot") {
            // Made here first, so that a refusal comes with the host's reason.
            std::error_code error;
            // Made absolute against the current folder, as the help promises for a relative DIR.
            const std::string boot = std::filesystem::absolute(args[1], error).string();
            if (!error)
                std::filesystem::create_directories(boot, error);
            // Two kinds of failure meet here: one from the host, with its own message, and one
            // from SetBootVolumeRoot, which leaves the error code clear and gets the fixed text
            // below.
            if (error || platform::SetBootVolumeRoot(boot.c_str()) != B_OK) {
                fprintf(stderr, "lumictl: cannot use %s as the boot volume: %s\n", args[1].c_str(),
                        error ? error.message().c_str() : "its folders cannot be made there");
                return 2;
            }
        } else if (args[0] == "--wait") {
            char* end = NULL;
            wait = strtod(args[1].c_str(), &end);
            // Written as a negated range so that "nan", which strtod accepts, fails too: every
            // comparison with it is false. "inf" fails the upper bound.
            if (end == args[1].c_str() || *end != '\0' || !(wait >= 0 && wait <= 3600))
                return Usage("--wait wants a number of seconds up to 3600");
        } else {
            return Usage("unknown option " + args[0]);
        }
        // Drops the option and its value; the size check above guarantees that both are there.
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return Usage("no command");
    BMessage request;
    if (!BuildRequest(args, &request))
        return Usage("cannot read the command " + args[0] + " as written");
    const std::string& command = args[0];

    BMessage reply;
    if (Send(request, wait, &reply) != B_OK) {
        fprintf(stderr, "lumictl: no desktop answers at %s\n",
                platform::ControlSocketPath().c_str());
        return 3;
    }
    // The desktop's reason goes to standard error, which keeps standard output for results such as
    // the tree or the count.
    if (reply.what != platform::kReplyOK) {
        const char* error = "refused";
        reply.FindString("error", &error);
        fprintf(stderr, "lumictl: %s\n", error);
        return 1;
    }
    // The second argument exists, because BuildRequest accepts a snapshot only with one.
    if (command == "snapshot")
        return WritePicture(reply, args[1]);
    const char* tree = NULL;
    bool present = false;
    int32 count = 0;
    if (reply.FindString("tree", &tree) == B_OK)
        fputs(tree, stdout);
    // Status 1 is an answer here and comes without a message, whereas a refusal gives 1 with text
    // on standard error.
    if (command == "has-item" && reply.FindBool("result", &present) == B_OK)
        return present ? 0 : 1;
    if (command == "count-items" && reply.FindInt32("result", &count) == B_OK)
        printf("%d\n", static_cast<int>(count));
    return 0;
}
