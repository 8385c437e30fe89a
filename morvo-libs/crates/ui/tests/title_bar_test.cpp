// The title bar: its rectangles in both directions, the title cut to the drag area by the
// fallback measure and by the text engine, buttons over the drag area, and the focus outline.

#include "morvo_ui/docking/chrome.hpp"

#include <gtest/gtest.h>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace title_bar_test {

namespace {

namespace qt = quorvant_toolkit;
namespace chrome = morvo_ui::docking::chrome;
using qt::Rect;
using qt::Role;

const qt::Color kFocus = qt::Color::rgb(0, 90, 200);

chrome::TitleStyle style(bool rtl = false) {
    chrome::TitleStyle s;
    s.font.size = 12;
    s.fill = qt::Color::rgb(235, 235, 235);
    s.text_color = qt::Color::rgb(20, 20, 20);
    s.weak_color = qt::Color::rgb(120, 120, 120);
    s.focus_color = kFocus;
    s.right_to_left = rtl;
    return s;
}

chrome::TitleBar bar(bool menu, bool close) {
    chrome::TitleBar b;
    b.title = "Inspector";
    b.id = qt::Id::root().with("pane").with("title");
    b.drag_label = "Move Inspector pane";
    if (menu) b.menu_label = "Pane options";
    if (close) b.close_label = "Close";
    return b;
}

Rect mirror(Rect r, Rect about) {
    float s = about.min.x + about.max.x;
    return {{s - r.max.x, r.min.y}, {s - r.min.x, r.max.y}};
}

TEST(TitleBar, GeometryTableInBothDirections) {
    const Rect r{{100, 50}, {400, 74}};  // 24 points high; x1 = 400
    struct Row {
        const char* name;
        bool menu, close;
        Rect drag;
        std::optional<Rect> menu_rect, close_rect;
    };
    const Row rows[] = {
        {"both", true, true, {{100, 50}, {352, 74}}, Rect{{352, 50}, {376, 74}},
         Rect{{378, 50}, {402, 74}}},
        {"menu only: ends 3 before x1", true, false, {{100, 50}, {373, 74}},
         Rect{{373, 50}, {397, 74}}, std::nullopt},
        {"close only", false, true, {{100, 50}, {378, 74}}, std::nullopt, Rect{{378, 50}, {402, 74}}},
        {"neither", false, false, r, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        for (bool rtl : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (rtl ? " rtl" : ""));
            auto g = chrome::title_geometry(r, row.menu, row.close, std::nullopt, rtl);
            auto want = [&](Rect x) { return rtl ? mirror(x, r) : x; };
            EXPECT_EQ(g.drag, want(row.drag));
            ASSERT_EQ(g.menu.has_value(), row.menu_rect.has_value());
            if (g.menu) { EXPECT_EQ(*g.menu, want(*row.menu_rect)); }
            ASSERT_EQ(g.close.has_value(), row.close_rect.has_value());
            if (g.close) {
                EXPECT_EQ(*g.close, want(*row.close_rect));
                // The cross: s = max(h/2, 4) = 12 around the button's centre.
                EXPECT_EQ(*g.cross, want(Rect{{384, 56}, {396, 68}}));
            }

            // The shown bar reports the same rectangles to accessibility.
            qt::Harness h([&](qt::Ui& ui) { bar(row.menu, row.close).show(ui, r, style(rtl)); });
            h.step();
            EXPECT_EQ(h.get(Role::Button, "Move Inspector pane").bounds, want(row.drag));
            if (row.menu) { EXPECT_EQ(h.get(Role::Button, "Pane options").bounds, want(*row.menu_rect)); }
            if (row.close) { EXPECT_EQ(h.get(Role::Button, "Close").bounds, want(*row.close_rect)); }
        }
    }
    // A 6-point bar still has a 4-point cross; a bar too narrow for its buttons leaves an empty
    // drag area at its start.
    auto low = chrome::title_geometry({{0, 0}, {100, 6}}, false, true, std::nullopt, false);
    EXPECT_EQ(low.cross->width(), 4);
    EXPECT_EQ(low.cross->center().x, 90);
    auto narrow = chrome::title_geometry({{0, 0}, {30, 24}}, true, true, std::nullopt, false);
    EXPECT_EQ(narrow.drag, (Rect{{0, 0}, {0, 24}}));
    // An explicit close placement is used as given (and mirrored).
    chrome::ClosePlacement place{{{370, 52}, {390, 72}}, {{375, 57}, {385, 67}}};
    auto given = chrome::title_geometry(r, true, true, place, true);
    EXPECT_EQ(*given.close, mirror(place.button, r));
    EXPECT_EQ(*given.cross, mirror(place.cross, r));
    EXPECT_EQ(*given.menu, mirror(Rect{{344, 50}, {368, 74}}, r));
}

// The horizontal extent of the glyphs painted from atlas pages (text), if any.
std::optional<std::pair<float, float>> text_extent(const qt::Harness& h) {
    const auto& p = h.output().primitives;
    std::optional<std::pair<float, float>> out;
    for (const auto& b : p.batches) {
        if (b.texture == qt::kWhiteTexture) continue;
        for (std::uint32_t i = 0; i < b.index_count; ++i) {
            float x = p.vertices[p.indices[b.index_offset + i]].pos.x;
            if (!out) out = std::pair{x, x};
            out->first = std::min(out->first, x);
            out->second = std::max(out->second, x);
        }
    }
    return out;
}

TEST(TitleBar, TitleIsCutToTheDragAreaWithAnEllipsis) {
    // The fallback measure: 0.55 em per code point, 6.6 points at 12 points.
    auto cut = [&](std::string_view text, float w) {
        std::optional<chrome::TruncatedText> t;
        qt::Harness once([&](qt::Ui& ui) { t = chrome::truncated(ui, text, style().font, w); });
        once.step();
        return *t;
    };
    EXPECT_EQ(cut("Inspector", 100).text, "Inspector");
    EXPECT_FALSE(cut("Inspector", 100).elided);
    EXPECT_EQ(cut("Inspector", 40).text, "Inspe\u2026");  // 6 × 6.6 = 39.6 ≤ 40
    EXPECT_EQ(cut("Inspector", 39).text, "Insp\u2026");
    EXPECT_TRUE(cut("Inspector", 40).elided);
    EXPECT_EQ(cut("Ünïcödé", 27).text, "Ünï\u2026");
    EXPECT_EQ(cut("Inspector", 5).text, "");
    EXPECT_EQ(cut("Inspector", 0).text, "");

    // The text engine: a long title ends in "…" within the limit; the painted glyphs stay
    // 6 points inside the drag area on the title's side.
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        const Rect r{{100, 50}, {300, 74}};
        const std::string long_title = "Inspector of every annotation and form field";
        chrome::TruncatedText seen;
        qt::Harness h([&](qt::Ui& ui) {
            chrome::TitleBar b = bar(true, true);
            b.title = long_title;
            b.show(ui, r, style(rtl));
            seen = chrome::truncated(ui, long_title, style().font, 152 - 12);
        });
        h.ctx().set_label_painter(
            qt::make_text_label_painter(h.ctx(), std::make_shared<qt::text::Fonts>()));
        h.run(2);
        ASSERT_TRUE(seen.galley);
        EXPECT_TRUE(seen.elided);
        EXPECT_TRUE(seen.text.ends_with("\u2026")) << seen.text;
        EXPECT_TRUE(seen.text.starts_with("Insp")) << seen.text;
        EXPECT_LE(seen.size.x, 140.5f);
        auto ext = text_extent(h);
        ASSERT_TRUE(ext);
        const Rect drag = chrome::title_geometry(r, true, true, std::nullopt, rtl).drag;
        if (rtl) {
            EXPECT_GE(ext->first, drag.min.x + 6 - 0.5f);
            EXPECT_NEAR(ext->second, drag.max.x - 6, 2.0f);
        } else {
            EXPECT_LE(ext->second, drag.max.x - 6 + 0.5f);
            EXPECT_NEAR(ext->first, drag.min.x + 6, 2.0f);
        }
    }
}

TEST(TitleBar, ButtonsWinOverTheDragAreaAndFocusOutlinesIt) {
    const Rect r{{0, 0}, {300, 24}};
    chrome::TitleResponse got;
    chrome::TitleBar b = bar(true, true);
    // A close button placed over the drag area still takes the click.
    b.close_placement = chrome::ClosePlacement{{{200, 0}, {224, 24}}, {{206, 6}, {218, 18}}};
    int closes = 0, drags = 0;
    qt::Harness h([&](qt::Ui& ui) {
        got = b.show(ui, r, style());
        closes += got.close->clicked();
        drags += got.drag.clicked();
    });
    h.step();
    // The menu square ends 2 points before the given close button: the drag area ends at 174.
    ASSERT_EQ(h.get(Role::Button, "Move Inspector pane").bounds.max.x, 174);
    h.click({212, 12});
    h.step();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(drags, 0);
    h.click({50, 12});
    h.step();
    EXPECT_EQ(drags, 1);

    auto outlined = [&] {
        for (const auto& v : h.output().primitives.vertices) {
            if (v.color.r == kFocus.r && v.color.g == kFocus.g && v.color.b == kFocus.b) return true;
        }
        return false;
    };
    EXPECT_FALSE(outlined());
    h.key(qt::Key::Tab);  // the drag area is first in the focus order
    h.step();
    h.step();
    EXPECT_TRUE(got.drag.has_focus);
    EXPECT_TRUE(outlined());
    h.key(qt::Key::Tab);  // on to the menu button: no outline
    h.step();
    h.step();
    EXPECT_TRUE(got.menu->has_focus);
    EXPECT_FALSE(outlined());
}

}  // namespace

}  // namespace title_bar_test
