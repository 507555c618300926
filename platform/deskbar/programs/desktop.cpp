// The desktop program: the Deskbar of a headless session at the top right of a virtual screen,
// hosting the add-ons of its tray until asked to quit. Its flags are in README.md; the program
// itself lives in deskbar/DesktopMain.cpp, beside the Deskbar it drives.
#include "deskbar/programs/DesktopMain.h"

int main(int argc, char** argv)
{
    return platform::DesktopMain(argc, argv);
}
