// The `lumitick` command: the application role of the clock's image, which it links.
#include <cstdio>
#include <cstring>

extern "C" int lumitick_main();

namespace {

// What --help prints (and the manual page is made from).
constexpr char kHelp[] =
    "usage: lumitick [--help]\n"
    "Puts the clock in the tray of the desktop that runs on the boot volume ($LUMITICK_BOOT,\n"
    "else ~/.local/share/lumitick/boot), unless it is there already; without a desktop it ends\n"
    "quietly. lumitick-desktop --start lumitick starts a desktop first where none runs.\n"
    "\n"
    "  --help    print this, then exit\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kHelp, stdout);
        return 0;
    }
    if (argc > 1) {
        fprintf(stderr, "lumitick: takes no arguments but --help\n");
        return 2;
    }
    return lumitick_main();
}
