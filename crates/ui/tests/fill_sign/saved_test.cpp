// The saved signature or initials and the dialog's draft: the draft a name starts, when a draft
// is ready and what it saves, equality as the preview caches use it, the appearance picture,
// and the raster of a typed signature.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quorvant_create/picture.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

namespace saved_test {

namespace {

namespace fs = quorvant_ui::tools::fill_sign;
using fs::SavedSig;
using fs::SigDraft;
using fs::SigTab;

// Follows a signature from draft to drawing: a SigDraft starts from a name or a saved item,
// ready() says whether it is complete, saved() turns it into a SavedSig, and graphic() turns that
// into strokes, outlines or pixels. Equality and the typed-text raster are tested on their own,
// without a session or a document. The pictures used are small opaque grey squares or rectangles
// sent through PNG encoding and decoding, so separate calls give separately decoded images with
// predictable pixels.
fs::SignatureImage picture(std::uint32_t w, std::uint32_t h, std::uint8_t shade = 0) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {shade, shade, shade, 255});
    return fs::SignatureImage::from_bytes(quorvant_create::picture::encode_rgba_png(rgba, w, h).value()).value();
}

TEST(SigDraftStart, FromTheAuthorsName) {
    struct Row {
        const char* name;
        bool initials;
        const char* text;
    };
    // Initials take the first character of each word, with any run of spaces, tabs or newlines as
    // one separator. Case is kept, and "É" stays whole although it is two bytes in UTF-8. Without
    // initials the name is only trimmed.
    const Row rows[] = {
        {"Ada King Lovelace", true, "AKL"},   {"Ada  King   Lovelace", true, "AKL"},
        {"ada king lovelace", true, "akl"},   {"  Ada\tKing\nLovelace  ", true, "AKL"},
        {"Émile Zola", true, "ÉZ"},           {"", true, ""},
        {"  Ada King  ", false, "Ada King"},  {"", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.initials ? " initials" : ""));
        const SigDraft d = SigDraft::make(row.initials, row.name);
        EXPECT_EQ(d.text, row.text);
        EXPECT_EQ(d.tab, SigTab::Type);
        EXPECT_EQ(d.initials, row.initials);
        EXPECT_FALSE(d.editing);
        // The string_view makes this compare contents; comparing the bare const char* with ""
        // would compare addresses.
        EXPECT_EQ(d.ready(), std::string_view(row.text) != "");
    }
}

// ready() and saved() answer different questions: text that is too long or blank, and strokes that
// are mere clicks, still yield a saved value though the draft is not ready. A value from saved()
// is therefore no proof that the draft was complete.
TEST(SigDraftReady, ByTabAndWhatItSaves) {
    auto typed = [](std::string text) {
        SigDraft d;
        d.text = std::move(text);
        return d;
    };
    auto drawn = [](fs::Strokes s) {
        SigDraft d;
        d.tab = SigTab::Draw;
        d.strokes = std::move(s);
        return d;
    };
    SigDraft image;
    image.tab = SigTab::Image;
    SigDraft with_image = image;
    with_image.image = picture(2, 2);
    // Keeps the picture from with_image and changes only the tab, so the row shows that a picture
    // alone is not enough on the Photo tab: without a scan the draft is neither ready nor saved.
    SigDraft photo = with_image;
    photo.tab = SigTab::Photo;
    // Tells a limit on characters from a limit on bytes: 256 is accepted here although a byte
    // count would already be twice over it.
    std::string e256;
    for (int i = 0; i < 256; ++i) e256 += "é";  // 512 bytes, 256 characters
    struct Row {
        const char* what;
        SigDraft draft;
        bool ready;
        bool saves;
    };
    // The rows sit on the boundaries: 256 characters pass and 257 fail, and a one-point stroke is
    // a click while one stroke of two points is enough, even beside a click.
    const Row rows[] = {
        {"256 characters", typed(std::string(256, 'a')), true, true},
        {"257 characters", typed(std::string(257, 'a')), false, true},
        {"256 two-byte characters", typed(e256), true, true},
        {"blank", typed("  \t "), false, true},
        {"single clicks", drawn({{{0.1f, 0.1f}}, {{0.5f, 0.5f}}}), false, true},
        {"one real stroke", drawn({{{0.1f, 0.1f}}, {{0.2f, 0.2f}, {0.3f, 0.3f}}}), true, true},
        {"no picture", image, false, false},
        {"a picture", with_image, true, true},
        {"a photo without its scan", photo, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.draft.ready(), row.ready);
        EXPECT_EQ(row.draft.saved().has_value(), row.saves);
    }
    const auto saved = typed("  Ada Lovelace ").saved();
    ASSERT_TRUE(saved && saved->typed());
    // Saving trims the ends, so 15 characters become 12, while the space between the words stays.
    EXPECT_EQ(saved->typed()->text, "Ada Lovelace");
    const auto strokes = drawn({{{0.1f, 0.2f}, {0.3f, 0.4f}}}).saved();
    ASSERT_TRUE(strokes && strokes->drawn());
    EXPECT_EQ(strokes->drawn()->strokes.size(), 1u);
}

TEST(SigDraftStart, FromASavedItemOnItsOwnTab) {
    const fs::SignatureImage im = picture(3, 3);
    const SavedSig drawn{SavedSig::Drawn{{{{0, 0}, {1, 1}}}}};
    const SavedSig typed{SavedSig::Typed{"Ada"}};
    const SavedSig image{SavedSig::Image{im}};
    const SigDraft d = SigDraft::from_saved(false, drawn);
    EXPECT_EQ(d.tab, SigTab::Draw);
    EXPECT_TRUE(d.editing);
    EXPECT_EQ(d.strokes.size(), 1u);
    // The initials flag comes from the argument, not from the saved item, which does not carry it.
    const SigDraft t = SigDraft::from_saved(true, typed);
    EXPECT_EQ(t.tab, SigTab::Type);
    EXPECT_TRUE(t.initials);
    EXPECT_EQ(t.text, "Ada");
    const SigDraft i = SigDraft::from_saved(false, image);
    EXPECT_EQ(i.tab, SigTab::Image);
    ASSERT_TRUE(i.image);
    // Compares addresses, so a copy with equal bytes would fail.
    EXPECT_EQ(i.image->png().get(), im.png().get());  // the same shared picture
    // Opening a saved item and saving it unchanged must give back an equal value; an empty
    // optional would not compare equal.
    EXPECT_EQ(i.saved(), image);
}

TEST(SavedSigEquality, SameVariantAndContent) {
    // Points compare as floats, and NaN differs from itself, so a drawing that contains one is
    // unequal even to itself.
    const SavedSig nan{SavedSig::Drawn{{{{NAN, 0}}}}};
    const SavedSig one{SavedSig::Drawn{{{{0.5f, 0}}}}};
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE((one == SavedSig{SavedSig::Drawn{{{{0.5f, 0}}}}}));
    // An extra stroke counts even when it has no points.
    EXPECT_FALSE(one == (SavedSig{SavedSig::Drawn{{{{0.5f, 0}}, {}}}}));
    // Equality does not trim, unlike saving a draft, so a trailing space makes a different
    // signature.
    EXPECT_FALSE((SavedSig{SavedSig::Typed{"a"}}) == (SavedSig{SavedSig::Typed{"a "}}));
    // Both are empty, but the kind is compared as well as the content.
    EXPECT_FALSE((SavedSig{SavedSig::Drawn{}}) == (SavedSig{SavedSig::Typed{""}}));
    // Pictures decoded apart from the same bytes are equal; other pixels are not.
    EXPECT_TRUE((SavedSig{SavedSig::Image{picture(2, 2)}}) == (SavedSig{SavedSig::Image{picture(2, 2)}}));
    EXPECT_FALSE((SavedSig{SavedSig::Image{picture(2, 2)}}) == (SavedSig{SavedSig::Image{picture(2, 2, 9)}}));
}

TEST(SavedSigGraphic, StrokesOutlinesOrPixels) {
    const auto ink = SavedSig{SavedSig::Drawn{{{{0.25f, 0.5f}, {1, 0}}}}}.graphic();
    ASSERT_TRUE(ink);
    const auto& strokes = std::get<fs::Graphic::Ink>(ink->value).strokes;
    ASSERT_EQ(strokes.size(), 1u);
    // Strokes are widened from float to double. The exact comparison works because 0.25 and 0.5
    // have exact binary forms; 0.3f would not equal 0.3.
    EXPECT_EQ(strokes[0][0], (std::array<double, 2>{0.25, 0.5}));
    const auto outline = SavedSig{SavedSig::Typed{"Ada"}}.graphic();
    ASSERT_TRUE(outline);
    EXPECT_FALSE(std::get<fs::Graphic::Outline>(outline->value).contours.empty());
    // Blank text has no outline to draw, so the result is empty and callers must test it before
    // use.
    EXPECT_FALSE(SavedSig{SavedSig::Typed{" "}}.graphic());
    const fs::SignatureImage im = picture(5, 4);
    const auto rgba = SavedSig{SavedSig::Image{im}}.graphic();
    ASSERT_TRUE(rgba);
    const auto& px = std::get<fs::Graphic::Rgba>(rgba->value);
    // The graphic shares the decoded pixels with the image instead of copying them.
    EXPECT_EQ(px.pixels.get(), im.pixels().get());
    EXPECT_EQ(px.width, 5u);
    EXPECT_EQ(px.height, 4u);
}

TEST(ScriptPreview, OneLetterIsCentredWithinItsMargins) {
    for (const char* text : {"l", "W", "Ada Lovelace"}) {
        SCOPED_TRACE(text);
        constexpr std::uint32_t W = 480, H = 104;
        const auto px = fs::script_preview(text, W, H);
        // Fatal, because the loop below indexes the buffer through a raw pointer and needs all 480
        // × 104 × 4 = 199680 bytes.
        ASSERT_EQ(px.size(), std::size_t{W} * H * 4);
        // The bounds start inside out, so a raster without ink leaves x0 = 480 and x1 = 0 and
        // fails the ASSERT_LT after the loops.
        std::uint32_t x0 = W, y0 = H, x1 = 0, y1 = 0;
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                const std::uint8_t* p = px.data() + (std::size_t{y} * W + x) * 4;
                // Opaque black or nothing at all.
                ASSERT_TRUE((p[0] == 0 && p[1] == 0 && p[2] == 0 && (p[3] == 0 || p[3] == 255)));
                if (p[3] == 0) continue;
                // The upper bounds are exclusive, hence the + 1, so x1 - x0 is the ink's width in
                // pixels.
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
        }
        ASSERT_LT(x0, x1);
        // Ink may fill 95% of the width and 90% of the height: 456 and, rounded down, 93 pixels.
        // The extra pixel allows for rounding.
        EXPECT_LE(x1 - x0, W * 95 / 100 + 1);
        EXPECT_LE(y1 - y0, H * 90 / 100 + 1);
        // Centred across the width (the ink lies inside the centred box of the outline).
        EXPECT_GE(x0, (W - W * 95 / 100) / 2 - 1);
        // The side margin is (480 - 456) / 2 = 12, so with one pixel of slack the ink must lie
        // between 11 and 469.
        EXPECT_LE(x1, W - (W - W * 95 / 100) / 2 + 1);
        // The height works the same way: (104 - 93) / 2 rounds down to 5, which allows rows from 4
        // up to an exclusive end of 100.
        EXPECT_GE(y0, (H - H * 90 / 100) / 2 - 1);
        EXPECT_LE(y1, H - (H - H * 90 / 100) / 2 + 1);
    }
    const auto blank = fs::script_preview(" ", 40, 10);
    // Blank text still gives a full-size buffer, 1600 bytes of transparent black, not an empty
    // one.
    EXPECT_EQ(blank, std::vector<std::uint8_t>(40 * 10 * 4, 0));
}

}  // namespace

}  // namespace saved_test
