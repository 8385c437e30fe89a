// The object selection in the application's frame on a real page (headless harness, real
// engine): tracemonkey's second page with a text box and a picture added, a band over the right
// column's paragraphs, the figure and the added items, dragged by (30, −20) points; pdftotext's
// words and mutool's image placements of the saved file are where the move put them, the added
// items' rectangles too, and the selection finds the moved objects again. On a copy turned by
// qpdf the right arrow moves the selection right on screen. Deleting two paragraphs and the
// text box is one "Delete content", and undo brings the text back.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "built_surfaces.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"

namespace object_page_test {

namespace {

namespace tk = quorvant_toolkit;
namespace tkit = quorvant_testkit;
namespace ed = quorvant_engine::edit;
namespace ou = quorvant_ui::tools::object_ui;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;
using ou::EditableObject;
using ou::ObjectTarget;

// Zero-based, as the application and the engine count pages. The command-line tools below count
// from one, so the same page is "2" in their arguments.
constexpr std::uint64_t kPage = 1;

// The harness owns the application, and `app` is a plain pointer into it that stays valid only as
// long as `h` lives. Whatever `view()`, `doc()` and `xf()` return belongs to the application too,
// so the tests fetch it afresh after an edit.
struct Window {
    QuorvantApp* app = nullptr;
    std::unique_ptr<tk::Harness> h;

    // The document has to be open before `view()` is used, since that takes the first open
    // document. Each later change is settled before the next, so that the zoom and the page jump
    // act on a view that has been laid out.
    explicit Window(const std::string& pdf) {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        h = std::make_unique<tk::Harness>(std::move(owned), tk::Vec2{1400, 1400});
        const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
        auto r = app->open_bytes_with_focus("doc.pdf", bytes, true);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
        settle();
        // At 75 % one screen point is one point of the page.
        view().set_zoom(0.75f);
        settle();
        view().go_to_page(kPage);
        settle();
    }
    // Runs frames until the application is at rest. The first step is unconditional, so that input
    // or edits made just before get a frame of their own. After 400 rounds, at least 0.8 seconds
    // of sleeping, it gives up without failing, and the caller's own checks then see the
    // unfinished state.
    void settle() {
        h->step();
        for (int i = 0; i < 400; ++i) {
            // Both conditions count: a file job may be running while no repaint is asked for, and
            // a repaint may be due with no job left.
            if (!h->step().repaint_after && app->file_jobs.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    quorvant_ui::canvas::DocView& view() { return app->docs.front(); }
    const quorvant_engine::document::Document& doc() { return *app->tab_document(0); }
    // Looks the page up among those the view has placed, so the page must have been scrolled to
    // first. If it is not there, the test is marked failed and a default transform is returned,
    // which lets the caller run on without a dangling reference.
    const quorvant_ui::canvas::xform::PageXform& xf() {
        for (const auto& [p, x] : view().page_xforms)
            if (p == kPage) return x;
        ADD_FAILURE() << "page 2 is not shown";
        static const quorvant_ui::canvas::xform::PageXform none;
        return none;
    }
    // Asks the engine directly and not the selection tool, so the tests can work out what should
    // be selected independently of what the interface picked. An error is recorded as a failure
    // and gives an empty list.
    std::vector<EditableObject> listing() {
        auto r = quorvant_engine::queries::editable_objects(app->session.services(), doc(), kPage);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : std::vector<EditableObject>{};
    }
    tk::Rect on_screen(const EditableObject& o) { return ou::screen_rect(xf(), doc().info.pages, kPage, o); }
    // The labels of the undo stack; the tests read `back()` as the latest edit.
    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : doc().editor->undo) out.push_back(e.label.text);
        return out;
    }
    // Moves in four equal parts with a frame after each, so the application sees a real drag and
    // not a jump. For a drag of (30, −20) the pointer goes (7.5, −5) at a time, and the release
    // falls on the point of the last move.
    void press_drag(tk::Vec2 from, tk::Vec2 by, tk::Modifiers m = {}) {
        h->move_to(from);
        h->step();
        h->press(from, tk::PointerButton::Primary, m);
        h->step();
        for (int i = 1; i <= 4; ++i) {
            h->move_to({from.x + by.x * static_cast<float>(i) / 4, from.y + by.y * static_cast<float>(i) / 4});
            h->step();
        }
        h->release({from.x + by.x, from.y + by.y}, tk::PointerButton::Primary, m);
        h->step();
        settle();
    }
    void shift_click(tk::Vec2 p) {
        h->move_to(p);
        h->step();
        h->click(p, tk::PointerButton::Primary, tk::Modifiers::shift_only());
        h->step();
        h->advance(1);  // no double click with the next one
        h->step();
    }
    // Writes the document as it stands now, unsaved edits included. The path is returned even when
    // saving failed, in which case no file was written and the failure is already recorded.
    std::string saved(tkit::TempDir& dir, const std::string& name) {
        auto bytes = app->session.save_bytes(view().doc);
        EXPECT_TRUE(bytes);
        const std::string path = dir.file(name);
        if (bytes) tkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
        return path;
    }
};

tk::Vec2 centre(const tk::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // top-down points
};

// Skips the name and the two characters `="`, then reads a number that ends at the closing quote.
// In `xMin="72.5"` the name is 4 long, so reading starts 6 characters on, at the 7. A missing
// attribute gives NAN, which fails each `<=` comparison, so such a word never counts as found.
double attr(std::string_view s, std::string_view name) {
    const std::size_t at = s.find(name);
    if (at == std::string_view::npos) return NAN;
    return std::stod(std::string(s.substr(at + name.size() + 2, 20)));
}

// pdftotext's words of page 2.
std::vector<Word> words(const std::string& path) {
    const auto r = tkit::run_tool({"pdftotext", "-f", "2", "-l", "2", "-bbox", path, "-"});
    std::vector<Word> out;
    const std::string_view t = r.out;
    for (std::size_t at = t.find("<word "); at != std::string_view::npos; at = t.find("<word ", at + 1)) {
        // The attributes lie between the tag's start and its first `>`, and the word itself runs
        // from there to `</word>`. Output cut off in the middle of an element ends the loop with
        // the words read so far. Entities are left undecoded, which does no harm as both files are
        // read the same way.
        const std::size_t close = t.find('>', at), end = t.find("</word>", at);
        if (close == std::string_view::npos || end == std::string_view::npos) break;
        const std::string_view head = t.substr(at, close - at);
        out.push_back({std::string(t.substr(close + 1, end - close - 1)), attr(head, "xMin"), attr(head, "yMin"),
                       attr(head, "xMax"), attr(head, "yMax")});
    }
    return out;
}

// mutool's image placements of page 2: each fill_image's transform.
std::vector<std::array<double, 6>> placements(const std::string& path) {
    const auto trace = tkit::run_tool({"mutool", "trace", path, "2"});
    std::vector<std::array<double, 6>> out;
    const std::string_view text = trace.out;
    for (std::size_t at = text.find("<fill_image"); at != std::string_view::npos;
         at = text.find("<fill_image", at + 1)) {
        // The 11 characters skipped below are the length of `transform="`. The six numbers are
        // separated by spaces, and the stream stops at the closing quote. The first four hold
        // scale and turn, the last two the position.
        const std::size_t t = text.find("transform=\"", at);
        if (t == std::string_view::npos) break;
        std::istringstream in(std::string(text.substr(t + 11, 200)));
        std::array<double, 6> m{};
        for (double& v : m) in >> v;
        out.push_back(m);
    }
    return out;
}

bool have_tools() {
    return tkit::tool_exists("qpdf") && tkit::tool_exists("mutool") && tkit::tool_exists("pdftotext");
}

std::string tracemonkey() {
    return tkit::read_file((tkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
}

// Adds the text box and the picture above the figure of the right column.
void add_items(Window& w) {
    // The text box goes in before the picture, and the deletion test relies on that order when it
    // takes added item 0 as the text box. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    quorvant_edit::added::Content::Text box;
    box.text = "Reviewed";
    box.rect = {380, 594, 500, 614};
    ASSERT_TRUE(w.app->apply_edit(ed::AddText{box, kPage}));
    // Four bytes for each of 40 × 20 pixels, all 120, which makes 3200 bytes of half-transparent
    // grey.
    std::vector<std::uint8_t> rgba(40 * 20 * 4, 120);
    const auto png = tk::encode_png(40, 20, rgba, {});
    ASSERT_TRUE(png);
    ASSERT_TRUE(w.app->apply_edit(ed::AddImage{ed::Rect{320, 594, 370, 614}, "a.png",
                                               std::make_shared<const std::vector<std::uint8_t>>(*png), kPage}));
    w.settle();
}

TEST(ObjectSelectionPage, BandDragMovesEverythingTogether) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf, mutool or pdftotext missing";
    tkit::TempDir dir;
    Window w(tracemonkey());
    add_items(w);
    const std::vector<EditableObject> before = w.listing();
    // Saved after the items were added, so the two files compared later differ only by the move.
    const std::string original = w.saved(dir, "before.pdf");
    std::vector<std::array<double, 4>> rects;
    for (const auto& item : w.doc().markers(w.app->session.services())->items) rects.push_back(item.content.rect());
    ASSERT_EQ(rects.size(), 2u);

    // The band: the right column from above its code listing to below the figure's caption, in
    // page points top-down (310, 60)–(560, 485).
    const auto& pages = w.doc().info.pages;
    // `user_rect` takes page coordinates with y upwards, so the top-down 60 and 485 become 732 and
    // 307 on this page, 792 points high.
    const tk::Rect band = w.xf().user_rect(pages, kPage, {310, 792 - 485, 560, 792 - 60});
    std::vector<ObjectTarget> expected;
    // Touching the band is enough; an object need not lie wholly inside it. The list keeps the
    // order of the listing, and the comparison after the move pairs it with the selection by
    // index.
    for (const auto& o : before)
        if (w.on_screen(o).intersects(band)) expected.push_back(o.target);
    int items = 0, blocks = 0, images = 0;
    for (const auto& t : expected) {
        items += t.kind == ObjectTarget::Kind::AddedItem;
        blocks += t.kind == ObjectTarget::Kind::Block;
        images += t.kind == ObjectTarget::Kind::Image;
    }
    EXPECT_EQ(items, 2);
    // The code listing and the caption, and the figure: one form placement on this page.
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(images, 1);
    w.press_drag(band.min, band.max - band.min);
    ASSERT_EQ(w.view().edit_text->objects.selected.size(), expected.size());

    // Dragged by (30, −20) screen points from the first paragraph's middle.
    const EditableObject* first = nullptr;
    for (const auto& o : w.view().edit_text->objects.selected)
        if (o.target.kind == ObjectTarget::Kind::Block && !first) first = &o;
    ASSERT_TRUE(first);
    // `first` points into the selection's own list, so its middle is worked out here, before the
    // drag replaces what the list holds. Screen y runs downwards, so −20 on screen becomes +20 in
    // the page coordinates checked below.
    w.press_drag(centre(w.on_screen(*first)), {30, -20});
    ASSERT_FALSE(w.history().empty());
    EXPECT_EQ(w.history().back(), "Move objects");
    // The selection found the same objects at their new places.
    const auto& again = w.view().edit_text->objects.selected;
    ASSERT_EQ(again.size(), expected.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        // Objects are matched by target, which has to survive the move unchanged for the selection
        // to find them again.
        const auto it = std::find_if(before.begin(), before.end(), [&](const EditableObject& o) {
            return o.target == expected[i];
        });
        ASSERT_NE(it, before.end());
        EXPECT_NEAR(again[i].bounds[0], it->bounds[0] + 30, 0.05);
        EXPECT_NEAR(again[i].bounds[1], it->bounds[1] + 20, 0.05);
        EXPECT_NEAR(again[i].bounds[2], it->bounds[2] + 30, 0.05);
        EXPECT_NEAR(again[i].bounds[3], it->bounds[3] + 20, 0.05);
    }

    const std::string moved = w.saved(dir, "after.pdf");
    EXPECT_EQ(tkit::run_tool({"qpdf", "--check", moved}).exit_code, 0);
    // Every word inside a moved object is 30 points right and 20 up; every other word stays.
    const auto inside = [&](const Word& word) {
        // A word belongs to an object if its middle does, so a word whose box sticks out a little
        // is still counted. The tool's y runs downwards and is turned over: a word from 100 to 110
        // has its middle at 687.
        const double cx = (word.x0 + word.x1) / 2, cy = 792 - (word.y0 + word.y1) / 2;
        for (const auto& o : before) {
            if (std::find(expected.begin(), expected.end(), o.target) == expected.end()) continue;
            if (cx >= o.bounds[0] && cx <= o.bounds[2] && cy >= o.bounds[1] && cy <= o.bounds[3]) return true;
        }
        return false;
    };
    const auto old_words = words(original), new_words = words(moved);
    ASSERT_EQ(old_words.size(), new_words.size());
    int shifted = 0, missing = 0;
    for (const Word& word : old_words) {
        const bool moves = inside(word);
        shifted += moves;
        const double dx = moves ? 30 : 0, dy = moves ? -20 : 0;
        // Searched by text and place and not by index, since moving text can change the order in
        // which the tool lists it.
        const bool found = std::any_of(new_words.begin(), new_words.end(), [&](const Word& n) {
            return n.text == word.text && std::fabs(n.x0 - word.x0 - dx) <= 0.05 &&
                   std::fabs(n.y0 - word.y0 - dy) <= 0.05 && std::fabs(n.x1 - word.x1 - dx) <= 0.05 &&
                   std::fabs(n.y1 - word.y1 - dy) <= 0.05;
        });
        // Only the first four missing words are reported one by one; the count below covers them
        // all.
        if (!found && ++missing < 5) ADD_FAILURE() << "\"" << word.text << "\" at " << word.x0 << ", " << word.y0;
    }
    EXPECT_EQ(missing, 0);
    // Guards against a pass in which hardly any word was expected to move.
    EXPECT_GT(shifted, 60);
    // Every image placement of the page (the figure's and the added picture) moved the same way.
    const auto old_images = placements(original), new_images = placements(moved);
    ASSERT_EQ(old_images.size(), new_images.size());
    ASSERT_GE(old_images.size(), 11u);
    for (std::size_t i = 0; i < old_images.size(); ++i) {
        SCOPED_TRACE(i);
        // Scale and turn must stay as they were; only the position changes. These transforms have
        // y downwards, hence −20 where the object bounds had +20.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(new_images[i][k], old_images[i][k], 0.05);
        EXPECT_NEAR(new_images[i][4], old_images[i][4] + 30, 0.05);
        EXPECT_NEAR(new_images[i][5], old_images[i][5] - 20, 0.05);
    }
    // The added items' rectangles moved with them.
    const auto scan = w.doc().markers(w.app->session.services());
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->items.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto r = scan->items[i].content.rect();
        // Even indexes are x and gain 30, odd ones are y and gain 20, as the rectangles are in
        // page coordinates.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(r[k], rects[i][k] + (k % 2 == 0 ? 30 : 20), 0.05);
    }
}

TEST(ObjectSelectionPage, RightArrowMovesRightOnATurnedPage) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf, mutool or pdftotext missing";
    tkit::TempDir dir;
    const std::string in = (tkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const std::string turned = dir.file("turned.pdf");
    const auto r = tkit::run_tool({"qpdf", in, "--rotate=+90", turned});
    // qpdf exits with 3 when it wrote the file but had warnings, which is good enough here.
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    Window w(tkit::read_file(turned));
    std::vector<EditableObject> blocks;
    for (const auto& o : w.listing())
        if (o.target.kind == ObjectTarget::Kind::Block) blocks.push_back(o);
    ASSERT_GE(blocks.size(), 2u);
    w.shift_click(centre(w.on_screen(blocks[0])));
    w.shift_click(centre(w.on_screen(blocks[1])));
    ASSERT_EQ(w.view().edit_text->objects.selected.size(), 2u);
    // Taken before the key press and in screen coordinates. On a page turned 90 degrees clockwise,
    // right on screen is up in the page's own coordinates, so comparing page bounds would hide a
    // move along the wrong axis.
    const tk::Rect before = w.on_screen(blocks[0]);
    w.h->key(tk::Key::ArrowRight);
    w.settle();
    EXPECT_EQ(w.history().back(), "Move objects");
    const auto& now = w.view().edit_text->objects.selected;
    ASSERT_EQ(now.size(), 2u);
    const tk::Rect after = w.on_screen(now[0]);
    // One press moves by one point, and the y check below shows that nothing leaks into the other
    // axis.
    EXPECT_NEAR(after.min.x - before.min.x, 1, 0.05);
    EXPECT_NEAR(after.min.y - before.min.y, 0, 0.05);
}

TEST(ObjectSelectionPage, DeleteIsOneBatchAndUndoBringsItBack) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf, mutool or pdftotext missing";
    tkit::TempDir dir;
    Window w(tracemonkey());
    add_items(w);
    std::vector<EditableObject> picked;
    for (const auto& o : w.listing()) {
        if (o.target == ObjectTarget::added_item(0)) picked.push_back(o);
        // The right column's code listing and the figure's caption.
        if (o.target.kind == ObjectTarget::Kind::Block && o.bounds[0] > 310 && 792 - o.bounds[3] < 450)
            picked.push_back(o);
    }
    ASSERT_EQ(picked.size(), 3u);
    for (const auto& o : picked) w.shift_click(centre(w.on_screen(o)));
    ASSERT_EQ(w.view().edit_text->objects.selected.size(), 3u);
    const std::string before = tkit::run_tool({"pdftotext", "-f", "2", "-l", "2", w.saved(dir, "a.pdf"), "-"}).out;
    w.h->key(tk::Key::Delete);
    w.settle();
    EXPECT_EQ(w.history().back(), "Delete content");
    EXPECT_TRUE(w.view().edit_text->objects.selected.empty());
    const std::string gone = tkit::run_tool({"pdftotext", "-f", "2", "-l", "2", w.saved(dir, "b.pdf"), "-"}).out;
    for (const auto& o : picked) {
        ASSERT_TRUE(o.text);
        // Only the first line of the object's text, at most 24 characters, is looked for, since
        // the tool may break lines differently. With no line break `find` gives npos and the whole
        // start is kept, as for "Reviewed".
        const std::string start = o.text->substr(0, 24);
        // The text must be there before the deletion, or its absence afterwards would prove
        // nothing.
        EXPECT_NE(before.find(start.substr(0, start.find('\n'))), std::string::npos) << start;
        EXPECT_EQ(gone.find(start.substr(0, start.find('\n'))), std::string::npos) << start;
    }
    // A single undo has to restore all three objects, which shows that the deletion went in as one
    // step. The whole page text is compared, so anything else changed by the round trip would show
    // as well.
    w.app->undo();
    w.settle();
    const std::string back = tkit::run_tool({"pdftotext", "-f", "2", "-l", "2", w.saved(dir, "c.pdf"), "-"}).out;
    EXPECT_EQ(back, before);
}

}  // namespace

}  // namespace object_page_test
