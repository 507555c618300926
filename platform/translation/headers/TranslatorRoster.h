// The set of image translators. Only the default roster exists; it knows every format the
// platform's decoder reads (PNG, BMP, GIF, JPEG, TGA, PNM), recognised by content.
#pragma once

class BTranslatorRoster {
public:
    static BTranslatorRoster* Default();

private:
    BTranslatorRoster() = default;
};
