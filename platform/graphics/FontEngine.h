// Glyphs for the views and the server's title tabs: FreeType faces found through fontconfig,
// rendered once per face, size and character and kept, so that drawing cached text allocates
// nothing.
//
// One engine serves every window thread; its lock guards faces and caches.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <Point.h>

#include "graphics/Painter.h"

namespace platform {

// What of a font the engine draws with: its size (pixels) and whether it is bold.
struct GlyphStyle {
    float size = 10;
    bool bold = false;
};

// A face's vertical measures at a size, whole pixels.
struct LineMetrics {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

class FontEngine {
public:
    static FontEngine& Default();

    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // False when no font file could be found or opened: text then measures 0 and draws nothing.
    bool IsUsable();
    // The host path of the face in use for `bold`, empty when none.
    const char* FacePath(bool bold);

    LineMetrics Metrics(const GlyphStyle& style);
    float StringWidth(const GlyphStyle& style, const char* utf8, int32 length);
    // Draws the text with its baseline starting at `pen` (painter coordinates); returns the
    // pixels changed and stores the advance.
    PixelRect DrawString(Painter& painter, const GlyphStyle& style, const char* utf8, int32 length,
                         BPoint pen, float* advance);

    // Glyphs rendered so far (for tests of the cache).
    size_t CachedGlyphs();

private:
    struct Glyph {
        int32 left = 0; // from the pen to the mask's left edge
        int32 top = 0;  // from the baseline up to the mask's top edge
        int32 width = 0;
        int32 height = 0;
        float advance = 0;
        std::vector<uint8> coverage;
    };
    struct Face;

    Face* FaceFor(const GlyphStyle& style);
    const Glyph* GlyphFor(Face& face, int32 pixelSize, uint32 codepoint);

    std::mutex fLock;
    void* fLibrary = NULL; // FT_Library
    std::unique_ptr<Face> fFaces[2];
    bool fLoaded = false;
    std::unordered_map<uint64, std::unique_ptr<Glyph>> fGlyphs;
};

// The next code point of UTF-8 text at `*p` (before `end`); malformed bytes read as U+FFFD.
uint32 NextCodepoint(const char** p, const char* end);

} // namespace platform
