// The text widgets: right-to-left wrapped labels and their cache, lines cut to a width.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace text_test_file {

namespace {

namespace qt = quorvant_toolkit;
namespace widgets = quorvant_ui::widgets;

// Checks how text is cut, wrapped and cached by swapping the toolkit's label painter for one with
// fixed metrics, so that expected widths and positions can be worked out by hand. A rig draws a
// callback through that painter, and the tests read back the text, position and clip of each label
// painted in the last frame. Widths go by code points, counted as the bytes that do not continue a
// UTF-8 sequence. The truncation test uses the real text painter instead, and the cache test calls
// `wrapped_lines` directly between frames.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Measures 7 points per character and 16 per row, and records what is painted where.
class Recording final : public qt::LabelPainter {
public:
    struct Painted {
        std::string text;
        qt::Vec2 pos;
        qt::Rect clip;
    };
    std::vector<Painted> painted;
    // A wrap of zero or less means a single row. The English sentence further down has 30
    // characters, so 210 points: at a wrap of 200 that gives ceil(1.05) = 2 rows and a size of 200
    // by 32.
    qt::Vec2 measure(std::string_view text, const qt::LabelFont&, float wrap) override {
        const float w = 7 * static_cast<float>(code_points(text));
        if (wrap > 0 && w > wrap) return {wrap, 16 * std::ceil(w / wrap)};
        return {w, 16};
    }
    // Copies the text, since the view need not outlive the call, and keeps the clip in force at
    // that moment.
    void paint(const qt::Painter& p, qt::Vec2 pos, std::string_view text, const qt::LabelFont&,
               qt::Color, float) override {
        painted.push_back({std::string(text), pos, p.clip()});
    }
};

// Clearing the record at the start of each frame leaves only the last frame's labels in it.
// Without a `draw` the frame is blank, which is enough for tests that only need a context.
struct Rig {
    std::shared_ptr<Recording> labels = std::make_shared<Recording>();
    std::function<void(qt::Ui&)> draw;
    qt::Harness h;
    Rig() : h([this](qt::Ui& ui) { labels->painted.clear(); if (draw) draw(ui); }) {
        h.ctx().set_label_painter(labels);
    }
};

// Four letters of two bytes each, so `substr(0, 6)` further down keeps three whole letters.
const std::string kShalom = "\u05E9\u05DC\u05D5\u05DD";

TEST(PaintLeft, CutsWithAnEllipsisWithinTheBandAndPaintsNothingWithoutRoom) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::string text;
        float width;
        std::string want;  // empty: nothing painted
    };
    // At 41 points the six letters (42) no longer fit, and four letters with the ellipsis take 35.
    // However wide the band is, 160 characters are the most that is painted: 200 letters become
    // 159 and an ellipsis, while 160 stay whole.
    const Row rows[] = {
        {"abcdef", 0, ""},
        {"abcdef", -5, ""},
        {"abcdef", inf, ""},
        {"abcdef", nan, ""},
        {"abcdef", 6, ""},  // not even "…" (7 points) fits
        {"abcdef", 42, "abcdef"},
        {"abcdef", 41, "abcd\u2026"},
        {"abcdef", 7, "\u2026"},
        {std::string(200, 'a'), 10000, std::string(159, 'a') + "\u2026"},
        {std::string(160, 'a'), 10000, std::string(160, 'a')},
        {kShalom + " abc", 28, kShalom.substr(0, 6) + "\u2026"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.want + " at " + std::to_string(row.width));
        Rig r;
        r.draw = [&](qt::Ui& ui) {
            widgets::paint_left(ui, 100, 50, row.text, {}, qt::Color::black(), row.width);
        };
        r.h.step();
        if (row.want.empty()) {
            EXPECT_TRUE(r.labels->painted.empty());
            continue;
        }
        ASSERT_EQ(r.labels->painted.size(), 1u);
        const auto& p = r.labels->painted.front();
        EXPECT_EQ(p.text, row.want);
        // Half of the 16-point row above the centre: 50 - 8 = 42.
        EXPECT_EQ(p.pos, (qt::Vec2{100, 42}));  // left-centre at (100, 50)
        // The band, within the window.
        EXPECT_EQ(p.clip, (qt::Rect{{100, 36}, {std::min(100 + row.width, 800.0f), 64}}));
    }
}

TEST(RowText, AnEmptyTextPaintsNothing) {
    Rig r;
    r.draw = [&](qt::Ui& ui) {
        widgets::row_text(ui, "", {}, qt::Color::black(), 10, 10, 100);
        // Unlike `paint_left`, this still paints with a negative last argument, so the single
        // label recorded is this one, at 30 - 8 = 22.
        widgets::row_text(ui, "Page 3", {}, qt::Color::black(), 10, 30, -4);
    };
    r.h.step();
    ASSERT_EQ(r.labels->painted.size(), 1u);
    EXPECT_EQ(r.labels->painted.front().pos, (qt::Vec2{10, 22}));
}

TEST(WrappedText, RightToLeftLinesAreFlushRightAndPlainTextsTakeTheLabelPath) {
    Rig r;
    std::string hebrew;
    // Sixty characters take 420 points, which needs at least three lines in a column 200 wide.
    for (int i = 0; i < 12; ++i) hebrew += kShalom + " ";
    qt::Response seen;
    bool rtl = true;
    r.draw = [&](qt::Ui& ui) {
        ui.put({{20, 0}, {220, 600}}, [&](qt::Ui& column) {
            seen = widgets::wrapped_text(column, rtl ? hebrew : "An English sentence that wraps",
                                         {}, qt::Color::black(), false);
        });
    };
    r.h.step();
    EXPECT_FLOAT_EQ(seen.rect.width(), 200);
    ASSERT_GE(r.labels->painted.size(), 3u);
    for (const auto& p : r.labels->painted) {
        SCOPED_TRACE(p.text);
        EXPECT_LE(7 * static_cast<float>(code_points(p.text)), 200);
        // Each line is recorded by its left edge, so adding its width has to land on the column's
        // right edge at 220.
        EXPECT_FLOAT_EQ(p.pos.x + 7 * static_cast<float>(code_points(p.text)), 220);
    }
    EXPECT_FLOAT_EQ(seen.rect.height(), 16 * static_cast<float>(r.labels->painted.size()));
    // Painted as several lines, the text is still one label to assistive tools.
    EXPECT_TRUE(r.h.tree().find(qt::Role::Label, hebrew));
    EXPECT_EQ(widgets::wrapped_lines_cached(r.h.ctx()), 1u);
    // The callback reads this flag on each frame, so the next step draws the English text in the
    // same column.
    rtl = false;
    r.h.step();
    ASSERT_EQ(r.labels->painted.size(), 1u) << "one wrapped label";
    EXPECT_EQ(r.labels->painted.front().pos.x, 20);
    EXPECT_EQ(widgets::wrapped_lines_cached(r.h.ctx()), 1u) << "plain texts bypass the cache";
}

// Needs real shaping and real fonts, so it installs the toolkit's own painter over the theme's
// font definitions. All rows ask for truncation and must give exactly one line.
TEST(WrappedLines, TruncatingKeepsTheFirstLineOfTheFirst1024Characters) {
    qt::Harness h([](qt::Ui&) {});
    h.ctx().set_label_painter(qt::make_text_label_painter(
        h.ctx(), std::make_shared<qt::text::Fonts>(quorvant_ui::theme::font_definitions_for())));
    h.step();
    std::string long_hebrew;
    while (code_points(long_hebrew) < 2000) long_hebrew += "\u05D0\u05D1 ";
    qt::LabelFont font;
    font.size = 13;
    struct Row {
        const char* name;
        std::string text;
        float width;
        std::string ends;  // the one line's end
    };
    const std::string mixed = kShalom + " PDF";
    // The second row is wide enough for the whole text, so its ellipsis can only come from the
    // character limit. In the mixed row "PDF" ends the stored string, which keeps reading order,
    // although a right-to-left line shows it on the left.
    const Row rows[] = {
        {"long, in a column", long_hebrew, 200, "\u2026"},
        {"long, though 1024 characters would fit", long_hebrew, 1e7f, "\u2026"},
        {"mixed and short", mixed, 200, "PDF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto lines = widgets::wrapped_lines(h.ctx(), row.text, font, row.width, true);
        ASSERT_EQ(lines->size(), 1u);
        EXPECT_TRUE(lines->front().rtl);
        EXPECT_TRUE(lines->front().text.ends_with(row.ends)) << lines->front().text;
        EXPECT_LE(widgets::text_width(h.ctx(), lines->front().text, font), row.width);
        // The 1024 characters kept and the ellipsis.
        EXPECT_LE(code_points(lines->front().text), 1025u);
    }
}

TEST(WrappedLines, The257thTextEmptiesTheCacheBeforeItIsStored) {
    Rig r;
    r.h.step();
    qt::Context& ctx = r.h.ctx();
    const qt::LabelFont font;
    const auto first = widgets::wrapped_lines(ctx, kShalom, font, 100, false);
    // Compares the returned handles, not the lines: a hit gives back the same object.
    EXPECT_EQ(widgets::wrapped_lines(ctx, kShalom, font, 100, false), first) << "a hit";
    // The key covers the width (at least 1), the truncate flag and the font, its weight too.
    widgets::wrapped_lines(ctx, kShalom, font, 101, false);
    widgets::wrapped_lines(ctx, kShalom, font, 100, true);
    widgets::wrapped_lines(ctx, kShalom, qt::LabelFont{14, {}, false}, 100, false);
    widgets::wrapped_lines(ctx, kShalom, qt::LabelFont{13, "semibold", false}, 100, false);
    widgets::wrapped_lines(ctx, kShalom, qt::LabelFont{13, {}, true}, 100, false);
    widgets::wrapped_lines(ctx, kShalom, font, -3, false);
    // Both -3 and 0.5 are raised to 1, so they share one entry, and at that width each of the four
    // letters gets its own line. That makes seven entries: the first, five variations and this
    // one.
    EXPECT_EQ(widgets::wrapped_lines(ctx, kShalom, font, 0.5f, false)->size(), 4u);
    EXPECT_EQ(widgets::wrapped_lines_cached(ctx), 7u);
    // Adds 249 different texts to the seven entries, which fills the cache to 256.
    for (int i = 7; i < 256; ++i) {
        widgets::wrapped_lines(ctx, kShalom + std::to_string(i), font, 100, false);
    }
    EXPECT_EQ(widgets::wrapped_lines_cached(ctx), 256u);
    widgets::wrapped_lines(ctx, kShalom + "257", font, 100, false);
    EXPECT_EQ(widgets::wrapped_lines_cached(ctx), 1u);
}

}  // namespace

}  // namespace text_test_file
