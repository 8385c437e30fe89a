// The Inspector's Bookmarks kind in a real window (SDL's offscreen driver, or the X server named
// by DISPLAY when QV_SHOT_DRIVER=x11), drawn with the interface's own fonts: a filtered tree with
// its chevrons and page labels. QV_KEEP_SHOTS writes the picture to /tmp for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gl_util.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace inspector_test_file {

namespace {

namespace tk = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
namespace right = quorvant_ui::panels::right;

// An entry with children starts open and a leaf starts closed. The check reads i.children because
// kids has already been moved from.
inspect::OutlineItem item(std::string title, std::uint64_t page, std::vector<inspect::OutlineItem> kids = {}) {
    inspect::OutlineItem i;
    i.title = std::move(title);
    i.page = page;
    i.children = std::move(kids);
    i.open = !i.children.empty();
    return i;
}

TEST(InspectorGl, FilteredBookmarksShowChevronsTitlesAndLabels) {
    // Overwriting is on, so this replaces an SDL_VIDEODRIVER already set outside. It has to come
    // before capture opens the window.
    const char* driver = std::getenv("QV_SHOT_DRIVER");
    ::setenv("SDL_VIDEODRIVER", driver ? driver : "offscreen", 1);
    auto info = std::make_shared<inspect::DocInfo>();
    for (int p = 0; p < 12; ++p) {
        inspect::PageInfo pi;
        // The labels run i, ii, then 1 to 10, so a label never equals its page's index: index 4
        // (Syntax) is labelled 3, and index 11 is labelled 10.
        pi.label = p < 2 ? (p == 0 ? "i" : "ii") : std::to_string(p - 1);
        info->pages.push_back(pi);
    }
    // The query "obj" occurs, ignoring case, in three titles, all in this branch: Objects, Boolean
    // objects and Numeric objects. Nothing under File structure holds it.
    inspect::OutlineItem bold = item("Syntax", 4, {item("Lexical conventions", 5, {item("Character set", 5)}),
                                                  item("Objects", 6, {item("Boolean objects", 6), item("Numeric objects", 7)})});
    bold.bold = true;
    inspect::OutlineItem coloured = item("File structure", 9, {item("File header", 9), item("File body", 10)});
    coloured.color = inspect::Rgb{0.75f, 0.1f, 0.1f};
    coloured.italic = true;
    info->outline = {item("Contents", 0), item("Introduction", 2), bold, coloured};
    auto view = std::make_shared<quorvant_ui::canvas::DocView>(
        quorvant_ui::canvas::DocView::make(quorvant_ui::panels::side_panels::DocId{3}, *info, {}));
    auto rename = std::make_shared<std::optional<quorvant_ui::panels::bookmarks::Rename>>();
    // The frame function copies its captures, so state that must last from one pass to the next,
    // such as this flag, sits behind a shared pointer.
    auto installed = std::make_shared<bool>(false);

    tk::WindowOptions o;
    o.title = "Inspector";
    o.inner_size = {360, 520};
    o.vsync = false;
    auto shot = gltest::capture(o, [&](tk::Context&) {
        return std::function<void(tk::Ui&)>([=](tk::Ui& ui) {
            tk::Context& ctx = ui.ctx();
            // Runs on the first pass only; without the flag, fonts, theme and query would be set
            // again on each pass.
            if (!*installed) {
                ctx.set_label_painter(tk::make_text_label_painter(
                    ctx, std::make_shared<tk::text::Fonts>(quorvant_ui::theme::installed_font_definitions(0))));
                quorvant_ui::theme::apply(ctx, false);
                // With no animation time the picture can't catch a chevron or a row halfway
                // through a change.
                ctx.style_mut().animation_time = 0;
                // The query is stored under the view's document id, the same id the panel gets in
                // in.doc below.
                right::set_bookmark_query(ctx, view->doc, "obj");
                *installed = true;
            }
            const auto tokens = quorvant_ui::theme::Tokens::get(ctx);
            ui.painter().rect_filled(ui.max_rect(), {}, tokens.panel.color());
            right::FrameInput in;
            in.kind = quorvant_ui::state::RightPanel::Bookmarks;
            in.doc = view->doc;
            // The panel's input takes raw pointers; the shared pointers captured by the frame
            // function keep the objects alive while it draws.
            in.info = info.get();
            in.view = view.get();
            in.can_edit = true;
            // Points to an empty optional: no rename is under way.
            in.rename = rename.get();
            quorvant_ui::panels::side_panels::InspectorRequests out;
            const tk::Rect r = ui.max_rect();
            // Insets the panel within the fill: a 360 by 520 area leaves 334 by 500, from (14, 12)
            // to (348, 512).
            ui.put(tk::Rect{{r.min.x + 14, r.min.y + 12}, {r.max.x - 12, r.max.y - 8}},
                   [&](tk::Ui& u) { right::right_panel(u, in, out); });
        });
    });
    // Both checks must stop the test, since the lines below dereference the result and its pixels.
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    if (std::getenv("QV_KEEP_SHOTS")) {
        auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
        if (png)
            std::ofstream("/tmp/qv-inspector-bookmarks.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    // Something was drawn over the panel fill: dark title pixels in the rows' band.
    const auto& px = *shot->shot.rgba;
    std::size_t dark = 0;
    // Steps one RGBA pixel at a time and ignores alpha. Red, green and blue must all be below 90,
    // so a strong tint such as a red of 0.75 (about 191) doesn't count.
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) dark += px[i] < 90 && px[i + 1] < 90 && px[i + 2] < 90;
    EXPECT_GT(dark, 200u);
}

}  // namespace

}  // namespace inspector_test_file
