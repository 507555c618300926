// lumictl: drives a running desktop over its control socket, for tests and for people.
//
//   lumictl [--boot DIR] snapshot FILE [--window TITLE | --view NAME] [--scale N]
//   lumictl [--boot DIR] click X Y [--button N]
//   lumictl [--boot DIR] click-label LABEL [--role ROLE] [--button N]
//   lumictl [--boot DIR] click-view NAME [--button N]
//   lumictl [--boot DIR] type TEXT
//   lumictl [--boot DIR] key BYTES [--code N] [--modifiers N]
//   lumictl [--boot DIR] tree
//   lumictl [--boot DIR] has-item NAME       (exit 0 when present, 1 when not)
//   lumictl [--boot DIR] count-items
//   lumictl [--boot DIR] quit
//
// Buttons: 1 primary, 2 secondary, 4 tertiary. Exit status 0 on success, 1 when the desktop
// refused, 2 for a wrong command line, 3 when no desktop answers.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <Message.h>

#include "deskbar/ControlChannel.h"
#include "deskbar/ControlRequests.h"
#include "storage/BootVolume.h"

namespace {

int Usage()
{
    fprintf(stderr, "usage: lumictl [--boot DIR] COMMAND ...\n"
                    "  snapshot FILE [--window TITLE | --view NAME] [--scale N]\n"
                    "  click X Y [--button N]      click-label LABEL [--role ROLE] [--button N]\n"
                    "  click-view NAME [--button N]\n"
                    "  type TEXT                   key BYTES [--code N] [--modifiers N]\n"
                    "  tree    has-item NAME    count-items    quit\n");
    return 2;
}

bool Number(const char* text, long* value)
{
    char* end = NULL;
    *value = strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// The snapshot's PNG from the reply, into the file the command line names.
int WritePicture(const BMessage& reply, const std::string& path)
{
    const void* png = NULL;
    ssize_t size = 0;
    if (reply.FindData("png", B_RAW_TYPE, &png, &size) != B_OK || size <= 0) {
        fprintf(stderr, "lumictl: the desktop sent no picture\n");
        return 1;
    }
    FILE* file = fopen(path.c_str(), "wb");
    const bool written = file != NULL && fwrite(png, 1, static_cast<size_t>(size), file) ==
                                             static_cast<size_t>(size);
    if (file == NULL || fclose(file) != 0 || !written) {
        fprintf(stderr, "lumictl: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--boot") {
        if (platform::SetBootVolumeRoot(args[1].c_str()) != B_OK) {
            fprintf(stderr, "lumictl: cannot use %s as the boot volume\n", args[1].c_str());
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return Usage();
    const std::string command = args[0];
    // Options after the positional arguments, as "--name value" pairs.
    auto option = [&args](const char* name) -> const char* {
        for (size_t i = 1; i + 1 < args.size(); i++)
            if (args[i] == name)
                return args[i + 1].c_str();
        return NULL;
    };
    long buttons = 1;
    if (const char* button = option("--button"); button != NULL && !Number(button, &buttons))
        return Usage();

    BMessage request;
    if (command == "snapshot" && args.size() >= 2) {
        request.what = platform::kSnapshot;
        if (const char* title = option("--window"))
            request.AddString("window", title);
        if (const char* view = option("--view"))
            request.AddString("view", view);
        long scale = 1;
        if (const char* text = option("--scale"); text != NULL && !Number(text, &scale))
            return Usage();
        request.AddInt32("scale", static_cast<int32>(scale));
    } else if (command == "click" && args.size() >= 3) {
        long x, y;
        if (!Number(args[1].c_str(), &x) || !Number(args[2].c_str(), &y))
            return Usage();
        request.what = platform::kClick;
        request.AddPoint("where", BPoint(x, y));
        request.AddInt32("buttons", static_cast<int32>(buttons));
    } else if (command == "click-label" && args.size() >= 2) {
        request.what = platform::kClick;
        request.AddString("label", args[1].c_str());
        if (const char* role = option("--role"))
            request.AddString("role", role);
        request.AddInt32("buttons", static_cast<int32>(buttons));
    } else if (command == "click-view" && args.size() >= 2) {
        request.what = platform::kClick;
        request.AddString("view", args[1].c_str());
        request.AddInt32("buttons", static_cast<int32>(buttons));
    } else if (command == "type" && args.size() >= 2) {
        request.what = platform::kType;
        request.AddString("text", args[1].c_str());
    } else if (command == "key" && args.size() >= 2) {
        long code = 0, modifiers = 0;
        if (const char* text = option("--code"); text != NULL && !Number(text, &code))
            return Usage();
        if (const char* text = option("--modifiers"); text != NULL && !Number(text, &modifiers))
            return Usage();
        request.what = platform::kKey;
        request.AddString("bytes", args[1].c_str());
        request.AddInt32("key", static_cast<int32>(code));
        request.AddInt32("modifiers", static_cast<int32>(modifiers));
    } else if (command == "tree") {
        request.what = platform::kTree;
    } else if (command == "has-item" && args.size() >= 2) {
        request.what = platform::kHasItem;
        request.AddString("name", args[1].c_str());
    } else if (command == "count-items") {
        request.what = platform::kCountItems;
    } else if (command == "quit") {
        request.what = platform::kQuit;
    } else {
        return Usage();
    }

    BMessage reply;
    if (platform::SendControlRequest(request, &reply) != B_OK) {
        fprintf(stderr, "lumictl: no desktop answers at %s\n",
                platform::ControlSocketPath().c_str());
        return 3;
    }
    if (reply.what != platform::kReplyOK) {
        const char* error = "refused";
        reply.FindString("error", &error);
        fprintf(stderr, "lumictl: %s\n", error);
        return 1;
    }
    if (command == "snapshot")
        return WritePicture(reply, args[1]);
    const char* tree = NULL;
    bool present = false;
    int32 count = 0;
    if (reply.FindString("tree", &tree) == B_OK)
        fputs(tree, stdout);
    if (command == "has-item" && reply.FindBool("result", &present) == B_OK)
        return present ? 0 : 1;
    if (command == "count-items" && reply.FindInt32("result", &count) == B_OK)
        printf("%d\n", static_cast<int>(count));
    return 0;
}
