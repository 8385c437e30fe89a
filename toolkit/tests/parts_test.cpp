// Menus, tooltips, modal areas, right-to-left layout, the key/value store, images, textures and
// the accessibility dump.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "quorvant_core/log.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace qt = quorvant_toolkit;
using qt::Role;
using ::testing::HasSubstr;

namespace {

TEST(Menu, TitleOpensMenuAndAnItemChoosesAndClosesIt) {
    int chosen = 0;
    qt::Harness h([&](qt::Ui& ui) {
        qt::menu_bar(ui, [&](qt::Ui& bar) {
            qt::menu_button(bar, "File", [&](qt::Ui& menu) {
                if (qt::menu_item(menu, "Open…", "Ctrl+O").clicked()) ++chosen;
                qt::menu_item(menu, "Save", "Ctrl+S");
            });
        });
    });
    h.step();
    ASSERT_EQ(h.tree().find_all(Role::MenuBar).size(), 1u);
    const qt::AccessNode title = h.get(Role::MenuItem, "File");
    EXPECT_TRUE(title.has_popup);
    EXPECT_EQ(title.expanded, false);
    h.click(title.bounds.center());
    h.step();
    EXPECT_EQ(h.get(Role::MenuItem, "File").expanded, true);
    const qt::AccessNode open = h.get(Role::MenuItem, "Open…");
    EXPECT_EQ(open.shortcut, "Ctrl+O");
    ASSERT_NE(h.tree().find(Role::Menu, "File"), nullptr);
    EXPECT_EQ(h.tree().find(Role::Menu, "File")->parent, title.id);
    h.click(open.bounds.center());
    h.step();
    EXPECT_EQ(chosen, 1);
    h.step();
    EXPECT_EQ(h.tree().find(Role::MenuItem, "Open…"), nullptr) << "the menu closed";
}

TEST(Menu, StateRecordsThePassItWasShownIn) {
    qt::Id menu;
    qt::Harness h([&](qt::Ui& ui) {
        qt::Response r = qt::menu_button(ui, "View", [&](qt::Ui& m) { m.label("Zoom"); });
        menu = r.id.with("menu");
    });
    h.step();
    h.click_node(Role::MenuItem, "View");
    h.run(3);
    qt::MenuState& st = qt::menu_state(h.ctx(), menu);
    // The last pass ran with the menu open: its number is the one recorded.
    EXPECT_EQ(st.shown_pass, h.ctx().pass_number());
    st.open_submenu = qt::Id::root().with("sub");  // callers write it; it stays
    h.step();
    EXPECT_EQ(qt::menu_state(h.ctx(), menu).open_submenu, qt::Id::root().with("sub"));
}

TEST(Tooltip, ShowsAfterTheDelayAlsoOverADisabledWidget) {
    qt::Harness h([&](qt::Ui& ui) {
        ui.add_enabled_ui(false, [&](qt::Ui& off) {
            qt::Response r = off.button("Print");
            qt::tooltip(off, r, "Printing isn't available");
        });
    });
    h.step();
    h.move_to(h.get(Role::Button, "Print").bounds.center());
    h.step();
    EXPECT_EQ(h.tree().find(Role::Tooltip, "Printing isn't available"), nullptr);
    EXPECT_TRUE(h.output().repaint_after.has_value()) << "a pass is asked for when the delay ends";
    h.advance(0.6);
    h.step();
    EXPECT_NE(h.tree().find(Role::Tooltip, "Printing isn't available"), nullptr);
}

TEST(Modal, BackdropTakesClicksOutsideAndBlocksWidgetsBelow) {
    int below = 0, inside = 0;
    bool backdrop = false;
    qt::Harness h([&](qt::Ui& ui) {
        if (ui.button("Below").clicked()) ++below;
        backdrop = qt::modal(ui.ctx(), qt::Id::root().with("dialog"), [&](qt::Ui& d) {
            if (d.button("Inside").clicked()) ++inside;
        }).backdrop_clicked;
    });
    h.run(2);
    ASSERT_EQ(h.tree().find_all(Role::Dialog).size(), 1u);
    h.click_node(Role::Button, "Below");
    h.step();
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(backdrop);
    h.click_node(Role::Button, "Inside");
    h.step();
    EXPECT_EQ(inside, 1);
    EXPECT_FALSE(backdrop);
}

// Two modals and a popup inside the lower one: the one first shown stays under the later one
// even when it is drawn after it, Escape goes to the top one only (and not while a popup is
// open), and a backdrop click is the top one's.
TEST(Modal, AClickOutsideWhileItsPopupIsOpenClosesOnlyThePopup) {
    qt::ModalResponse m;
    qt::Id popup = qt::Id::root().with("list");
    qt::Harness h([&](qt::Ui& ui) {
        m = qt::modal(ui.ctx(), qt::Id::root().with("dialog"), [&](qt::Ui& d) {
            qt::Response r = d.button("Open");
            qt::popup_below(d, popup, r, qt::PopupCloseBehavior::CloseOnClickOutside,
                            [&](qt::Ui& in) { in.label("choice"); });
        });
    });
    h.run(2);
    h.ctx().open_popup(popup);
    h.run(2);
    ASSERT_TRUE(h.ctx().is_popup_open(popup));
    h.click({5, 5});
    h.step();
    EXPECT_FALSE(m.backdrop_clicked) << "the click belongs to the open popup";
    EXPECT_FALSE(h.ctx().is_popup_open(popup));
    h.run(2);
    h.click({5, 5});
    h.step();
    EXPECT_TRUE(m.backdrop_clicked);
}

TEST(Modal, StackInTheOrderFirstShownAndOnlyTheTopOneHearsEscape) {
    bool show_a = true, show_b = false, a_first = true;
    qt::ModalResponse a, b;
    qt::Id popup = qt::Id::root().with("list");
    auto draw_a = [&](qt::Ui& ui) {
        a = qt::modal(ui.ctx(), qt::Id::root().with("a"), [&](qt::Ui& d) {
            qt::Response r = d.button("In A");
            qt::popup_below(d, popup, r, qt::PopupCloseBehavior::CloseOnClickOutside,
                            [&](qt::Ui& in) { in.label("choice"); });
        });
    };
    auto draw_b = [&](qt::Ui& ui) {
        b = qt::modal(ui.ctx(), qt::Id::root().with("b"), [&](qt::Ui& d) { d.button("In B"); });
    };
    qt::Harness h([&](qt::Ui& ui) {
        a = b = {};
        if (a_first) {
            if (show_a) draw_a(ui);
            if (show_b) draw_b(ui);
        } else {
            if (show_b) draw_b(ui);
            if (show_a) draw_a(ui);
        }
    });
    h.run(2);
    EXPECT_TRUE(h.ctx().modal_was_on_top());
    // A popup open in the only modal takes Escape itself.
    h.ctx().open_popup(popup);
    h.run(2);
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_FALSE(a.escape);
    EXPECT_FALSE(h.ctx().is_popup_open(popup));
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_TRUE(a.escape);

    // B is first shown later but drawn first: it is still on top.
    show_b = true;
    a_first = false;
    h.run(3);
    auto top_at_centre = h.ctx().layer_at({400, 300});
    ASSERT_TRUE(top_at_centre);
    EXPECT_EQ(top_at_centre->id, qt::Id::root().with("b").value());
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_TRUE(b.escape);
    EXPECT_FALSE(a.escape);
    h.click({5, 5});
    h.step();
    EXPECT_TRUE(b.backdrop_clicked);
    EXPECT_FALSE(a.backdrop_clicked);

    // Once B is gone, A is the top one again; with none shown nothing was on top.
    show_b = false;
    h.run(2);
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_TRUE(a.escape);
    show_a = false;
    h.run(2);
    EXPECT_FALSE(h.ctx().modal_was_on_top());
}

TEST(Layout, RightToLeftRowsStartAtTheRightEdge) {
    qt::Harness h([&](qt::Ui& ui) {
        ui.horizontal_rtl([&](qt::Ui& row) {
            row.button("First");
            row.button("Second");
        });
    });
    h.step();
    qt::Rect a = h.get(Role::Button, "First").bounds;
    qt::Rect b = h.get(Role::Button, "Second").bounds;
    EXPECT_FLOAT_EQ(a.max.x, 800);
    EXPECT_LT(b.max.x, a.min.x);
    EXPECT_FLOAT_EQ(a.height(), 20) << "the standard interaction height";
}

TEST(Layout, IdsComeFromParentAndSaltNotFromPosition) {
    qt::Id a = qt::Id::root().with("panel").with("ok");
    EXPECT_EQ(a, qt::Id::root().with("panel").with("ok"));
    EXPECT_NE(a, qt::Id::root().with("ok").with("panel"));
    EXPECT_NE(a.short_id(), 0u);
}

TEST(Store, RoundTripsAnyTextAndReplacesTheFileAtomically) {
    quorvant_testkit::TempDir dir;
    {
        qt::Store s(dir.path());
        s.set("window", "10 20 800 600 0");
        s.set("quorvant", "{\"a\":\"tab\\there\"}\nline two\\");
        ASSERT_TRUE(s.flush());
    }
    qt::Store back(dir.path());
    EXPECT_EQ(back.get("window"), "10 20 800 600 0");
    EXPECT_EQ(back.get("quorvant"), "{\"a\":\"tab\\there\"}\nline two\\");
    EXPECT_FALSE(std::filesystem::exists(dir.file("app.kv.tmp")));
}

TEST(Store, DamagedFileStartsEmptyAndIsReplaced) {
    quorvant_testkit::TempDir dir;
    for (std::string bytes : {std::string("garbage"), std::string("quorvant-store 1\nkey-without-tab\n"),
                              std::string("quorvant-store 1\nk\tv")}) {
        SCOPED_TRACE(bytes);
        quorvant_testkit::write_file(dir.file("app.kv"), bytes);
        qt::Store s(dir.path());
        EXPECT_TRUE(s.entries().empty());
        s.set("k", "v");
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(qt::Store(dir.path()).get("k"), "v");
    }
}

TEST(Images, PngRoundTripAndPremultiplication) {
    std::vector<std::uint8_t> straight{255, 0, 0, 128, 10, 20, 30, 255};
    auto png = qt::encode_png(2, 1, straight);
    ASSERT_TRUE(png);
    auto img = qt::decode_png(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 2);
    EXPECT_THAT(*img->rgba, ::testing::ElementsAre(128, 0, 0, 128, 10, 20, 30, 255));
}

TEST(Images, SvgIsRasterisedPremultipliedInRgbaOrder) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                      R"(<rect width="4" height="4" fill="#0000ff" fill-opacity="0.5"/></svg>)";
    auto img = qt::rasterize_svg(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()), 8, 8);
    ASSERT_TRUE(img) << img.error().message();
    const auto& p = *img->rgba;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST(Images, BrokenSourcesAreErrorsAndLoggedOnce) {
    const std::vector<std::uint8_t> junk{'<', 'n', 'o', 't'};
    EXPECT_EQ(qt::decode_png(junk).error().kind, qt::ImageError::Kind::UnknownFormat);
    std::vector<std::uint8_t> cut{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'};
    EXPECT_EQ(qt::decode_png(cut).error().kind, qt::ImageError::Kind::Png);
    EXPECT_FALSE(qt::rasterize_svg(junk, 4, 4));

    qt::TextureManager textures;
    qt::ImageCache cache(textures);
    quorvant_core::log::Capture logs;
    qt::ImageSource bad{"icons://broken.png", std::make_shared<const std::vector<std::uint8_t>>(cut)};
    EXPECT_FALSE(cache.get(bad, 16, 16));
    EXPECT_FALSE(cache.get(bad, 16, 16));
    EXPECT_EQ(logs.lines().size(), 1u);
}

// The last upload of `id` in `d` with pixels, or none.
std::optional<qt::ImageData> uploaded(const qt::TexturesDelta& d, qt::TextureId id) {
    std::optional<qt::ImageData> last;
    for (const auto& u : d.set) {
        if (u.id == id && u.image.valid()) last = u.image;
    }
    return last;
}

qt::ImageSource svg_source(std::string uri, std::string_view text) {
    return {std::move(uri), std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())};
}

TEST(Images, DeferredSvgsAreDrawnAtTheEndOfThePassAsGetDrawsThem) {
    // Icons as the interface draws them: strokes and fills at several sizes, more of them than
    // threads draw a pass's new ones.
    constexpr std::string_view kShapes[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#fff" )"
        R"(stroke-width="1.75" stroke-linecap="round"><path d="M4 12h16M12 4v16"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" )"
        R"(r="8" fill="#fff" fill-opacity="0.5"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#fff" )"
        R"(stroke-linejoin="round"><rect x="3" y="5" width="18" height="14" rx="2"/></svg>)",
    };
    struct Row {
        int shape;
        int side;
    };
    const Row rows[] = {{0, 13}, {0, 16}, {1, 16}, {1, 20}, {2, 14}, {2, 15}, {0, 20}, {1, 17}, {2, 48}};
    qt::TextureManager deferred_textures, direct_textures;
    qt::ImageCache deferred(deferred_textures), direct(direct_textures);
    std::vector<qt::TextureHandle> handles;
    for (const Row& r : rows) {
        const auto src = svg_source("bytes://icons/" + std::to_string(r.shape) + ".svg", kShapes[r.shape]);
        auto h = deferred.get_deferred(src, r.side, r.side);
        ASSERT_TRUE(h);
        handles.push_back(*h);
        // Asked again in the same pass: the same texture, drawn once.
        EXPECT_EQ(deferred.get_deferred(src, r.side, r.side)->id(), h->id());
    }
    EXPECT_FALSE(uploaded(deferred_textures.take_delta(), handles.front().id()))
        << "no pixels before the end of the pass";
    deferred.finish_pending();
    const qt::TexturesDelta d = deferred_textures.take_delta();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        auto want = direct.get(svg_source("bytes://icons/" + std::to_string(r.shape) + ".svg", kShapes[r.shape]), r.side, r.side);
        ASSERT_TRUE(want);
        auto want_pixels = uploaded(direct_textures.take_delta(), want->id());
        auto got = uploaded(d, handles[i].id());
        ASSERT_TRUE(want_pixels && got);
        EXPECT_EQ(got->width, r.side);
        EXPECT_EQ(handles[i].width(), r.side);
        EXPECT_EQ(*got->rgba, *want_pixels->rgba);
    }
    EXPECT_EQ(deferred.size(), std::size(rows));
}

TEST(Images, ADeferredSvgThatFailsDrawsNothingAndIsNoneAfterwards) {
    qt::TextureManager textures;
    qt::ImageCache cache(textures);
    quorvant_core::log::Capture logs;
    const auto bad = svg_source("bytes://icons/broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path");
    auto h = cache.get_deferred(bad, 16, 16);
    ASSERT_TRUE(h) << "the pass that asks gets a handle";
    cache.finish_pending();
    EXPECT_FALSE(uploaded(textures.take_delta(), h->id())) << "and no pixels for it";
    EXPECT_FALSE(cache.get_deferred(bad, 16, 16));
    EXPECT_FALSE(cache.get(bad, 20, 20));
    EXPECT_EQ(logs.lines().size(), 1u);
    // Bitmaps and impossible sizes are answered at once, as get() answers them.
    EXPECT_FALSE(cache.get_deferred(svg_source("bytes://icons/ok.svg", "<svg/>"), 0, 16));
    const std::vector<std::uint8_t> junk{0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(cache.get_deferred({"icons://junk.png", std::make_shared<const std::vector<std::uint8_t>>(junk)}, 16, 16));
}

TEST(Textures, FreedWhenTheLastHandleDrops) {
    qt::TextureManager m;
    qt::TextureId id;
    {
        qt::TextureHandle a = m.load("a", qt::ImageData::from_premultiplied(1, 1, {1, 2, 3, 4}));
        qt::TextureHandle b = a;
        id = a.id();
        qt::TexturesDelta d = m.take_delta();
        ASSERT_EQ(d.set.size(), 1u);
        EXPECT_EQ(d.set[0].id, id);
        EXPECT_TRUE(d.freed.empty());
        a = {};
        EXPECT_TRUE(m.take_delta().freed.empty()) << "b still holds it";
        EXPECT_EQ(m.live_count(), 1u);
    }
    qt::TexturesDelta d = m.take_delta();
    ASSERT_EQ(d.freed.size(), 1u);
    EXPECT_EQ(d.freed[0], id);
    EXPECT_EQ(m.live_count(), 0u);
}

// Within one pass only the last upload of a texture reaches the renderer, at its place in the
// order of last uploads; a texture freed in the same pass gets none. A part marked as changed
// stays a part only while every upload of the pass was one, and then covers them all.
TEST(Textures, ADeltaUploadsEachTextureOnceWithItsLastPixels) {
    using Part = std::optional<qt::TexelRect>;
    struct Step {
        char op;  // 'L' loads texture n, 'S' sets it, 'C' sets it with a changed part, 'D' drops it
        int n;
        std::uint8_t v;  // the value of every texel; odd ones ask for the nearest filter
        qt::TexelRect part{};
    };
    struct Want {
        int n;
        std::uint8_t v;
        Part part;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<Want> uploads;
    };
    const qt::TexelRect a{1, 1, 2, 2}, b{4, 0, 3, 5}, both{1, 0, 6, 5}, outside{6, 6, 4, 4};
    const std::vector<Row> rows = {
        {"load only", {{'L', 0, 1}}, {{0, 1, {}}}},
        {"load then set", {{'L', 0, 1}, {'S', 0, 2}}, {{0, 2, {}}}},
        {"set many times", {{'L', 0, 1}, {'S', 0, 2}, {'S', 0, 3}, {'S', 0, 4}}, {{0, 4, {}}}},
        {"interleaved", {{'L', 0, 1}, {'L', 1, 5}, {'S', 0, 2}, {'S', 1, 6}, {'S', 0, 3}},
         {{1, 6, {}}, {0, 3, {}}}},
        {"set then dropped", {{'L', 0, 1}, {'L', 1, 5}, {'S', 0, 2}, {'D', 0, 0}}, {{1, 5, {}}}},
        {"load then a part", {{'L', 0, 1}, {'C', 0, 2, a}}, {{0, 2, {}}}},
        {"a part", {{'C', 0, 2, a}}, {{0, 2, a}}},
        {"two parts", {{'C', 0, 2, a}, {'C', 0, 3, b}}, {{0, 3, both}}},
        {"a part then a whole", {{'C', 0, 2, a}, {'S', 0, 3}}, {{0, 3, {}}}},
        {"a whole then a part", {{'S', 0, 2}, {'C', 0, 3, a}}, {{0, 3, {}}}},
        {"a part outside the image", {{'C', 0, 2, outside}}, {{0, 2, {}}}},
    };
    constexpr int kSide = 8;
    auto image = [](std::uint8_t v) {
        return qt::ImageData::from_premultiplied(
            kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4, v));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qt::TextureManager m;
        std::vector<qt::TextureHandle> handles(2);
        std::vector<qt::TextureId> ids(2);
        // Rows that start with a set work on textures loaded in an earlier pass.
        for (std::size_t n = 0; n < 2; ++n) {
            if (row.steps.front().op == 'L') break;
            handles[n] = m.load("t", image(0));
            ids[n] = handles[n].id();
        }
        (void)m.take_delta();
        for (const Step& step : row.steps) {
            auto& h = handles[static_cast<std::size_t>(step.n)];
            if (step.op == 'L') {
                h = m.load("t", image(step.v),
                           step.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear);
                ids[static_cast<std::size_t>(step.n)] = h.id();
            } else if (step.op == 'S') {
                h.set(image(step.v), step.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear);
            } else if (step.op == 'C') {
                h.set_changed(image(step.v), step.part,
                              step.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear);
            } else {
                h = {};
            }
        }
        const qt::TexturesDelta d = m.take_delta();
        ASSERT_EQ(d.set.size(), row.uploads.size());
        for (std::size_t i = 0; i < row.uploads.size(); ++i) {
            const Want& want = row.uploads[i];
            EXPECT_EQ(d.set[i].id, ids[static_cast<std::size_t>(want.n)]) << i;
            ASSERT_TRUE(d.set[i].image.valid());
            EXPECT_EQ((*d.set[i].image.rgba)[0], want.v) << i;
            EXPECT_EQ(d.set[i].filter,
                      want.v % 2 ? qt::TextureFilter::Nearest : qt::TextureFilter::Linear) << i;
            EXPECT_EQ(d.set[i].changed, want.part) << i;
        }
        EXPECT_TRUE(m.take_delta().set.empty()) << "a delta is handed out once";
    }
}

TEST(Access, DumpIsJsonWithTheFactsThatAreSet) {
    double v = 3;
    qt::Harness h([&](qt::Ui& ui) {
        ui.button("Say \"hi\"");
        ui.drag_value(v, 1, 0, 10);
    });
    h.step();
    std::string json = h.tree().to_json();
    EXPECT_THAT(json, HasSubstr("\"role\":\"button\",\"label\":\"Say \\\"hi\\\"\""));
    EXPECT_THAT(json, HasSubstr("\"value\":3,\"min\":0,\"max\":10,\"step\":1"));
    EXPECT_THAT(json, HasSubstr("\"actions\":[\"click\",\"focus\",\"increase\",\"decrease\",\"set value\"]"));
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.back(), ']');
}

}  // namespace

namespace {

// A write the X server refuses reaches the caller in xclip's own words.
TEST(Clipboard, XclipRefusalCarriesItsOwnWords) {
    if (!quorvant_testkit::tool_exists("xclip")) GTEST_SKIP() << "xclip missing";
    const char* old = std::getenv("DISPLAY");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // A display number no server listens on.
    ::setenv("DISPLAY", ":54321", 1);
    auto r = qt::make_xclip_clipboard()->set_text("x");
    if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
    else ::unsetenv("DISPLAY");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, qt::ClipboardError::Kind::Failed);
    EXPECT_THAT(r.error().detail, HasSubstr("Can't open display"));
}

}  // namespace

namespace {

TEST(Images, CacheKeepsOneTexturePerIdentifierAndSvgSize) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#f00"/></svg>)";
    const auto svg_bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
    const auto other_bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
    qt::TextureManager textures;
    qt::ImageCache cache(textures);
    struct Ask {
        const char* uri;
        int w, h;
        bool same_as_first;  // the texture of the first ask of this identifier and size
    };
    // Identifiers that share long prefixes, sizes that differ in one side, and the size
    // swapped: each a texture of its own; the same identifier and size asked again is the
    // same texture.
    const std::vector<Ask> asks = {
        {"icons://toolbar/arrow-left.svg", 16, 16, false},
        {"icons://toolbar/arrow-left.svg", 16, 16, true},
        {"icons://toolbar/arrow-left.svg", 16, 24, false},
        {"icons://toolbar/arrow-left.svg", 24, 16, false},
        {"icons://toolbar/arrow-lefts.svg", 16, 16, false},
        {"icons://toolbar/arrow-lef.svg", 16, 16, false},
        {"icons://toolbar/arrow-left.svg", 24, 16, true},
        {"icons://toolbar/arrow-left.svg", 16, 24, true},
    };
    std::map<std::tuple<std::string, int, int>, qt::TextureId> first;
    std::set<std::uint64_t> ids;
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::string(a.uri) + " " + std::to_string(a.w) + "x" + std::to_string(a.h));
        // Found by its identifier alone exactly when get would answer from the cache.
        const auto made = cache.made_svg(a.uri, a.w, a.h);
        EXPECT_EQ(made.has_value(), a.same_as_first);
        auto h = cache.get(qt::ImageSource{a.uri, svg_bytes}, a.w, a.h);
        ASSERT_TRUE(h);
        if (made) {
            EXPECT_EQ(made->id(), h->id());
        }
        ASSERT_TRUE(cache.made_svg(a.uri, a.w, a.h));
        EXPECT_EQ(cache.made_svg(a.uri, a.w, a.h)->id(), h->id());
        EXPECT_EQ(h->width(), a.w);
        EXPECT_EQ(h->height(), a.h);
        const auto key = std::make_tuple(std::string(a.uri), a.w, a.h);
        if (a.same_as_first) {
            EXPECT_EQ(h->id(), first.at(key));
        } else {
            EXPECT_FALSE(first.contains(key));
            first.emplace(key, h->id());
            EXPECT_TRUE(ids.insert(h->id().value).second) << "a new texture";
        }
    }
    EXPECT_EQ(cache.size(), first.size());
    // The identifier is the key, not the bytes: other bytes under a known name are not read.
    auto again = cache.get(qt::ImageSource{"icons://toolbar/arrow-left.svg", other_bytes}, 16, 16);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id(), first.at(std::make_tuple(std::string("icons://toolbar/arrow-left.svg"), 16, 16)));
    // Not an SVG identifier, or one that failed: left to get.
    const std::string png_uri = "icons://toolbar/arrow-left.png";
    ASSERT_TRUE(cache.get(qt::ImageSource{png_uri, svg_bytes}, 16, 16));
    EXPECT_FALSE(cache.made_svg(png_uri, 16, 16));
    const auto junk = std::make_shared<const std::vector<std::uint8_t>>(3, std::uint8_t{'<'});
    EXPECT_FALSE(cache.get(qt::ImageSource{"icons://broken.svg", junk}, 16, 16));
    EXPECT_FALSE(cache.made_svg("icons://broken.svg", 16, 16));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.made_svg("icons://toolbar/arrow-left.svg", 16, 16)) << "cleared";
}

}  // namespace
