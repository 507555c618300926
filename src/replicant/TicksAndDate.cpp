// Ticks, the time and date they read, the date display and the press that shows the date.
#include "replicant/LumitickReplicant.h"

#include <ctime>

#include <AppDefs.h>

namespace {

constexpr int32 kCountdownReload = 50;     // ticks
constexpr int32 kCountdownAfterHiding = 5; // ticks

// The calendar time broken down in UTC or in the local zone.
struct tm ReadClock(bool utc)
{
    time_t now = time(NULL);
    struct tm fields = {};
    if (utc)
        gmtime_r(&now, &fields);
    else
        localtime_r(&now, &fields);
    return fields;
}

} // namespace

void LumitickReplicant::Tick()
{
    if (dateCountdown > 0)
        dateCountdown--;
    else if (dateShown)
        HideDate();
    else
        dateCountdown = kCountdownReload;

    GetTime();
    GetDate();
    FillDigitSlots();
    Render();
}

void LumitickReplicant::GetTime()
{
    const struct tm now = ReadClock(options.gmtTime);
    hour = now.tm_hour;
    if (!options.hour24) {
        if (hour > 12)
            hour -= 12;
        else if (hour == 0)
            hour = 12;
    }
    minute = now.tm_min;
    second = now.tm_sec;
}

void LumitickReplicant::GetDate()
{
    // A reading of its own: the date may come from another zone than the time.
    const struct tm now = ReadClock(options.gmtDate);
    dateFirst = now.tm_mday;
    dateSecond = now.tm_mon + 1;
    if (options.americanDate) {
        dateFirst = now.tm_mon + 1;
        dateSecond = now.tm_mday;
    }
    dateYear = (now.tm_year + 1900) % 100;
}

void LumitickReplicant::FillDigitSlots()
{
    const int32 numbers[6] = {hour, minute, second, dateFirst, dateSecond, dateYear};
    BString* texts[6] = {&hourText,      &minuteText,     &secondText,
                         &dateFirstText, &dateSecondText, &dateYearText};

    for (int field = 0; field < 6; field++) {
        BString& text = *texts[field];
        text = "";
        text << numbers[field];

        // Every field shows two figures: one character gets a leading zero.
        const bool single = text.Length() == 1;
        const char tens = single ? '0' : text[0];
        const char units = single ? text[0] : text[1];

        const int slot = field * 2;
        if (skinned) {
            skinIndices[slot] = tens - '0';
            skinIndices[slot + 1] = units - '0';
        } else {
            digits[slot] = GetDigit(tens);
            digits[slot + 1] = GetDigit(units);
        }
    }
}

void LumitickReplicant::ShowDate()
{
    if (!options.showSeconds)
        ResizeBy(skinned ? kSecondsWidthSkin : kSecondsWidthPolygon, 0);
    // This frame still shows the time, at the new width; the date follows from the next one.
    Render();
    dateShown = true;
    TidyDeskbar();
}

void LumitickReplicant::HideDate()
{
    if (!options.showSeconds)
        ResizeBy(-(skinned ? kSecondsWidthSkin : kSecondsWidthPolygon), 0);
    Render();
    dateShown = false;
    TidyDeskbar();
}

void LumitickReplicant::MouseDown(BPoint where)
{
    BPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);

    if (buttons == B_PRIMARY_MOUSE_BUTTON) {
        if (!dateShown) {
            ShowDate();
        } else {
            HideDate();
            dateCountdown = kCountdownAfterHiding;
        }
        return;
    }
    OpenPopUp(where);
}
