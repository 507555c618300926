// The replicant's persisted display state, stored in the settings file "Lumitick".
#pragma once

#include <GraphicsDefs.h>

struct DisplayOptions {
    bool showSeconds;  // "seconds"
    bool hour24;       // "24hr"
    bool americanDate; // "crazydate": month before day
    bool gmtDate;      // "gmt_date"
    bool gmtTime;      // "gmt_time"
    bool blinking;     // "blinkybill": kept in the file, nothing draws by it
    rgb_color fgColor; // "fgcolor"
    rgb_color bgColor; // "bgcolor"
};

inline constexpr char kDisplaySettingsFileName[] = "Lumitick";
