// A minimal application image that runs inside the process that launches it: it counts its
// launches and keeps the code of the message it was given, for the roster's tests to read.
#include <Message.h>

extern "C" {

int test_app_launches = 0;
uint32 test_app_message = 0;

status_t launch_desktop_app(const BMessage* initialMessage)
{
    if (initialMessage != nullptr && initialMessage->what == 'fail')
        return B_BUSY;
    test_app_launches++;
    test_app_message = initialMessage != nullptr ? initialMessage->what : 0;
    return B_OK;
}
}
