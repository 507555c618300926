// The application entry of the image. The `lumitick` command calls it; the Deskbar, which loads
// the same image as an add-on, never does.
#include "app/LumitickApp.h"

extern "C" int lumitick_main()
{
    new LumitickApp();
    be_app->Run();
    if (be_app != NULL)
        delete be_app;
    return 0;
}
