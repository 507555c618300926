// A font: a face of the platform's one family (plain or bold) at a size in pixels.
//
// Text is drawn with FreeType from the font fontconfig finds for the family (DejaVu Sans by
// default). Widths are sums of glyph advances; heights come from the face's metrics.
#pragma once

#include <SupportDefs.h>

struct font_height {
    float ascent;
    float descent;
    float leading;
};

// Faces (SetFace).
enum : uint16 {
    B_REGULAR_FACE = 0x0040,
    B_BOLD_FACE = 0x0020,
};

class BFont {
public:
    // The plain face at 10 pixels.
    BFont();
    BFont(const BFont& font);
    BFont(const BFont* font);
    BFont& operator=(const BFont& font);
    bool operator==(const BFont& font) const;
    bool operator!=(const BFont& font) const { return !(*this == font); }

    // Sizes outside 1 to 1000 are clamped into that range.
    void SetSize(float size);
    float Size() const;
    // B_BOLD_FACE for bold; anything else is plain.
    void SetFace(uint16 face);
    uint16 Face() const;

    void GetHeight(font_height* height) const;
    // The advance of the UTF-8 text (length bytes, or up to its NUL); 0 for NULL.
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;

private:
    float fSize;
    uint16 fFace;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
