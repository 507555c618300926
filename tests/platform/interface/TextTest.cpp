// Text: the font's metrics and widths, anti-aliased drawing in the high colour, the pen and the
// glyph cache.
#include <Bitmap.h>
#include <Font.h>
#include <View.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "graphics/FontEngine.h"

namespace platform::test {
namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kRed = {200, 0, 0, 255};

// A white bitmap with one view over it, for drawing text.
class TextCanvas {
public:
    // The third argument lets the bitmap hold views. The lock taken in this constructor is kept
    // until the destructor, so tests draw without locking.
    TextCanvas() : bitmap(BRect(0, 0, 99, 29), B_RGB32, true)
    {
        view = new BView(bitmap.Bounds(), "text", B_FOLLOW_ALL, B_WILL_DRAW);
        bitmap.AddChild(view);
        bitmap.Lock();
        // A new bitmap is black, so it is filled white first. The high colour is left red for the
        // text that tests draw next.
        view->SetHighColor(kWhite);
        view->FillRect(bitmap.Bounds());
        view->SetHighColor(kRed);
    }
    // The view is not deleted here, since the bitmap owns it and is destroyed after this body has
    // run.
    ~TextCanvas() { bitmap.Unlock(); }

    rgb_color At(int32 x, int32 y) const
    {
        const uint8* p =
            static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], p[3]};
    }

    BBitmap bitmap;
    BView* view;
};

TEST(Font, HasAFaceAndSensibleMetrics)
{
    ASSERT_TRUE(FontEngine::Default().IsUsable());
    // A part of the path is enough, because the directory differs between systems.
    EXPECT_NE(std::string(FontEngine::Default().FacePath(false)).find("DejaVuSans"),
              std::string::npos);
    font_height height;
    be_plain_font->GetHeight(&height);
    EXPECT_GT(height.ascent, 6);
    EXPECT_GT(height.descent, 0);
    EXPECT_GE(height.leading, 0);
    EXPECT_LT(height.ascent + height.descent, 20);

    BFont big(be_plain_font);
    big.SetSize(24);
    font_height bigHeight;
    big.GetHeight(&bigHeight);
    // The factor is loose, to leave room for rounding in the metrics at the smaller size.
    EXPECT_GT(bigHeight.ascent, height.ascent * 1.6f);
}

TEST(Font, WidthsAddUpAndFollowFaceAndSize)
{
    const BFont& plain = *be_plain_font;
    EXPECT_EQ(plain.StringWidth(""), 0);
    EXPECT_EQ(plain.StringWidth(nullptr), 0);
    // Equality is exact: a string's width is the plain sum of its glyphs' widths, without rounding
    // of the whole.
    EXPECT_EQ(plain.StringWidth("ii"), 2 * plain.StringWidth("i"));
    EXPECT_GT(plain.StringWidth("W"), plain.StringWidth("i"));
    // The second argument counts bytes, so 4 measures just the "Show" part.
    EXPECT_EQ(plain.StringWidth("Show Seconds", 4), plain.StringWidth("Show"));
    // A length beyond the NUL stops at the NUL.
    EXPECT_EQ(plain.StringWidth("ab\0cd", 5), plain.StringWidth("ab"));
    EXPECT_GT(be_bold_font->StringWidth("Minutes"), plain.StringWidth("Minutes"));
    BFont big(be_plain_font);
    big.SetSize(24);
    EXPECT_GT(big.StringWidth("Minutes"), 1.6f * plain.StringWidth("Minutes"));
    // Malformed UTF-8 measures as replacement characters, not as a crash.
    EXPECT_GT(plain.StringWidth("\xff\xc3"), 0);
}

TEST(Font, DrawStringBlendsTheHighColourAndMovesThePen)
{
    TextCanvas canvas;
    BView* view = canvas.view;
    // The pen's y is the text's baseline; glyphs rise above row 20 and descend below it.
    view->MovePenTo(5, 20);
    view->DrawString("Hi");
    const float width = view->StringWidth("Hi");
    EXPECT_EQ(view->PenLocation(), BPoint(5 + width, 20));
    // Drawing goes on from where the last string ended, so two pieces must leave the pen where one
    // call with the joined text would.
    view->DrawString(" there");
    EXPECT_EQ(view->PenLocation(), BPoint(5 + view->StringWidth("Hi there"), 20));
    BFont font;
    view->GetFont(&font);
    EXPECT_EQ(font, *be_plain_font);
    // Setting the font changes what the view measures with. Nothing is drawn in bold, so the
    // pixels scanned below come from the plain text.
    view->SetFont(be_bold_font);
    view->GetFont(&font);
    EXPECT_EQ(font.Face(), B_BOLD_FACE);
    EXPECT_EQ(view->StringWidth("Hi"), be_bold_font->StringWidth("Hi"));
    view->SetFont(be_plain_font);

    int solid = 0, blended = 0;
    for (int32 y = 0; y < 30; y++) {
        for (int32 x = 0; x < 100; x++) {
            const rgb_color c = canvas.At(x, y);
            if (c == kWhite)
                continue;
            // Every drawn pixel lies between white and the text colour, on the text's line.
            EXPECT_EQ(c.blue, c.green) << x << "," << y;
            EXPECT_GE(c.red, kRed.red);
            EXPECT_GE(y, 20 - 12);
            EXPECT_LE(y, 20 + 4);
            EXPECT_GE(x, 5);
            // Green falls from 255 on bare white to 0 under full coverage, so below 64 means about
            // three quarters covered or more. A half covered pixel has green near 127 and counts
            // as blended.
            c.green < 64 ? solid++ : blended++;
        }
    }
    EXPECT_GT(solid, 10);   // stems in (nearly) the full colour
    EXPECT_GT(blended, 10); // anti-aliased edges
}

TEST(Font, DrawingStaysInsideTheViewAndCachesGlyphs)
{
    TextCanvas canvas;
    BView* small = new BView(BRect(10, 5, 19, 25), "small", B_FOLLOW_NONE, B_WILL_DRAW);
    canvas.view->AddChild(small);
    small->SetHighColor(kRed);
    // The baseline is row 15 of the view, which is row 20 of the bitmap. Six W's are far wider
    // than the view's 10 columns, so most of the string has to be clipped.
    small->DrawString("WWWWWW", BPoint(0, 15));
    for (int32 y = 0; y < 30; y++) {
        for (int32 x = 0; x < 100; x++) {
            if (x < 10 || x > 19 || y < 5 || y > 25) {
                EXPECT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
            }
        }
    }
    // Without this check the test would also pass if nothing had been drawn.
    EXPECT_NE(canvas.At(12, 15), kWhite);

    // The engine is shared by the whole process, so the count is compared with itself and not with
    // a fixed number. W is in the cache by now and adds nothing; Q adds one, provided nothing drew
    // it earlier in this face and size.
    const size_t cached = FontEngine::Default().CachedGlyphs();
    small->DrawString("WWW", BPoint(0, 15));
    EXPECT_EQ(FontEngine::Default().CachedGlyphs(), cached);
    small->DrawString("Q", BPoint(0, 15));
    EXPECT_EQ(FontEngine::Default().CachedGlyphs(), cached + 1);
}

} // namespace
} // namespace platform::test
