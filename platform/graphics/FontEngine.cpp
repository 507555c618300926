/*
 * Measures and draws UTF-8 text with a plain and a bold face that fontconfig picks and FreeType
 * opens on first use. Measuring and drawing take fLock, get the face at the wanted size from
 * FaceFor, then step through the text with NextCodepoint and fetch a cached mask for each code
 * point from GlyphFor. GlyphFor renders at whatever size was last set on the face, so it must
 * follow FaceFor for the same style under the same hold of the lock.
 */
#include "graphics/FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace platform {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
constexpr int32 kMaxPixelSize = 1000;

// Rounds to the nearest pixel and keeps the result in 1..1000: 12.5 gives 13 and 0.2 gives 1.
// FaceFor and the glyph cache key must both use this value, or a mask would be filed under the
// wrong size.
int32 PixelSize(const GlyphStyle& style)
{
    return std::clamp(static_cast<int32>(std::lround(style.size)), 1, kMaxPixelSize);
}

// The font file fontconfig picks for the family and weight; empty when it finds none.
std::string FindFontFile(bool bold)
{
    std::string path;
    // A configuration of our own, dropped after the lookup: nothing of fontconfig stays behind.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == NULL)
        return path;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == NULL) {
        FcConfigDestroy(config);
        return path;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The configuration's substitution rules go first and the defaults then fill what is still
    // unset; FcFontMatch expects both to have been applied.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = NULL;
        // The string belongs to `match`, so it is copied into `path` before the pattern is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != NULL)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

} // namespace

struct FontEngine::Face {
    int32 index = 0;
    std::string path;
    FT_Face face = NULL;
    // Starts at 0, which PixelSize never returns, so the first FaceFor call for a face sets its
    // size.
    int32 pixelSize = 0; // the size last set on `face`
};

// Needs *p < end, because the first byte is read unchecked. Each call consumes at least one byte,
// so loops over a text end even on malformed input. The lead byte gives the count of continuation
// bytes, each adding six bits: E2 82 AC starts with 2, then 130, then 8364, which is U+20AC.
uint32 NextCodepoint(const char** p, const char* end)
{
    const auto* s = reinterpret_cast<const unsigned char*>(*p);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const uint32 first = *s++;
    int extra = 0;
    uint32 code = 0;
    if (first < 0x80) {
        *p = reinterpret_cast<const char*>(s);
        return first;
    } else if ((first & 0xe0) == 0xc0) {
        extra = 1;
        code = first & 0x1f;
    } else if ((first & 0xf0) == 0xe0) {
        extra = 2;
        code = first & 0x0f;
    } else if ((first & 0xf8) == 0xf0) {
        extra = 3;
        code = first & 0x07;
    } else {
        *p = reinterpret_cast<const char*>(s);
        return 0xfffd;
    }
    for (int i = 0; i < extra; i++) {
        // The byte that breaks a sequence is not consumed and starts the next code point: C3 41
        // reads as U+FFFD, then 'A'.
        if (s >= e || (*s & 0xc0) != 0x80) {
            *p = reinterpret_cast<const char*>(s);
            return 0xfffd;
        }
        code = (code << 6) | (*s++ & 0x3f);
    }
    *p = reinterpret_cast<const char*>(s);
    return code;
}

FontEngine& FontEngine::Default()
{
    // Never destroyed: a window's thread (an open menu, say) may still draw text while the
    // process runs its exit handlers.
    static FontEngine* engine = new FontEngine;
    return *engine;
}

FontEngine::FontEngine() = default;

// Faces go before the library, since FT_Done_FreeType also frees the faces still open in it.
FontEngine::~FontEngine()
{
    for (auto& face : fFaces) {
        if (face != NULL && face->face != NULL)
            FT_Done_Face(face->face);
    }
    if (fLibrary != NULL)
        FT_Done_FreeType(static_cast<FT_Library>(fLibrary));
}

FontEngine::Face* FontEngine::FaceFor(const GlyphStyle& style)
{
    // Called with fLock held.
    if (!fLoaded) {
        // Set before the attempt, so a failed load is not repeated on each call; later calls just
        // return NULL.
        fLoaded = true;
        FT_Library library = NULL;
        if (FT_Init_FreeType(&library) == 0) {
            fLibrary = library;
            for (int i = 0; i < 2; i++) {
                auto face = std::make_unique<Face>();
                face->index = i;
                face->path = FindFontFile(i == 1);
                if (!face->path.empty() &&
                    FT_New_Face(library, face->path.c_str(), 0, &face->face) != 0)
                    face->face = NULL;
                fFaces[i] = std::move(face);
            }
            // No bold face of its own: bold text uses the plain one.
            if (fFaces[1]->face == NULL && fFaces[0]->face != NULL) {
                // The file is opened a second time instead of sharing the handle, so each Face
                // keeps its own current size.
                fFaces[1]->path = fFaces[0]->path;
                FT_New_Face(library, fFaces[1]->path.c_str(), 0, &fFaces[1]->face);
            }
        }
    }
    if (fLibrary == NULL)
        return NULL;
    Face* face = fFaces[style.bold ? 1 : 0].get();
    if (face == NULL || face->face == NULL)
        return NULL;
    const int32 size = PixelSize(style);
    if (face->pixelSize != size) {
        if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(size)) != 0)
            return NULL;
        face->pixelSize = size;
    }
    return face;
}

bool FontEngine::IsUsable()
{
    std::lock_guard<std::mutex> lock(fLock);
    return FaceFor(GlyphStyle{}) != NULL;
}

const char* FontEngine::FacePath(bool bold)
{
    std::lock_guard<std::mutex> lock(fLock);
    GlyphStyle style;
    style.bold = bold;
    Face* face = FaceFor(style);
    // The pointer outlives the lock: paths are written only during the one-time load, so it stays
    // valid as long as the engine.
    return face != NULL ? face->path.c_str() : "";
}

const FontEngine::Glyph* FontEngine::GlyphFor(Face& face, int32 pixelSize, uint32 codepoint)
{
    // Face in the top byte, size from bit 32, code point in the low 32 bits: bold 'A' at 12 pixels
    // is 0x0100000C00000041. The size limit keeps the fields apart.
    const uint64 key = (static_cast<uint64>(face.index) << 56) |
                       (static_cast<uint64>(pixelSize) << 32) | codepoint;
    auto found = fGlyphs.find(key);
    if (found != fGlyphs.end())
        return found->second.get();
    auto glyph = std::make_unique<Glyph>();
    // Index 0, for a character the font lacks, loads the font's missing-glyph shape.
    const FT_UInt index = FT_Get_Char_Index(face.face, codepoint);
    // If loading or rendering fails, the glyph stays empty with advance 0 and is cached like that,
    // so it is not tried again.
    if (FT_Load_Glyph(face.face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = face.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph->left = slot->bitmap_left;
        glyph->top = slot->bitmap_top;
        glyph->width = static_cast<int32>(bitmap.width);
        glyph->height = static_cast<int32>(bitmap.rows);
        // FreeType counts in 64ths of a pixel: 435 is 6.8 and becomes 7. Whole advances make text
        // widths whole too.
        glyph->advance = std::round(slot->advance.x / 64.0f);
        glyph->coverage.resize(static_cast<size_t>(glyph->width) * glyph->height);
        // Rows are copied one by one because the bitmap's pitch can differ from its width; the
        // stored mask is packed, so DrawString passes the width as pitch.
        for (int32 y = 0; y < glyph->height; y++) {
            std::memcpy(glyph->coverage.data() + static_cast<size_t>(y) * glyph->width,
                        bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch,
                        static_cast<size_t>(glyph->width));
        }
    }
    // The map owns the glyph through a pointer, so this address survives later insertions and
    // rehashing.
    const Glyph* result = glyph.get();
    fGlyphs.emplace(key, std::move(glyph));
    return result;
}

LineMetrics FontEngine::Metrics(const GlyphStyle& style)
{
    LineMetrics line;
    std::lock_guard<std::mutex> lock(fLock);
    Face* face = FaceFor(style);
    if (face == NULL)
        return line;
    const FT_Size_Metrics& metrics = face->face->size->metrics;
    line.ascent = std::ceil(metrics.ascender / 64.0f);
    // FreeType's descender is negative below the baseline. Rounding both parts up can exceed the
    // line height, hence the floor of 0 on leading: 713, -181 and 894 give 12, 3 and 14 - 12 - 3 =
    // -1, so 0.
    line.descent = std::ceil(-metrics.descender / 64.0f);
    line.leading = std::max(0.0f, std::ceil(metrics.height / 64.0f) - line.ascent - line.descent);
    return line;
}

float FontEngine::StringWidth(const GlyphStyle& style, const char* utf8, int32 length)
{
    if (utf8 == NULL || length <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(fLock);
    Face* face = FaceFor(style);
    if (face == NULL)
        return 0;
    const int32 size = PixelSize(style);
    float width = 0;
    const char* end = utf8 + length;
    for (const char* p = utf8; p < end;)
        width += GlyphFor(*face, size, NextCodepoint(&p, end))->advance;
    return width;
}

PixelRect FontEngine::DrawString(Painter& painter, const GlyphStyle& style, const char* utf8,
                                 int32 length, BPoint pen, float* advance)
{
    float x = 0;
    PixelRect changed;
    if (utf8 != NULL && length > 0) {
        std::lock_guard<std::mutex> lock(fLock);
        if (Face* face = FaceFor(style)) {
            const int32 size = PixelSize(style);
            const int32 baseline = static_cast<int32>(std::lround(pen.y));
            const char* end = utf8 + length;
            for (const char* p = utf8; p < end;) {
                const Glyph* glyph = GlyphFor(*face, size, NextCodepoint(&p, end));
                const int32 left = static_cast<int32>(std::lround(pen.x + x)) + glyph->left;
                // Rows count downwards while `top` counts up from the baseline: baseline 20 and
                // top 9 put the mask's first row at 11.
                changed = changed.Union(painter.BlendCoverage(glyph->coverage.data(), glyph->width,
                                                              glyph->width, glyph->height, left,
                                                              baseline - glyph->top));
                x += glyph->advance;
            }
        }
    }
    // Stored on every path, as 0 when there is no text or no face.
    if (advance != NULL)
        *advance = x;
    return changed;
}

size_t FontEngine::CachedGlyphs()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fGlyphs.size();
}

} // namespace platform
