// The Print dialog's preview column drawn alone in a headless frame over sheets the real layout
// made from a draft, and the planning of its page pictures against a view's render cache.

#include "quorvant_print/sheets.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace body_preview_test {

namespace {

namespace qt = quorvant_toolkit;
namespace body = quorvant_ui::workflows::print_ui::body;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace ps = quorvant_print::settings;
namespace sh = quorvant_print::sheets;
namespace cache = quorvant_ui::canvas::cache;
using qt::Role;
using testing::ElementsAre;

using SettingsResult = quorvant_core::Result<quorvant_print::Settings, std::string>;

// The sheets the real layout makes of `d` for pages of `sizes`.
std::vector<sh::Sheet> sheets_of(const pd::PrintDraft& d,
                                 const std::vector<body::PageSize>& sizes) {
    // Both the settings and the layout can fail, and either failure comes back as an empty list.
    // Tests that need sheets therefore assert on the list's size before they index it.
    const auto s = d.settings(sizes.size(), {});
    if (!s) return {};
    auto laid = sh::layout(sizes, *s);
    return laid ? std::move(*laid) : std::vector<sh::Sheet>{};
}

// Builds a sheet by hand, without the layout. The clip is in page units and the matrix scales it
// up to the sheet, so dividing by `scale` keeps the placement filling the sheet: at 0.01 a
// 612-point sheet gets a clip 61200 units wide.
sh::Sheet one_page_sheet(double w, double h, std::uint64_t page, double scale = 1) {
    sh::Sheet s;
    s.width = w;
    s.height = h;
    s.placements.push_back({{0, 0, w / scale, h / scale}, {scale, 0, 0, scale, 0, 0}, page});
    return s;
}

// The preview column over what the test sets.
struct Column {
    // The draw callback reads these members anew in each frame, so a test changes them in place
    // and calls run() to see the effect. After a change to `d` or `sizes`, lay_out() must come
    // first, or the old sheets are drawn.
    pd::PrintDraft d;
    std::vector<body::PageSize> sizes;
    std::vector<sh::Sheet> sheets;
    SettingsResult settings = quorvant_print::Settings{};
    std::map<std::uint64_t, qt::TextureId> textures;
    // Grows over all the frames a column runs and is not emptied between them, so a page may
    // appear many times.
    std::vector<std::uint64_t> looked_up;
    // The callback captures `this`, so a Column must stay where it was built. The harness is the
    // last member and is destroyed first, while what its callback refers to still exists.
    std::unique_ptr<qt::Harness> h = std::make_unique<qt::Harness>(
        [this](qt::Ui& ui) {
            // The preview sheet goes in as the draft's own field, and the arrow buttons write to
            // it: the navigation test reads the new number back from `d.preview_sheet` after a
            // click.
            body::body(ui, settings, sheets, sizes, d.unit, d.grayscale, d.mode, d.preview_sheet,
                       [this](std::uint64_t p) -> std::optional<qt::TextureId> {
                           // Logged before the search, so lookups that find no texture are
                           // recorded too.
                           looked_up.push_back(p);
                           if (auto it = textures.find(p); it != textures.end()) return it->second;
                           return std::nullopt;
                       });
        },
        qt::Vec2{400, 600});

    void lay_out() {
        // Settings and sheets both come from the same draft and sizes. Setting them together keeps
        // the column from showing sheets that belong to other settings.
        settings = d.settings(sizes.size(), {});
        sheets = sheets_of(d, sizes);
    }
    void run(int n = 2) { h->run(n); }
    bool shows(std::string_view label) const { return h->tree().find(Role::Label, label); }
    const qt::AccessNode& button(std::string_view text) const { return h->get(Role::Button, text); }
    // The vertices of the triangles drawn with `texture`, in order.
    std::vector<qt::Vertex> drawn_with(qt::TextureId texture) const {
        // Batches hold index ranges, so each index is resolved to its vertex here. A vertex shared
        // by two triangles comes out twice: a quad gives six entries, not four.
        std::vector<qt::Vertex> out;
        const auto& p = h->output().primitives;
        for (const auto& b : p.batches) {
            if (b.texture != texture) continue;
            for (std::uint32_t i = 0; i < b.index_count; ++i)
                out.push_back(p.vertices[p.indices[b.index_offset + i]]);
        }
        return out;
    }
    bool any_vertex_coloured(qt::Color c) const {
        // Looks at the whole frame, not just the sheet. A colour proves something only if the rest
        // of the column does not use it, which the border test checks first for black.
        for (const auto& v : h->output().primitives.vertices)
            if (v.color == c) return true;
        return false;
    }
};

TEST(PrintPreview, TheSheetIsFittedIntoTheRoomAndCentred) {
    struct Case {
        double w, h;
        float shown_w, shown_h;
    };
    // The cases fit a room of 296 by 356 points, and the smaller ratio wins. For 612x792 that is
    // 356/792 = 0.4495, giving 275.1 wide; for 792x612 it is 296/792 = 0.3737, giving 228.7 high.
    // The 2000x100 strip is also limited by its width: 296/2000 = 0.148, so 14.8 high.
    for (const auto& c : std::vector<Case>{
             {612, 792, 275.1f, 356.0f}, {792, 612, 296.0f, 228.7f}, {2000, 100, 296.0f, 14.8f}}) {
        Column f;
        f.sizes = {{c.w, c.h}};
        f.sheets = {one_page_sheet(c.w, c.h, 0)};
        f.run();
        const auto& sheet = f.h->get(Role::Image, "Sheet 1 of 1");
        EXPECT_NEAR(sheet.bounds.width(), c.shown_w, 0.06) << c.w << "x" << c.h;
        EXPECT_NEAR(sheet.bounds.height(), c.shown_h, 0.06) << c.w << "x" << c.h;
        EXPECT_NEAR(sheet.bounds.center().x, body::kColumnWidth / 2, 0.5);
        EXPECT_NEAR(sheet.bounds.center().y, body::kColumnHeight / 2, 0.5);
    }
    // The same two ratios taken straight from the function, since the planning tests build their
    // expected scales on it.
    EXPECT_NEAR(body::sheet_factor(612, 792), 0.4495, 5e-5);
    EXPECT_NEAR(body::sheet_factor(792, 612), 0.3737, 5e-5);
}

TEST(PrintPreview, NavigationStepsThroughTheSheets) {
    Column f;
    f.sizes = {{612, 792}};
    f.lay_out();
    f.run();
    EXPECT_TRUE(f.shows("Sheet 1 of 1"));
    // With a single sheet the first is also the last, so both arrows are off.
    EXPECT_TRUE(f.button("\u2039").disabled);
    EXPECT_TRUE(f.button("\u203a").disabled);

    // Five pages at two a sheet need three sheets, the last one half filled.
    f.sizes.assign(5, {612, 792});
    f.d.mode = pd::PrintMode::Multiple;
    f.d.pages_per_sheet = 2;
    f.lay_out();
    ASSERT_EQ(f.sheets.size(), 3u);
    // Set by hand to the last sheet, so only the forward arrow is disabled.
    f.d.preview_sheet = 2;
    f.run();
    EXPECT_TRUE(f.shows("Sheet 3 of 3"));
    EXPECT_TRUE(f.button("\u203a").disabled);
    EXPECT_FALSE(f.button("\u2039").disabled);
    // act() only passes the click on; the frames run after it are what let the column handle it,
    // so the number is read after run().
    f.h->act(f.button("\u2039").id, qt::AccessAction::Click);
    f.run();
    EXPECT_EQ(f.d.preview_sheet, 1u);
    f.h->act(f.button("\u203a").id, qt::AccessAction::Click);
    f.run();
    EXPECT_EQ(f.d.preview_sheet, 2u);

    // Four pages a sheet leave two sheets: the dialog clamps the shown one to the last, and
    // until it does nothing is drawn for a sheet that is not there.
    f.d.pages_per_sheet = 4;
    // `preview_sheet` is still 2 here while the valid indices are now 0 and 1. The column has to
    // cope with an index past the end for as long as its caller has not clamped it.
    f.lay_out();
    ASSERT_EQ(f.sheets.size(), 2u);
    f.run();
    EXPECT_FALSE(f.h->tree().find(Role::Image, "Sheet 3 of 2"));
    f.d.preview_sheet = f.sheets.size() - 1;
    f.run();
    EXPECT_TRUE(f.shows("Sheet 2 of 2"));
    EXPECT_TRUE(f.button("\u203a").disabled);
    EXPECT_TRUE(f.shows("8.50 \u00d7 11.00 in"));
}

TEST(PrintPreview, FailedSettingsShowTheirErrorAndNoSheets) {
    Column f;
    f.sizes = {{612, 792}};
    // A sheet is supplied on purpose although the settings have failed. It shows that the error
    // alone suppresses the sheet, its picture lookups and the navigation.
    f.sheets = {one_page_sheet(612, 792, 0)};
    f.settings = std::unexpected(std::string("There are no pages in this range."));
    f.run();
    EXPECT_TRUE(f.shows("There are no pages in this range."));
    EXPECT_TRUE(f.shows("No sheets"));
    EXPECT_TRUE(f.button("\u2039").disabled);
    EXPECT_TRUE(f.button("\u203a").disabled);
    EXPECT_FALSE(f.h->tree().find(Role::Image, "Sheet 1 of 1"));
    EXPECT_TRUE(f.looked_up.empty());

    // The other way to have no sheets: valid settings with an empty list. It gives the same text
    // without an error.
    f.settings = quorvant_print::Settings{};
    f.sheets.clear();
    f.run();
    EXPECT_TRUE(f.shows("No sheets"));
}

TEST(PrintPreview, TheScaleTextsBelongToSizeMode) {
    struct Case {
        std::string what;
        pd::PrintMode mode;
        ps::SizeMode size_mode;
        body::PageSize page;
        std::optional<std::string> scale; // absent: no scale text
        bool note;
    };
    // The scale text appears in Size mode only, whatever size mode the draft still holds: the
    // poster and multiple cases carry fit() and show none. The note about a changed drawing scale
    // needs, beyond that, a scale other than 100%, so actual size has the first text but not the
    // note.
    const std::vector<Case> cases{
        {"actual size",
         pd::PrintMode::Size,
         ps::SizeMode::actual(),
         {612, 792},
         "PDF scale: 100.00%",
         false},
        {"fit on a larger page",
         pd::PrintMode::Size,
         ps::SizeMode::fit(),
         {792, 1224},
         // Within the sheet's printable margins: 756 of 1224 points.
         "PDF scale: 61.76%",
         true},
        {"custom",
         pd::PrintMode::Size,
         ps::SizeMode::custom(50),
         {612, 792},
         "PDF scale: 50.00%",
         true},
        {"poster", pd::PrintMode::Poster, ps::SizeMode::fit(), {612, 792}, std::nullopt, false},
        {"multiple", pd::PrintMode::Multiple, ps::SizeMode::fit(), {612, 792}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Column f;
        f.d.mode = c.mode;
        f.d.size_mode = c.size_mode;
        // The draft keeps the custom percentage in a field of its own, beside the size mode, so
        // both are set to agree.
        f.d.custom_scale = c.size_mode.percent;
        f.sizes = {c.page};
        f.lay_out();
        ASSERT_FALSE(f.sheets.empty()) << c.what;
        f.run();
        bool scale_shown = false;
        // Labels are matched by prefix rather than by the full text, so a wrong percentage is
        // reported with its value. The flag covers what the loop cannot: a label that is missing
        // altogether.
        for (const auto* n : f.h->tree().find_all(Role::Label)) {
            if (n->label.starts_with("PDF scale: ")) {
                scale_shown = true;
                EXPECT_EQ(n->label, c.scale.value_or("")) << c.what;
            }
        }
        EXPECT_EQ(scale_shown, c.scale.has_value()) << c.what;
        EXPECT_EQ(f.shows(body::kScalingMayDiffer), c.scale.has_value()) << c.what;
        EXPECT_EQ(f.shows(body::kDrawingScaleChanges), c.note) << c.what;
    }
}

TEST(PrintPreview, SizesInEveryUnit) {
    // Points are 72 to the inch: 612/72 = 8.50 in, and 595.28/72 x 25.4 = 210.0 mm. Inches and
    // centimetres show two decimals, millimetres and points one.
    EXPECT_EQ(body::size_text(612, 792, pd::LengthUnit::In), "8.50 \u00d7 11.00 in");
    EXPECT_EQ(body::size_text(595.28, 841.89, pd::LengthUnit::Mm), "210.0 \u00d7 297.0 mm");
    EXPECT_EQ(body::size_text(595.28, 841.89, pd::LengthUnit::Cm), "21.00 \u00d7 29.70 cm");
    EXPECT_EQ(body::size_text(612, 792, pd::LengthUnit::Pt), "612.0 \u00d7 792.0 pt");
}

// A page with a picture is drawn as two triangles through the clip's corners with the picture
// upside up, tinted in grayscale; a page without one as a numbered box.
TEST(PrintPreview, PagesAreDrawnFromTheirPicturesOrAsPlaceholders) {
    Column f;
    f.sizes = {{612, 792}, {612, 792}};
    f.d.mode = pd::PrintMode::Multiple;
    f.lay_out();
    ASSERT_EQ(f.sheets.size(), 1u);
    f.run();
    // Only a superset is asked for, because two frames are run and each may look the pages up
    // again.
    EXPECT_THAT(f.looked_up, testing::IsSupersetOf({0u, 1u}));
    EXPECT_TRUE(f.any_vertex_coloured(qt::Color::rgb(245, 245, 245))) << "numbered boxes";

    const qt::TextureId tex{77};
    // Only page 1 gets a picture; page 0 stays a numbered box, so the vertices found for this
    // texture belong to a single placement.
    f.textures[1] = tex;
    f.run();
    auto v = f.drawn_with(tex);
    ASSERT_EQ(v.size(), 6u);
    // Corners 0, 1, 2 and 0, 2, 3 of the clip (x0 y0, x1 y0, x1 y1, x0 y1), rows from the top.
    const auto& clip = f.sheets[0].placements[1].clip;
    // Page y grows upwards while texture rows run from the top, so v is flipped: a clip edge at y
    // = 0 maps to v = 1, and one at y = 792 to v = 0. The u axis needs no flip.
    const float u0 = static_cast<float>(clip.x0 / 612), u1 = static_cast<float>(clip.x1 / 612);
    const float v0 = static_cast<float>(1 - clip.y0 / 792),
                v1 = static_cast<float>(1 - clip.y1 / 792);
    const std::vector<qt::Vec2> uvs{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v0}, {u1, v1}, {u0, v1}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].uv.x, uvs[i].x, 1e-5) << i;
        EXPECT_NEAR(v[i].uv.y, uvs[i].y, 1e-5) << i;
        // White is the neutral tint: it leaves the picture's own colours unchanged.
        EXPECT_EQ(v[i].color, qt::Color::white());
    }
    // The picture lies inside the sheet.
    const auto& sheet = f.h->get(Role::Image, "Sheet 1 of 1").bounds;
    // The small tolerance allows for float rounding where the picture meets the sheet's edge.
    for (const auto& x : v) {
        EXPECT_GE(x.pos.x, sheet.min.x - 0.01f);
        EXPECT_LE(x.pos.x, sheet.max.x + 0.01f);
        EXPECT_GE(x.pos.y, sheet.min.y - 0.01f);
        EXPECT_LE(x.pos.y, sheet.max.y + 0.01f);
    }

    // Only the tint follows the draft here. The texture is the same one, since the lookup is the
    // test's own map and knows nothing of grayscale.
    f.d.grayscale = true;
    f.run();
    v = f.drawn_with(tex);
    ASSERT_EQ(v.size(), 6u);
    for (const auto& x : v)
        EXPECT_EQ(x.color, qt::Color::rgb(235, 235, 235));
}

// Borders and cut marks are drawn on the sheet in black.
TEST(PrintPreview, BordersAndMarksAreBlackStrokes) {
    Column f;
    f.sizes = {{612, 792}};
    f.sheets = {one_page_sheet(612, 792, 0)};
    f.run();
    // The plain sheet must have no black at all, text included. Without this the check after
    // adding the border and the line would prove nothing.
    EXPECT_FALSE(f.any_vertex_coloured(qt::Color::black()));
    // Added straight to the sheet the callback reads, so the next frame shows them without a new
    // layout. The border is a rectangle by its two corners, the line a segment from (0, 10) to
    // (20, 10).
    f.sheets[0].borders.push_back({36, 36, 576, 756});
    f.sheets[0].lines.push_back({0, 10, 20, 10});
    f.run();
    EXPECT_TRUE(f.any_vertex_coloured(qt::Color::black()));
}

// ---- the view's pictures ----

struct Sink final : cache::TextureSink {
    // Stands in for the GPU side: uploads hand out rising ids from 100 and drop the pixels, and
    // frees are logged in order. The ids tests write by hand stay below 100, so the two kinds
    // cannot be confused.
    std::uint32_t side = 4096;
    std::vector<cache::TextureId> freed;
    cache::TextureId next = 100;
    std::uint32_t max_texture_side() const override { return side; }
    cache::TextureId upload(const std::string&, std::uint32_t, std::uint32_t,
                            std::vector<std::uint8_t>&&) override {
        return next++;
    }
    void free(cache::TextureId id) override { freed.push_back(id); }
    void request_repaint() override {}
};

TEST(PrintPreviewTexture, PreviewThenThumbnailThenNothingAndTheThumbnailIsWanted) {
    cache::RenderCache c;
    c.page_count = 3;
    // Page 0 has both a preview and a thumbnail, page 1 only a thumbnail, page 2 neither, so the
    // three lookups below walk down the order of preference.
    c.print_previews[0] = {7, cache::Texture{11, 10, 10}};
    c.thumbs[0] = {cache::Texture{12, 5, 5}, 1};
    c.thumbs[1] = {cache::Texture{13, 5, 5}, 1};
    EXPECT_EQ(body::page_texture(c, 0), qt::TextureId{11});
    EXPECT_EQ(body::page_texture(c, 1), qt::TextureId{13});
    EXPECT_EQ(body::page_texture(c, 2), std::nullopt);
    EXPECT_EQ(body::page_texture(c, 9), std::nullopt);
    // Asking for a texture also records a wish for the thumbnail, even for page 0 whose preview
    // was found. Page 9 lies beyond the page count of 3 and leaves no entry.
    EXPECT_EQ(c.want_thumbs, (std::map<std::uint32_t, bool>{{0, true}, {1, true}, {2, true}}));
}

// ---- planning ----

std::vector<std::uint32_t> pages_of(const std::vector<body::Wanted>& w) {
    // Keeps the order of the plan, since the order is what several tests check.
    std::vector<std::uint32_t> out;
    for (const auto& x : w)
        out.push_back(x.page);
    return out;
}

TEST(PrintPlanning, CandidatesAreTheShownSheetThenTheNextThenThePrevious) {
    const std::vector<body::PageSize> sizes(6, {612, 792});
    std::vector<sh::Sheet> sheets;
    // One page on each sheet, numbered alike, so a page number in the result names the sheet it
    // came from.
    for (std::uint64_t i = 0; i < 5; ++i)
        sheets.push_back(one_page_sheet(612, 792, i));
    struct Case {
        std::size_t shown;
        std::vector<std::uint32_t> pages;
    };
    // With sheet 2 shown the order is 2, 3, 1. At either end the missing neighbour is simply
    // absent, and an index far past the end, 99, counts as the last sheet.
    for (const auto& c : std::vector<Case>{{2, {2, 3, 1}}, {0, {0, 1}}, {4, {4, 3}}, {99, {4, 3}}})
        EXPECT_EQ(pages_of(body::wanted_pages(sheets, sizes, c.shown, 1, 4096)), c.pages)
            << c.shown;
    EXPECT_TRUE(body::wanted_pages({}, sizes, 0, 1, 4096).empty());

    // A sheet under one point, or not a number, is left out; so are pages the document lacks
    // and pages under one point.
    std::vector<sh::Sheet> odd{one_page_sheet(612, 792, 0), one_page_sheet(0.5, 792, 1),
                               one_page_sheet(std::nan(""), 792, 2)};
    // Sheet 1 is shown but only 0.5 points wide, and the next has no valid width, so the previous
    // sheet's page 0 is all that remains.
    EXPECT_EQ(pages_of(body::wanted_pages(odd, sizes, 1, 1, 4096)),
              (std::vector<std::uint32_t>{0}));
    const std::vector<body::PageSize> tiny{{0.5, 0.5}, {612, 792}};
    std::vector<sh::Sheet> mixed{one_page_sheet(612, 792, 0), one_page_sheet(612, 792, 1),
                                 one_page_sheet(612, 792, 7)};
    // Again sheet 1 is shown. Its neighbours drop out for reasons of their pages: the next asks
    // for page 7 of a two-page document, and the previous for a page of half a point.
    EXPECT_EQ(pages_of(body::wanted_pages(mixed, tiny, 1, 1, 4096)),
              (std::vector<std::uint32_t>{1}));
}

TEST(PrintPlanning, SixteenUpWantsFortyEightPagesAndNeverMore) {
    pd::PrintDraft d;
    d.mode = pd::PrintMode::Multiple;
    d.pages_per_sheet = 16;
    const std::vector<body::PageSize> sizes(80, {612, 792});
    const auto sheets = sheets_of(d, sizes);
    // 80 pages at 16 a sheet. Sheet 2 holds pages 32 to 47, the next 48 to 63 and the previous 16
    // to 31, which makes the range 16 to 63 checked below.
    ASSERT_EQ(sheets.size(), 5u);
    const auto w = body::wanted_pages(sheets, sizes, 2, 2, 4096);
    ASSERT_EQ(w.size(), 48u);
    const auto listed = pages_of(w);
    const std::set<std::uint32_t> pages(listed.begin(), listed.end());
    for (std::uint32_t p = 16; p < 64; ++p)
        EXPECT_TRUE(pages.contains(p)) << p;
    // The shown sheet's pages come first.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_GE(w[i].page, 32u);
    // A fourth sheet's worth of pages never adds a 49th.
    std::vector<sh::Sheet> more = sheets;
    // Sheet 3 now carries 32 placements, so the three candidate sheets name 64 pages and the limit
    // on the count has to cut in.
    more[3].placements.insert(more[3].placements.end(), sheets[4].placements.begin(),
                              sheets[4].placements.end());
    EXPECT_EQ(body::wanted_pages(more, sizes, 2, 2, 4096).size(), 48u);
}

TEST(PrintPlanning, ScalesAreCappedAndTheBudgetHolds) {
    struct Case {
        std::string what;
        body::PageSize page;
        double matrix_scale;
        double ppp;
        std::uint32_t side;
        double scale;
    };
    // The expected scale is the matrix scale times this factor times the pixels per point, and the
    // lowest cap then applies. For the 500x250 page that is 100 x 0.4495 = 44.95, cut to 1000/500
    // = 2 by the texture side, which limits the page's longer edge.
    const double k = body::sheet_factor(612, 792);
    const std::vector<Case> cases{
        {"drawn size", {612, 792}, 1, 1, 4096, k},
        {"display scale", {612, 792}, 1, 2, 4096, 2 * k},
        {"below one pixel per point counts as one", {612, 792}, 1, 0.5, 4096, k},
        {"not a number counts as one", {612, 792}, 1, std::nan(""), 4096, k},
        {"64 pixels per point", {2, 2}, 1000, 1, 4096, 64},
        {"the GPU's side", {500, 250}, 100, 1, 1000, 2},
        {"4096 when unknown", {1000, 500}, 100, 1, 0, 4.096},
        {"never above 4096", {1000, 500}, 100, 1, 16384, 4.096},
    };
    for (const auto& c : cases) {
        sh::Sheet s;
        s.width = 612;
        s.height = 792;
        s.placements.push_back(
            {{0, 0, c.page.first, c.page.second}, {c.matrix_scale, 0, 0, c.matrix_scale, 0, 0}, 0});
        const auto w = body::wanted_pages({&s, 1}, {&c.page, 1}, 0, c.ppp, c.side);
        ASSERT_EQ(w.size(), 1u) << c.what;
        EXPECT_NEAR(w[0].scale, c.scale, 1e-9) << c.what;
        // Cost is the bytes of the rendered picture, four a pixel, with each side rounded up to
        // whole pixels first. At scale 2 the 500x250 page costs 1000 x 500 x 4 = 2,000,000.
        EXPECT_EQ(w[0].cost, static_cast<std::uint64_t>(std::ceil(c.scale * c.page.first)) *
                                 static_cast<std::uint64_t>(std::ceil(c.scale * c.page.second)) * 4)
            << c.what;
    }
    // A rotation keeps the scale: hypot(a, b).
    sh::Sheet turned;
    turned.width = 792;
    turned.height = 612;
    // A quarter turn that puts the portrait page on a landscape sheet. Its a is 0 and its b is 1,
    // so reading the scale from a alone would give nothing, while hypot(0, 1) gives 1.
    turned.placements.push_back({{0, 0, 612, 792}, {0, 1, -1, 0, 792, 0}, 0});
    const body::PageSize letter{612, 792};
    EXPECT_NEAR(body::wanted_pages({&turned, 1}, {&letter, 1}, 0, 1, 4096)[0].scale,
                body::sheet_factor(792, 612), 1e-12);
    // Far too small to see: nothing.
    sh::Sheet speck = one_page_sheet(612, 792, 0, 0.01);
    EXPECT_TRUE(body::wanted_pages({&speck, 1}, {&letter, 1}, 0, 1, 4096).empty());

    // Pages of 64 MiB each at the 4096-pixel cap: two fit in 128 MiB, the third does not.
    const std::vector<body::PageSize> big(3, {1000, 1000});
    std::vector<sh::Sheet> sheets;
    for (std::uint64_t i = 0; i < 3; ++i) {
        sh::Sheet s;
        s.width = 612;
        s.height = 792;
        s.placements.push_back({{0, 0, 1000, 1000}, {100, 0, 0, 100, 0, 0}, i});
        sheets.push_back(s);
    }
    const auto w = body::wanted_pages(sheets, big, 1, 1, 4096);
    // Sheet 1 is shown and sheet 2 is next, so they take the budget in that order and the previous
    // sheet's page 0 is the one left out.
    EXPECT_EQ(pages_of(w), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(w[0].cost, std::uint64_t{4096} * 4096 * 4);

    // A page placed twice grows to its larger drawing while the budget allows.
    std::vector<sh::Sheet> twice{one_page_sheet(612, 792, 0), one_page_sheet(612, 792, 0, 1)};
    // The shown sheet now draws the page at half size and the next sheet draws it in full. The
    // result is one entry at the larger scale k, not two entries and not the first scale met.
    twice[0].placements[0].matrix = {0.5, 0, 0, 0.5, 0, 0};
    const auto grown = body::wanted_pages(twice, {&letter, 1}, 0, 1, 4096);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_NEAR(grown[0].scale, k, 1e-12);
}

// The plan keeps the view's previews to the wanted pages, drops them all when grayscale is
// switched, and asks only for pages whose stored preview has another key and no error.
TEST(PrintPlanning, RequestsCarryPreviewKeysAndSkipWhatIsThere) {
    cache::RenderCache c;
    c.page_count = 10;
    Sink sink;
    bool gray = false;
    const std::vector<body::Wanted> wanted{{0, 0.5, 1}, {1, 0.5, 1}, {2, 0.25, 1}, {3, 0.5, 1}};
    const std::uint64_t key = body::preview_key(0.5, false);
    // Bit 60 marks a key as a print preview and bit 59 as a grey one; the bits below hold the
    // ordinary scale key.
    EXPECT_EQ(key, cache::scale_key(0.5) | (std::uint64_t{1} << 60));
    EXPECT_EQ(body::preview_key(0.5, true), key | (std::uint64_t{1} << 59));
    // The cache stores only the low 32 bits of a key, so bits 59 and 60 are lost. A stored entry
    // cannot tell grey from colour by itself, which is why a switch of grayscale has to drop every
    // preview.
    c.print_previews[0] = {static_cast<std::uint32_t>(key), cache::Texture{21, 1, 1}};
    c.print_previews[2] = {static_cast<std::uint32_t>(key), cache::Texture{22, 1, 1}};
    c.print_previews[5] = {static_cast<std::uint32_t>(key), cache::Texture{23, 1, 1}};
    c.errors[3] = "broken page";
    body::plan_renders(c, sink, gray, wanted, false);
    EXPECT_EQ(sink.freed, (std::vector<cache::TextureId>{23})) << "page 5 is not wanted";
    // Pages 0 and 2 stay. Page 2 was made for scale 0.5 and is wanted at 0.25, but its old picture
    // is kept to be shown until the new one arrives.
    EXPECT_EQ(c.print_previews.size(), 2u);
    // Of the four wanted pages, page 0 already has its key and page 3 has an error, which leaves 1
    // and 2.
    ASSERT_EQ(c.planned.size(), 2u);
    EXPECT_EQ(c.planned[0].page_index, 1u);
    EXPECT_EQ(c.planned[0].scale_key, key);
    EXPECT_EQ(c.planned[0].scale, 0.5f);
    EXPECT_EQ(c.planned[0].kind, cache::RenderRequest{}.kind);
    EXPECT_FALSE(c.planned[0].tile);
    EXPECT_FALSE(c.planned[0].image_option);
    EXPECT_EQ(c.planned[1].page_index, 2u) << "stored at another scale";
    EXPECT_EQ(c.planned[1].scale_key, body::preview_key(0.25, false));

    // Grayscale on: every preview goes, every page is asked for again with the grey bit.
    c.planned.clear();
    sink.freed.clear();
    // `gray` remembers the mode of the last plan and is updated by the call. It was false and the
    // argument is true, and that difference is what triggers the drop.
    body::plan_renders(c, sink, gray, wanted, true);
    EXPECT_TRUE(gray);
    EXPECT_TRUE(c.print_previews.empty());
    EXPECT_EQ(sink.freed.size(), 2u);
    std::vector<std::uint32_t> asked;
    for (const auto& q : c.planned) {
        asked.push_back(q.page_index);
        EXPECT_NE(q.scale_key & (std::uint64_t{1} << 59), 0u);
        EXPECT_NE(q.scale_key & (std::uint64_t{1} << 60), 0u);
    }
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 1, 2})) << "page 3 failed before";

    // Nothing wanted: the previews go, nothing is asked.
    c.planned.clear();
    // A preview is put back so that there is something to drop. `gray` already matches the
    // argument, so the empty list alone is what removes it.
    c.print_previews[1] = {0, cache::Texture{31, 1, 1}};
    body::plan_renders(c, sink, gray, {}, true);
    EXPECT_TRUE(c.print_previews.empty());
    EXPECT_TRUE(c.planned.empty());
}

// The view files a preview result under its page and turns grey-keyed ones grey; the plan then
// sees it and asks no more.
TEST(PrintPlanning, AnArrivedPreviewStopsTheRequest) {
    struct Pool final : cache::ResultSource {
        std::vector<cache::RenderedPage> results;
        // Hands out one result a call, from the back, and then nothing, which tells the cache that
        // the pool is drained.
        std::optional<cache::RenderedPage> try_recv() override {
            if (results.empty()) return std::nullopt;
            auto r = std::move(results.back());
            results.pop_back();
            return r;
        }
        bool renders_inline() const override { return true; }
    };
    cache::RenderCache c;
    c.page_count = 1;
    Sink sink;
    bool gray = false;
    const std::vector<body::Wanted> wanted{{0, 0.5, 16}};
    body::plan_renders(c, sink, gray, wanted, true);
    ASSERT_EQ(c.planned.size(), 1u);
    Pool pool;
    cache::RenderedPage r;
    // The result carries the very request that was planned, so its page and its key, grey bit
    // included, are what the cache files it under.
    r.request = c.planned[0];
    r.width = 2;
    r.height = 1;
    r.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    pool.results.push_back(std::move(r));
    // The frame's collection hands the plan to the pool as the queue.
    c.render_queue = std::exchange(c.planned, {});
    // The clock stands at zero, so no time passes during the collection and a time limit cannot
    // cut it short.
    c.receive(sink, pool, [] { return std::chrono::nanoseconds{0}; });
    ASSERT_TRUE(c.print_previews.contains(0));
    // The mode is unchanged since the first plan, so the preview is kept. Its stored key matches
    // the wanted scale, and nothing is asked again.
    body::plan_renders(c, sink, gray, wanted, true);
    EXPECT_TRUE(c.planned.empty());
    EXPECT_EQ(body::page_texture(c, 0), qt::TextureId{c.print_previews[0].second.id});
}

} // namespace

}  // namespace body_preview_test
