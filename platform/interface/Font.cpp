/*
 * Implements BFont as a size and a face, and defines the shared plain and bold fonts. The setters
 * keep both values within what the class supports, and measuring turns them into a GlyphStyle for
 * the font engine.
 */
#include <Font.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "interface/FontStyle.h"

namespace {

constexpr float kDefaultSize = 10;

BFont MakeBold()
{
    BFont font;
    font.SetFace(B_BOLD_FACE);
    return font;
}

const BFont kPlain;
const BFont kBold = MakeBold();

} // namespace

const BFont* be_plain_font = &kPlain;
const BFont* be_bold_font = &kBold;

BFont::BFont() : fSize(kDefaultSize), fFace(B_REGULAR_FACE) {}

BFont::BFont(const BFont& font) = default;

// Starts from the defaults, so a NULL font gives the plain one at size 10.
BFont::BFont(const BFont* font) : BFont()
{
    if (font != NULL)
        *this = *font;
}

BFont& BFont::operator=(const BFont& font) = default;

bool BFont::operator==(const BFont& font) const
{
    return fSize == font.fSize && fFace == font.fFace;
}

void BFont::SetSize(float size)
{
    // NaN is dropped first because clamp would let it through. Other values are forced into range:
    // 0 becomes 1 and 5000 becomes 1000.
    if (std::isnan(size))
        return;
    fSize = std::clamp(size, 1.0f, 1000.0f);
}

float BFont::Size() const
{
    return fSize;
}

void BFont::SetFace(uint16 face)
{
    // Bold counts only when it is the whole value; bold combined with another face bit becomes
    // regular.
    fFace = face == B_BOLD_FACE ? B_BOLD_FACE : B_REGULAR_FACE;
}

uint16 BFont::Face() const
{
    return fFace;
}

void BFont::GetHeight(font_height* height) const
{
    if (height == NULL)
        return;
    const platform::LineMetrics line =
        platform::FontEngine::Default().Metrics(platform::GlyphStyleOf(*this));
    height->ascent = line.ascent;
    height->descent = line.descent;
    height->leading = line.leading;
}

float BFont::StringWidth(const char* string) const
{
    if (string == NULL)
        return 0;
    return StringWidth(string, static_cast<int32>(std::strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const
{
    if (string == NULL || length <= 0)
        return 0;
    // Up to the NUL when it comes first.
    const void* nul = std::memchr(string, 0, static_cast<size_t>(length));
    // `length` is an upper limit: "abc" with 10 measures three bytes, with 2 just "ab".
    if (nul != NULL)
        length = static_cast<int32>(static_cast<const char*>(nul) - string);
    return platform::FontEngine::Default().StringWidth(platform::GlyphStyleOf(*this), string,
                                                       length);
}
