// The display settings file "Lumitick": one flattened message with the eight display options.
#include "replicant/LumitickReplicant.h"

#include <Autolock.h>
#include <DataIO.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

#include "replicant/SettingsFile.h"

namespace {

struct FlagKey {
    const char* key;
    bool DisplayOptions::*flag;
};

// The bool keys in the file's order.
constexpr FlagKey kFlagKeys[] = {
    {"seconds", &DisplayOptions::showSeconds},    {"24hr", &DisplayOptions::hour24},
    {"crazydate", &DisplayOptions::americanDate}, {"gmt_date", &DisplayOptions::gmtDate},
    {"gmt_time", &DisplayOptions::gmtTime},       {"blinkybill", &DisplayOptions::blinking},
};

// Takes the first four bytes of an 'RGBC' field, if it has them.
void FindColour(BMessage* message, const char* key, rgb_color* colour)
{
    const void* data = NULL;
    ssize_t size = 0;
    if (message->FindData(key, B_RGB_COLOR_TYPE, &data, &size) == B_OK &&
        size >= static_cast<ssize_t>(sizeof(rgb_color))) {
        const uint8* bytes = static_cast<const uint8*>(data);
        colour->set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
}

} // namespace

void LumitickReplicant::ReadSettings()
{
    options.showSeconds = true;
    options.hour24 = false;
    options.americanDate = false;
    options.gmtDate = false;
    options.gmtTime = false;
    options.blinking = false;
    options.fgColor = BeBlack;
    options.bgColor = DBBackground;

    BPath path;
    find_directory(B_USER_SETTINGS_DIRECTORY, &path, false, NULL);
    path.Append(kDisplaySettingsFileName, true);

    BFile file(path.Path(), B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return;
    // A file that holds no message leaves an empty one: the defaults stand.
    BMessage settings;
    settings.Unflatten(&file);
    LoadSettings(&settings);
}

void LumitickReplicant::LoadSettings(BMessage* message)
{
    for (const FlagKey& entry : kFlagKeys) {
        bool value;
        if (message->FindBool(entry.key, &value) == B_OK)
            options.*entry.flag = value;
    }
    FindColour(message, "fgcolor", &options.fgColor);
    FindColour(message, "bgcolor", &options.bgColor);
}

void LumitickReplicant::SaveSettings()
{
    BMessage settings(static_cast<uint32>(0));
    for (const FlagKey& entry : kFlagKeys)
        settings.AddBool(entry.key, options.*entry.flag);
    settings.AddData("fgcolor", B_RGB_COLOR_TYPE, &options.fgColor, sizeof(rgb_color), true, 1);
    settings.AddData("bgcolor", B_RGB_COLOR_TYPE, &options.bgColor, sizeof(rgb_color), true, 1);

    BMallocIO flattened;
    if (settings.Flatten(&flattened) == B_OK)
        WriteSettingsFile(kDisplaySettingsFileName, flattened.Buffer(), flattened.BufferLength());

    // A snapshot under the lock: an open updater window may be editing the record.
    UTSettings record;
    {
        BAutolock lock(utSettings->settingsLock);
        record = utSettings->record;
    }
    SaveUTSettings(record);
}

void LumitickReplicant::SetFGColor(rgb_color colour)
{
    options.fgColor = colour;
}

void LumitickReplicant::SetBGColor(rgb_color colour)
{
    options.bgColor = colour;
}
