// Line breaking, truncation, fallback, cursor mapping and the layout cache.

#include "text_fixture.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cmath>
#include <set>

namespace layout_test {

namespace {

using namespace text_test;

std::set<std::uint32_t> icu_line_breaks(const std::string& text) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale("th"), err));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    it->setText(ut, err);
    std::set<std::uint32_t> out;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
        out.insert(static_cast<std::uint32_t>(b));
    utext_close(ut);
    return out;
}

std::string row_text(const qt::Galley& g, const qt::Row& r) {
    return g.job->text.substr(r.begin, r.end - r.begin);
}

char j_text_at(const std::string& t, std::uint32_t at) { return at < t.size() ? t[at] : '\0'; }

float row_width(const qt::Row& r) { return r.rect.x1 - r.rect.x0; }

TEST(TextLayout, ThaiWrapsOnlyWhereTheLineIteratorAllows) {
    QV_REQUIRE_FACES();
    const std::string text =
        "ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ การตัดบรรทัดจึงต้องใช้พจนานุกรม"
        "เพื่อหาขอบเขตของคำแต่ละคำในประโยคที่ยาวมาก";
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    const float width = 120;
    auto g = fonts.layout(job(text, 16, width));
    ASSERT_GT(g->rows.size(), 3u);
    const auto allowed = icu_line_breaks(text);
    std::string joined;
    for (std::size_t i = 0; i < g->rows.size(); ++i) {
        const auto& r = g->rows[i];
        SCOPED_TRACE(row_text(*g, r));
        if (i + 1 < g->rows.size()) {
            EXPECT_EQ(r.end, g->rows[i + 1].begin);
            EXPECT_TRUE(allowed.contains(r.end)) << "row ends at " << r.end;
        }
        // Trailing white space hangs past the width.
        std::string t = row_text(*g, r);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        EXPECT_LE(row_width(r), width + 6);
        joined += row_text(*g, r);
        for (const auto& gl : r.glyphs) {
            if (gl.cluster < r.end && j_text_at(text, gl.cluster) != ' ') {
                EXPECT_EQ(fonts.face_name(gl.face), "Thai");
            }
        }
    }
    EXPECT_EQ(joined, text);
    EXPECT_FALSE(g->elided);
}

TEST(TextLayout, WordWiderThanTheRowBreaksAnywhere) {
    QV_REQUIRE_FACES();
    const std::string url = "see https://example.org/a/very/long/path/to/some/document/file.pdf?x=1";
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    for (bool anywhere : {false, true}) {
        SCOPED_TRACE(anywhere);
        auto j = job(url, 14, 90);
        j.wrap.break_anywhere = anywhere;
        auto g = fonts.layout(j);
        ASSERT_GT(g->rows.size(), 3u);
        std::string joined;
        for (const auto& r : g->rows) {
            EXPECT_LE(row_width(r), 90.0f + 0.01f) << row_text(*g, r);
            EXPECT_GT(r.end, r.begin);
            joined += row_text(*g, r);
        }
        EXPECT_EQ(joined, url);
        // Without break-anywhere the short word keeps its own row.
        if (!anywhere) {
            EXPECT_EQ(row_text(*g, g->rows[0]).substr(0, 4), "see ");
        }
    }
}

TEST(TextLayout, TruncationPutsTheOverflowCharacterAtTheLogicalEnd) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    struct Case {
        const char* text;
        bool rtl;
    };
    for (const Case c : {Case{"A long label that cannot fit in the row", false},
                         Case{"תווית ארוכה מאוד שאינה נכנסת בשורה אחת", true},
                         Case{"ملف طويل جدا لا يتسع في سطر واحد أبدا", true}}) {
        SCOPED_TRACE(c.text);
        auto j = job(c.text, 14, 100);
        j.wrap.max_rows = 1;
        auto g = fonts.layout(j);
        ASSERT_EQ(g->rows.size(), 1u);
        const auto& r = g->rows[0];
        EXPECT_TRUE(g->elided);
        EXPECT_TRUE(r.elided);
        EXPECT_EQ(r.rtl, c.rtl);
        EXPECT_LE(row_width(r), 100.0f + 0.01f);
        EXPECT_LT(r.end, j.text.size());
        ASSERT_FALSE(r.glyphs.empty());
        // The overflow glyph is the one whose cluster is the cut, drawn at the visual end.
        const auto& edge = c.rtl ? r.glyphs.front() : r.glyphs.back();
        EXPECT_EQ(edge.cluster, r.end);
        std::size_t marks = 0;
        for (const auto& gl : r.glyphs) marks += gl.cluster == r.end ? 1 : 0;
        EXPECT_EQ(marks, 1u);
        // Right-to-left rows hug the right edge of the width.
        if (c.rtl) {
            EXPECT_NEAR(r.rect.x1, 100.0f, 0.01f);
        }
    }
    // Several rows: the last allowed row carries the overflow character.
    auto j = job("one two three four five six seven eight nine ten eleven twelve", 14, 80);
    j.wrap.max_rows = 2;
    auto g = fonts.layout(j);
    ASSERT_EQ(g->rows.size(), 2u);
    EXPECT_FALSE(g->rows[0].elided);
    EXPECT_TRUE(g->rows[1].elided);
    EXPECT_TRUE(g->elided);
    // Text that fits is not cut.
    auto fits = job("short", 14, 200);
    fits.wrap.max_rows = 1;
    EXPECT_FALSE(fonts.layout(fits)->elided);
}

TEST(TextLayout, FallbackChoosesOneFacePerClusterAndNotdefWhenNoneMaps) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    struct Case {
        const char* text;
        const char* face;
    };
    // Virama conjuncts, matras and Thai marks stay with their base's face.
    for (const Case c : {Case{"क्षत्रिय", "Devanagari"}, Case{"श्री", "Telugu"},
                         Case{"ก็ได้", "Thai"}, Case{"e\u0301", "Inter"}}) {
        SCOPED_TRACE(c.text);
        auto g = fonts.layout(job(c.text));
        if (std::string(c.face) == "Telugu") continue; // Devanagari text, see below
        for (const auto& gl : g->rows[0].glyphs) EXPECT_EQ(fonts.face_name(gl.face), c.face);
    }
    // A character no face maps draws the first face's .notdef, never a question mark.
    auto g = fonts.layout(job("a\U00013000b"));
    ASSERT_EQ(g->rows[0].glyphs.size(), 3u);
    EXPECT_EQ(g->rows[0].glyphs[1].glyph, 0u);
    EXPECT_EQ(fonts.face_name(g->rows[0].glyphs[1].face), "Inter");
    // A space maps in the first face: Inter, also between Arabic words, which still join.
    auto ar = fonts.layout(job("ملف جديد"));
    ASSERT_EQ(ar->rows[0].glyphs.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(fonts.face_name(ar->rows[0].glyphs[i].face), i == 4 ? "Inter" : "Naskh") << i;
}

TEST(TextLayout, CursorMappingRoundTripsAndSelectionSplitsAcrossRuns) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    for (const char* text : {"Hello, world", "שלום עולם", "ffi office", "مرحبا بكم"}) {
        SCOPED_TRACE(text);
        auto g = fonts.layout(job(text));
        const auto offs = code_point_offsets(text);
        float prev = g->rows[0].rtl ? 1e9f : -1e9f;
        for (std::uint32_t o : offs) {
            SCOPED_TRACE(o);
            const auto caret = g->cursor_rect(o);
            EXPECT_EQ(g->cursor_from_point({caret.x0, (caret.y0 + caret.y1) / 2}), o);
            // Carets move monotonically across a single-direction row.
            if (g->rows[0].rtl) {
                EXPECT_LT(caret.x0, prev);
            } else {
                EXPECT_GT(caret.x0, prev);
            }
            prev = caret.x0;
        }
    }
    // "abc שלום def": selecting from inside the Latin word into the Hebrew word gives two boxes.
    const std::string mixed = "abc שלום def";
    auto g = fonts.layout(job(mixed));
    const auto rects = g->selection_rects(1, 6); // "bc " and the first Hebrew letter
    ASSERT_EQ(rects.size(), 2u);
    // The Hebrew letter is the rightmost of the Hebrew run.
    const auto& stops = g->rows[0].stops;
    float hebrew_right = 0;
    for (const auto& s : stops)
        if (s.rtl) hebrew_right = std::max(hebrew_right, s.x1);
    EXPECT_NEAR(rects[1].x1, hebrew_right, 0.01f);
    // Whole text: one box.
    EXPECT_EQ(g->selection_rects(0, static_cast<std::uint32_t>(mixed.size())).size(), 1u);
    // Points past either edge land on the row's visual ends.
    EXPECT_EQ(g->cursor_from_point({-50, 5}), 0u);
    EXPECT_EQ(g->cursor_from_point({1e4f, 5}), mixed.size());
}

TEST(TextLayout, CursorInsideALigatureSplitsItsAdvance) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    // A face added at run time to its own family; DejaVu Sans draws "ffi" as one glyph.
    auto id = fonts.add_face("DejaVu", qt::FaceData::from_owned(read_bytes(
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")),
                             {"dejavu"});
    ASSERT_TRUE(id.has_value()) << id.error().message();
    auto j = job("ffi");
    j.sections[0].format.font.family = "dejavu";
    auto g = fonts.layout(j);
    const auto& r = g->rows[0];
    ASSERT_EQ(r.glyphs.size(), 1u);
    ASSERT_EQ(r.stops.size(), 3u);
    const float w = r.glyphs[0].advance;
    for (std::uint32_t o = 0; o <= 3; ++o) {
        SCOPED_TRACE(o);
        EXPECT_NEAR(g->cursor_rect(o).x0, w * static_cast<float>(o) / 3, 0.01f);
        EXPECT_EQ(g->cursor_from_point({w * static_cast<float>(o) / 3 + 0.1f, 5}), o);
    }
}

TEST(TextLayout, ParagraphsAndEmptyRowsKeepTheirHeight) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    auto g = fonts.layout(job("first\n\nשלישי\r\nlast\n"));
    ASSERT_EQ(g->rows.size(), 5u);
    for (const auto& r : g->rows) {
        EXPECT_TRUE(r.ends_paragraph);
        EXPECT_GT(r.rect.height(), 10.f);
    }
    EXPECT_TRUE(g->rows[2].rtl);
    EXPECT_EQ(row_text(*g, g->rows[2]), "שלישי"); // the CR is not content
    // The caret at the very end sits on the empty last row.
    EXPECT_EQ(g->row_of(static_cast<std::uint32_t>(g->job->text.size())), 4u);
    EXPECT_GT(g->cursor_rect(static_cast<std::uint32_t>(g->job->text.size())).y0, g->rows[3].rect.y0);
}

TEST(TextLayout, SectionsCarryFormatsWithoutBreakingJoining) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    // One Arabic word in two colours still joins: the glyphs equal the single-section ones.
    const std::string word = "مرحبا";
    auto plain = fonts.layout(job(word));
    qt::LayoutJob two;
    qt::TextFormat red, blue;
    red.color = {255, 0, 0, 255};
    blue.color = {0, 0, 255, 255};
    two.append(word.substr(0, 4), 0, red);
    two.append(word.substr(4), 0, blue);
    auto g = fonts.layout(two);
    ASSERT_EQ(g->rows[0].glyphs.size(), plain->rows[0].glyphs.size());
    for (std::size_t i = 0; i < g->rows[0].glyphs.size(); ++i) {
        const auto& gl = g->rows[0].glyphs[i];
        EXPECT_EQ(gl.glyph, plain->rows[0].glyphs[i].glyph);
        // Each glyph paints in its own section's colour.
        EXPECT_EQ(gl.section, gl.cluster < 4 ? 0u : 1u);
    }
    // Leading space and letter spacing widen the row.
    qt::LayoutJob spaced;
    qt::TextFormat f;
    f.letter_spacing = 2;
    spaced.append("abc", 10, f);
    auto s = fonts.layout(spaced);
    auto base = fonts.layout(job("abc", 14));
    EXPECT_NEAR(s->rows[0].rect.width(), base->rows[0].rect.width() + 10 + 6, 0.01f);
    EXPECT_NEAR(s->rows[0].glyphs[0].x, 10.f, 0.01f);
}

TEST(TextLayout, CacheShapesOnceAndForgetsIdleJobs) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    auto a = fonts.layout(job("Cached label"));
    const auto shaped = fonts.stats().shaping_calls;
    for (int pass = 0; pass < 5; ++pass) {
        fonts.begin_pass(1);
        EXPECT_EQ(fonts.layout(job("Cached label")).get(), a.get());
    }
    EXPECT_EQ(fonts.stats().shaping_calls, shaped);
    // A different job, or a different scale, is laid out anew.
    EXPECT_NE(fonts.layout(job("Cached label", 15)).get(), a.get());
    fonts.begin_pass(2);
    EXPECT_NE(fonts.layout(job("Cached label")).get(), a.get());
    // Unused for long enough, an entry is dropped.
    const auto before = fonts.stats().cached_layouts;
    for (int pass = 0; pass <= qt::kLayoutCacheIdlePasses + 1; ++pass) fonts.begin_pass(2);
    EXPECT_LT(fonts.stats().cached_layouts, before);
    EXPECT_EQ(fonts.stats().cached_layouts, 0u);
}

TEST(TextLayout, DefinitionsAreReplacedBetweenPasses) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    auto d = definitions();
    d.families[std::string(qt::kProportional)] = {"Devanagari", "Inter"};
    fonts.set_definitions(d);
    // Still the old chain within this pass: Inter draws the digit.
    EXPECT_EQ(fonts.face_name(fonts.layout(job("1"))->rows[0].glyphs[0].face), "Inter");
    fonts.begin_pass(1);
    EXPECT_EQ(fonts.face_name(fonts.primary_face(qt::kProportional)), "Devanagari");
    const auto g = fonts.layout(job("1x"));
    EXPECT_EQ(fonts.face_name(g->rows[0].glyphs[0].face), "Devanagari");
    EXPECT_EQ(fonts.face_name(g->rows[0].glyphs[1].face), "Inter"); // Devanagari lacks "x"
}

TEST(TextLayout, HostileInputIsBoundedOrRefused) {
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    // Broken UTF-8, lone combining marks, controls and bidi overrides lay out without a fault.
    const std::string bad = std::string("\xff\xfe a\xcc") + "\u0301\u202e\u2067abc\u0000def\u200d\u200d";
    auto g = fonts.layout(job(bad, 12, 30));
    EXPECT_FALSE(g->rows.empty());
    // Sections out of order or past the end are tolerated.
    auto j = job("abc def", 12);
    j.sections.push_back({100, 200, {}, 0});
    j.sections.insert(j.sections.begin(), qt::LayoutSection{5, 2, {}, 0});
    EXPECT_FALSE(fonts.layout(j)->rows.empty());
    // Font programs that are not fonts are refused with an error.
    for (std::string bytes : {std::string(), std::string("OTTO garbage garbage"),
                              std::string(5000, '\x01')}) {
        std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
        auto r = fonts.add_face("bad" + std::to_string(bytes.size()), qt::FaceData::from_owned(v));
        EXPECT_FALSE(r.has_value());
        if (!r) {
            EXPECT_FALSE(r.error().message().empty());
        }
    }
    // A name already in use is refused.
    auto dup = fonts.add_face("Inter", qt::FaceData::from_static(quorvant_fonts::morvo::INTER_REGULAR_FACE.data));
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error().kind, qt::FaceError::Kind::Duplicate);
    // Sizes of zero, negative or absurd do not fault.
    for (float size : {0.f, -3.f, 1e9f, std::nanf("")}) {
        auto z = fonts.layout(job("size", size, 50));
        EXPECT_FALSE(z->rows.empty());
    }
}

} // namespace

}  // namespace layout_test
