// An application image that runs inside the desktop in place of the clock's viewer ("Launch
// Horavue..."): it opens a window that never agrees to quit, for the shutdown's tests.
#include <Message.h>
#include <Window.h>

namespace {

class StubbornWindow : public BWindow {
public:
    StubbornWindow()
        : BWindow(BRect(300, 300, 460, 380), "Stubborn", B_TITLED_WINDOW, B_NOT_RESIZABLE)
    {
    }
    bool QuitRequested() override { return false; }
};

} // namespace

extern "C" status_t launch_desktop_app(const BMessage*)
{
    (new StubbornWindow())->Show();
    return B_OK;
}
