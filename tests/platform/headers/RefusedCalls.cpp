// What the real API's headers refuse, ours refuse too. Compiled alone with one CASE_... defined,
// this file must fail with the diagnostic its test expects (CMakeLists.txt beside it); with none
// it holds the forms the clock writes instead, which must compile.
#include <cstring>

#include <Deskbar.h>
#include <GraphicsDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Rect.h>
#include <Roster.h>
#include <TranslationUtils.h>

#if defined(CASE_CONSTEXPR_POINT)
constexpr BPoint kPoint(1, 2); // a point writes out its copying: no literal type
#elif defined(CASE_CHAINED_INSET)
float InnerWidth(BRect rect)
{
    return rect.InsetBy(1, 1).Width(); // InsetBy returns nothing
}
#elif defined(CASE_MESSAGE_ZERO)
BMessage gMessage(0); // BMessage(uint32) or the hidden BMessage(BMessage*)
#elif defined(CASE_MEMCPY_COLOUR)
void Take(rgb_color* colour, const void* data)
{
    memcpy(colour, data, 4); // a colour writes out its assignment
}
#elif defined(CASE_CLOCK_STATUS)
bool gSet = set_real_time_clock(5) == B_OK; // the set returns nothing
#elif defined(CASE_CONSTANT_PATTERN)
constexpr pattern kPattern = B_SOLID_HIGH; // the patterns are extern constants
#elif defined(CASE_NULL_REPLY)
status_t Send(BMessenger& target, BMessage* message)
{
    return target.SendMessage(message, nullptr); // a reply handler, or a reply message?
}
#elif defined(CASE_NULL_MESSENGER)
BMessenger gMessenger(nullptr); // a handler, or a signature?
#elif defined(CASE_NULL_LAUNCH)
status_t Start()
{
    return be_roster->Launch("application/x-vnd.test-App", nullptr); // a message, or a list?
}
#elif defined(CASE_NULL_BITMAP)
BBitmap* Load()
{
    return BTranslationUtils::GetBitmap(nullptr); // a path, a reference or a stream?
}
#elif defined(CASE_NULL_ITEM)
status_t Add(BDeskbar& deskbar)
{
    return deskbar.AddItem(nullptr); // an add-on's entry, or a view?
}
#else
const BPoint kPoint(1, 2);
float InnerWidth(BRect rect)
{
    rect.InsetBy(1, 1);
    return rect.Width() + kPoint.x;
}
BMessage gMessage(static_cast<uint32>(0));
void Take(rgb_color* colour, const void* data)
{
    const uint8* bytes = static_cast<const uint8*>(data);
    colour->set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
}
status_t Send(BMessenger& target, BMessage* message)
{
    set_real_time_clock(5);
    return target.SendMessage(message, static_cast<BHandler*>(nullptr));
}
status_t Start(BDeskbar& deskbar, entry_ref* ref)
{
    BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr));
    deskbar.AddItem(ref);
    return be_roster->Launch("application/x-vnd.test-App", static_cast<BMessage*>(nullptr));
}
#endif
