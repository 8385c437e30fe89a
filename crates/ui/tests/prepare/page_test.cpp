// The Prepare-a-form tool through the real window frame on the headless harness: fields placed
// by scripted clicks and drags on real documents, the selection by clicks and the marquee,
// moves, resizes and nudges, each posted edit checked by value.

#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/page/page_menu.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace page_test {

namespace {

using namespace dialogs_test;
namespace pr = quorvant_ui::tools::prepare;
namespace ed = quorvant_engine::edit;
using quorvant_ui::canvas::WidgetRef;
using Refs = std::vector<WidgetRef>;

// Reads the whole file in binary mode, so no line-ending translation alters the PDF bytes. A file
// that doesn't open gives an empty string, with no failure reported here.
std::string corpus_bytes(const char* rel) {
    std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One document opened in the window frame with the form tool on. The accessors look the tab and
// its document up again on every call instead of keeping a reference, so after an edit they show
// the list as it then stands.
struct Prep {
    Fixture f;
    quorvant_ui::app::DocId id;
    // `real_edits` goes straight to the fixture. The tests that pass false change no document: one
    // checks that `f.edits` stays empty, the other only looks at the value `arrange` returns.
    explicit Prep(const char* rel, bool real_edits = true) : f(real_edits) {
        id = f.open(std::filesystem::path(rel).filename().string(), corpus_bytes(rel));
        f.run(3);
        // The Tools pane's form section keeps the tool on after a field is placed.
        f.app->left_panel = st::LeftPanel::of_tool("form");
        f.app->left_panel_open = true;
        f.run(2);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor. The layout check matters to everything below: each
        // conversion between page and screen reads `page_xforms`.
        EXPECT_TRUE(f.app->is_preparing());
        EXPECT_FALSE(view().page_xforms.empty()) << "the page is laid out";
    }
    quorvant_ui::canvas::DocView& view() { return f.app->docs[*f.app->active]; }
    const quorvant_engine::document::Document& doc() { return *f.app->tab_document(*f.app->active); }
    // Dereferenced without a check, so the document must have its field list by the time this is
    // called.
    const std::vector<quorvant_forms::Field>& fields() { return *doc().fields; }
    // Finds the transform by page number, not by position in the list. A page that isn't laid out
    // has no entry, so a test that works on a later page must go there and run frames first.
    const quorvant_ui::canvas::xform::PageXform& xf(std::uint64_t page = 0) {
        for (const auto& [p, x] : view().page_xforms)
            if (p == page) return x;
        ADD_FAILURE() << "page " << page << " not laid out";
        // Static, so that the returned reference stays valid after the failure is recorded.
        static const quorvant_ui::canvas::xform::PageXform none;
        return none;
    }
    pr::Pages pages() { return doc().info.pages; }
    // Maps a point of user space, where y grows upwards, by sending a rectangle of no size through
    // the transform: (100, 700) becomes {100, 700, 100, 700}, and either corner of the result is
    // the point on screen.
    qt::Vec2 screen(double x, double y, std::uint64_t page = 0) {
        const auto r = xf(page).user_rect(pages(), page,
                                          {static_cast<float>(x), static_cast<float>(y),
                                           static_cast<float>(x), static_cast<float>(y)});
        return r.min;
    }
    // Gives where the widget is now, so it must be asked again after a move, a resize or a turn of
    // the view. The widget needs a page, and that page must be laid out; an index past the last
    // widget throws from `at`.
    qt::Rect widget_screen(const WidgetRef& w) {
        for (const auto& fl : fields())
            if (fl.name == w.first) {
                const auto& wd = fl.widgets.at(w.second);
                return pr::screen_rect(xf(*wd.page), pages(), *wd.page, wd.rect);
            }
        ADD_FAILURE() << "no field " << w.first;
        return {};
    }
    // The payload picks the kind of field: the tests use 0 for text, 2 for a check box, 3 for a
    // radio button, 5 for a list box and 8 for a date. The frames let the canvas see the new tool
    // before the next press.
    void tool(std::uint32_t payload) {
        f.app->tool = st::ActiveTool{st::ActiveTool::Kind::Field, payload};
        f.run(2);
    }
    void select_tool() {
        f.app->tool = st::ActiveTool{st::ActiveTool::Kind::Select, 0};
        f.run(2);
    }
    // A press, a move in several frames and a release.
    void drag(qt::Vec2 a, qt::Vec2 b) {
        // The press gets frames of its own, so the gesture has begun before the pointer moves. The
        // four moves each cover a quarter of the way, 20 units for a drag 80 wide, and the last
        // one lands on `b`, where the release follows.
        f.h->press(a);
        f.run(2);
        for (int i = 1; i <= 4; ++i) {
            f.h->move_to({a.x + (b.x - a.x) * static_cast<float>(i) / 4, a.y + (b.y - a.y) * static_cast<float>(i) / 4});
            f.run(1);
        }
        f.h->release(b);
        f.run(2);
    }
    void click(qt::Vec2 p) {
        f.h->click(p);
        // These frames handle the click itself. An edit it posts may arrive later, which is why
        // callers wait for its effect with `f.until`.
        f.run(3);
    }
    std::size_t count() { return fields().size(); }
};

// Corners come as left, bottom, right, top in user space. Callers pass 0.05 where the expected
// value went through float screen coordinates and far tighter bounds where it is plain arithmetic
// on a user rectangle.
void expect_rect(const std::array<double, 4>& got, const std::array<double, 4>& want,
                 double tol = 0.01) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << "corner " << i;
}

// Returns a copy, so a rectangle taken before an edit can be compared with the one after it. A
// missing field records a failure and gives four zeros.
std::array<double, 4> rect_of(Prep& p, const std::string& name, std::size_t widget = 0) {
    for (const auto& fl : p.fields())
        if (fl.name == name) return fl.widgets.at(widget).rect;
    ADD_FAILURE() << "no field " << name;
    return {};
}

// Frames until the field's widget rectangle differs from `old`.
bool changed(Prep& p, const std::string& name, const std::array<double, 4>& old) {
    // The comparison is exact, so the smallest difference ends the wait. `old` has to be read
    // before the input is sent: read afterwards it could already hold the new value, and the wait
    // would see no change.
    return p.f.until([&] { return rect_of(p, name) != old; });
}

TEST(PreparePage, FieldsPlacedByClicksAndDragsOnARealPage) {
    // Must come before `Prep`, whose constructor reads the corpus file.
    QV_REQUIRE_CORPUS();
    Prep p("pdfjs/tracemonkey.pdf");
    ASSERT_TRUE(p.doc().fields);
    const std::size_t before = p.count();
    // A click with the check-box tool: top-left corner at the press, 14 × 14.
    p.tool(2);
    p.click(p.screen(100, 700));
    ASSERT_TRUE(p.f.until([&] { return p.count() == before + 1; })) << p.f.app->toast.value_or("");
    // A new field is the last in the list. The press is its top-left corner and y grows upwards,
    // so the box hangs below it: 700 - 14 = 686 at the bottom and 100 + 14 = 114 at the right.
    expect_rect(p.fields().back().widgets.at(0).rect, {100, 686, 114, 700}, 0.05);
    p.f.run(2);
    EXPECT_EQ(p.view().prepare.current, (WidgetRef{p.fields().back().name, 0}))
        << "the new field becomes current once the edited document arrives";

    // A text-field drag: the user rectangle of the press and the release.
    p.tool(0);
    // The 80 by 24 are screen units, so the size in user space depends on the zoom. The expected
    // rectangle is therefore worked out with the same transform, before the drag.
    const qt::Vec2 a = p.screen(150, 600), b{a.x + 80, a.y + 24};
    const auto want = pr::user_rect(p.xf(), p.pages(), 0, {a, b});
    ASSERT_TRUE(want);
    p.drag(a, b);
    ASSERT_TRUE(p.f.until([&] { return p.count() == before + 2; })) << p.f.app->toast.value_or("");
    expect_rect(p.fields().back().widgets.at(0).rect, *want, 0.05);

    // A drag 3 points wide counts as a click: the default size at the press.
    p.tool(8);  // date
    const qt::Vec2 c = p.screen(300, 500);
    // Only the width is too small here. The 50 units of height are dropped as well, since the
    // whole drag is treated as a click.
    p.drag(c, {c.x + 3, c.y + 50});
    ASSERT_TRUE(p.f.until([&] { return p.count() == before + 3; }));
    const auto size = pr::FieldTool{pr::FieldTool::Value::Date}.default_size();
    const auto at = quorvant_ui::canvas::page_map::to_user(p.xf(), p.pages(), 0, c);
    expect_rect(p.fields().back().widgets.at(0).rect,
                {(*at)[0], (*at)[1] - size[1], (*at)[0] + size[0], (*at)[1]}, 0.05);

    // A drag past the page's bottom-right corner ends at the page edge.
    p.tool(5);  // list box
    const qt::Vec2 e = p.screen(500, 720);
    const qt::Rect page_rect = p.xf().screen;
    // The drag ends 20 units outside the page on the right but only 30 below its start, so the
    // right edge is the one that gets clamped and checked.
    p.drag(e, {page_rect.max.x + 20, e.y + 30});
    ASSERT_TRUE(p.f.until([&] { return p.count() == before + 4; }));
    const auto& box = p.doc().info.pages[0].visible_box;
    const auto got = p.fields().back().widgets.at(0).rect;
    EXPECT_NEAR(got[2], box.x1, 0.05) << "the field ends at the page's right edge";

    // Every placement is one undo step; undoing them gives the original list back.
    for (int i = 0; i < 4; ++i) {
        // The undo is called on the session directly, and its label is known at once. The shorter
        // field list reaches the tab later, hence the wait after the loop.
        const auto undone = p.f.app->session.undo(p.id);
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->text, "Add field");
    }
    ASSERT_TRUE(p.f.until([&] { return p.count() == before; }));
}

TEST(PreparePage, NineKindsThenAMarqueeArrangeNudgeDeleteAndUndoEverything) {
    QV_REQUIRE_CORPUS();
    Prep p("pdfjs/tracemonkey.pdf");
    ASSERT_TRUE(p.doc().fields);
    const std::size_t start = p.count();
    // Every kind but the text table, by clicks on an uneven 3 × 3 grid.
    const std::uint32_t kinds[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t k = 0; k < 9; ++k) {
        p.tool(kinds[k]);
        const double row = static_cast<double>(k / 3), col = static_cast<double>(k % 3);
        const double tops[] = {760, 650, 520};
        // For k = 4, row and column are both 1, giving x = 40 + 190 + 15 = 245 and y = 650. The
        // shift of 15 per row leaves the left edges unaligned, and the steps of 110 and 130
        // between rows leave uneven spacing. Without them the arrange steps below could find
        // nothing to change, and `apply` would fail on a null edit.
        p.click(p.screen(40 + 190 * col + 15 * row, tops[k / 3]));
        ASSERT_TRUE(p.f.until([&] { return p.count() == start + k + 1; }))
            << k << ": " << p.f.app->toast.value_or("");
    }
    p.select_tool();
    ASSERT_TRUE(p.f.app->is_preparing());
    // A marquee over the first column: text field, drop-down and button.
    p.drag(p.screen(20, 775), p.screen(100, 500));
    ASSERT_TRUE(p.view().prepare.current);
    // The current widget is not repeated in the selection: three widgets are one current and two
    // selected. The current one is the first in field order, which is the text field placed first.
    ASSERT_EQ(p.view().prepare.selection.size(), 2u);
    const WidgetRef first = *p.view().prepare.current;
    const Refs others = p.view().prepare.selection;
    EXPECT_EQ(first.first, p.fields()[start].name);

    // Builds the edit with `arrange`, hands it over through the view's `pending_edit` and waits
    // until the document's change counter moves. A failed ASSERT in here leaves only the lambda,
    // so the test goes on after it.
    auto apply = [&](quorvant_ui::canvas::ArrangeKind kind) {
        auto e = pr::arrange(p.fields(), first, others, kind);
        ASSERT_NE(e, nullptr);
        const auto changes = p.doc().changes;
        p.view().pending_edit = e;
        ASSERT_TRUE(p.f.until([&] { return p.doc().changes != changes; }));
        p.f.run(2);
    };
    // The current widget is what the others are arranged to. It is also the topmost of the three,
    // so distributing leaves it in place and this one reading serves all the checks below.
    const auto ref = rect_of(p, first.first);
    apply(quorvant_ui::canvas::ArrangeKind::Left);
    for (const auto& w : others) EXPECT_DOUBLE_EQ(rect_of(p, w.first)[0], ref[0]) << w.first;
    apply(quorvant_ui::canvas::ArrangeKind::DistributeVertically);
    {
        // Equal gaps between the three, the top and bottom ones in place.
        std::vector<std::array<double, 4>> r{ref};
        for (const auto& w : others) r.push_back(rect_of(p, w.first));
        // Sorted from top to bottom by upper edge, so each gap is the bottom of one field minus
        // the top of the next.
        std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a[3] > b[3]; });
        EXPECT_NEAR(r[0][1] - r[1][3], r[1][1] - r[2][3], 1e-9);
    }
    // The column's widths already agree: only the image field's height changes.
    EXPECT_EQ(pr::arrange(p.fields(), first, others, quorvant_ui::canvas::ArrangeKind::SameWidth), nullptr);
    apply(quorvant_ui::canvas::ArrangeKind::SameSize);
    for (const auto& w : others) {
        const auto r = rect_of(p, w.first);
        EXPECT_NEAR(r[2] - r[0], ref[2] - ref[0], 1e-9) << w.first;
        EXPECT_NEAR(r[3] - r[1], ref[3] - ref[1], 1e-9) << w.first;
    }
    // Saved, the file passes qpdf's check and holds the nine fields with these rectangles.
    {
        const auto bytes = p.f.app->session.save_bytes(p.id);
        ASSERT_TRUE(bytes);
        quorvant_testkit::TempDir dir;
        const std::string file = dir.file("prepared.pdf");
        quorvant_testkit::write_file(file, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", file});
        // An exit code of -1 leaves out both qpdf checks without failing the test.
        if (check.exit_code != -1) {
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", file});
            std::size_t listed = 0;
            // Looks for each field's full name in the JSON text. The pattern includes the space
            // after the colon, so it depends on how qpdf prints its output. Fields the file held
            // from the start count too, hence `start + 9`.
            for (const auto& fl : p.fields())
                if (json.out.find("\"fullname\": \"" + fl.name + "\"") != std::string::npos) ++listed;
            EXPECT_EQ(listed, start + 9) << json.out.substr(0, 2000);
        }
    }

    // A nudge of the current widget, then Delete takes the three fields as one step.
    const auto before = rect_of(p, first.first);
    p.f.h->key(qt::Key::ArrowRight);
    ASSERT_TRUE(changed(p, first.first, before));
    p.f.h->key(qt::Key::Delete);
    // Nine fields were added and three are deleted, which leaves `start + 6`.
    ASSERT_TRUE(p.f.until([&] { return p.count() == start + 6; })) << p.f.app->toast.value_or("");

    // Newest first, as undo takes them back. The same-width attempt has no entry, because it
    // returned null and nothing was posted.
    const std::vector<std::string> labels{"Delete 3 fields", "Change field properties",
                                          "Match field sizes", "Distribute fields", "Align fields"};
    for (const auto& label : labels) {
        const auto undone = p.f.app->session.undo(p.id);
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->text, label);
    }
    for (int k = 0; k < 9; ++k) {
        const auto undone = p.f.app->session.undo(p.id);
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->text, "Add field");
    }
    ASSERT_TRUE(p.f.until([&] { return p.count() == start; }));
}

TEST(PreparePage, ARadioJoinsTheCurrentGroupWithTheNextFreeNumber) {
    QV_REQUIRE_CORPUS();
    Prep p("qpdf/form-document-defaults.pdf");
    ASSERT_TRUE(p.doc().fields);
    // Points into the current field list, so the name, the counts and the free state are all
    // copied out before the click changes the document. The loop has no break: with several radio
    // groups the last one is used. The page is required because it is dereferenced below.
    const quorvant_forms::Field* group = nullptr;
    for (const auto& fl : p.fields()) {
        if (fl.kind == quorvant_forms::FieldKind::Radio && fl.widgets.size() >= 2 && fl.widgets[0].page)
            group = &fl;
    }
    std::string seen;
    for (const auto& fl : p.fields())
        seen += fl.name + "/" + std::string(quorvant_forms::debug_name(fl.kind)) + "/" +
                std::to_string(fl.widgets.size()) + " ";
    ASSERT_NE(group, nullptr) << "the form holds a radio group: " << seen;
    const std::string name = group->name;
    const std::size_t widgets = group->widgets.size(), fields = p.count();
    std::string next;
    // Takes the lowest number no widget of the group uses as its on state: Choice1 and Choice2
    // give Choice3, while Choice1 and Choice3 give Choice2. It ends because the group has a finite
    // number of widgets.
    for (int n = 1; next.empty(); ++n) {
        const std::string c = "Choice" + std::to_string(n);
        bool used = false;
        for (const auto& w : group->widgets) used = used || w.on_state == c;
        if (!used) next = c;
    }
    const std::uint64_t page = *group->widgets[0].page;
    // The group may be on a page that isn't laid out yet, and `screen` needs that page's
    // transform.
    p.view().go_to_page(page);
    p.f.run(4);
    // The group must be current before the click, since that is what makes the new button join it
    // instead of starting a field of its own.
    p.view().prepare.current = WidgetRef{name, 0};
    p.tool(3);
    p.click(p.screen(20, 760, page));
    // Waits on the group's widget count, because the field count stays the same here.
    ASSERT_TRUE(p.f.until([&] {
        for (const auto& fl : p.fields())
            if (fl.name == name) return fl.widgets.size() == widgets + 1;
        return false;
    })) << p.f.app->toast.value_or("");
    EXPECT_EQ(p.count(), fields) << "no new field: another button of the group";
    p.f.run(2);
    ASSERT_TRUE(p.view().prepare.current);
    // Indexes start at 0, so the old count is the index of the added widget: a group of 2 gets its
    // third at index 2.
    EXPECT_EQ(*p.view().prepare.current, (WidgetRef{name, widgets})) << "the group's newest widget";
    for (const auto& fl : p.fields())
        if (fl.name == name) {
            EXPECT_EQ(fl.widgets.back().on_state, next);
        }
}

TEST(PreparePage, ClicksTheMarqueeAndItsEscape) {
    QV_REQUIRE_CORPUS();
    Prep p("pdfjs/form_two_pages.pdf", false);
    const WidgetRef t1{"Text1", 0}, t2{"Text2", 0}, b1{"Button1", 0};
    p.click(p.widget_screen(t1).center());
    EXPECT_EQ(p.view().prepare.current, t1);
    // Shift is additive.
    p.f.h->key_down(qt::Key::ShiftLeft, qt::Modifiers::shift_only());
    p.click(p.widget_screen(t2).center());
    p.f.h->key_up(qt::Key::ShiftLeft, {});
    // The widget clicked first stays current; the one added with Shift goes to the selection.
    EXPECT_EQ(p.view().prepare.current, t1);
    EXPECT_EQ(p.view().prepare.selection, Refs{t2});
    // A click away from every widget clears the selection.
    const qt::Rect page = p.xf().screen;
    // Just inside the page's top-left corner, where no widget lies. It also serves as the start of
    // the marquees below, which must not begin on a widget.
    const qt::Vec2 empty{page.min.x + 3, page.min.y + 3};
    p.click(empty);
    EXPECT_FALSE(p.view().prepare.current);
    EXPECT_TRUE(p.view().prepare.selection.empty());

    // A marquee over the whole page takes its widgets in document order.
    p.drag(empty, {page.max.x - 2, page.max.y - 2});
    EXPECT_EQ(p.view().prepare.current, t1);
    EXPECT_EQ(p.view().prepare.selection, (Refs{t2, b1}));

    // Escape during a marquee gives back the selection it began from and ignores the rest of
    // the press.
    p.view().prepare.current = t2;
    p.view().prepare.selection.clear();
    p.f.h->press(empty);
    p.f.run(2);
    p.f.h->move_to({page.max.x - 2, page.max.y - 2});
    p.f.run(2);
    // The marquee already covers the whole page here, yet nothing is current: the widgets are
    // taken at the release, not while the pointer moves.
    EXPECT_FALSE(p.view().prepare.current) << "a plain marquee starts from nothing";
    p.f.h->key(qt::Key::Escape);
    p.f.run(2);
    EXPECT_EQ(p.view().prepare.current, t2);
    // The button was still down when Escape came. This release must not complete the marquee and
    // overwrite the restored selection.
    p.f.h->release({page.max.x - 2, page.max.y - 2});
    p.f.run(3);
    EXPECT_EQ(p.view().prepare.current, t2);
    EXPECT_TRUE(p.view().prepare.selection.empty());

    // The control channel's gesture cancel ends a marquee the same way.
    p.view().prepare.current = t1;
    // A selected widget this time, so that the restore is checked for the list as well as for the
    // current widget.
    p.view().prepare.selection = {b1};
    p.f.h->press(empty);
    p.f.run(2);
    p.f.h->move_to({page.max.x - 2, page.max.y - 2});
    p.f.run(2);
    EXPECT_FALSE(p.view().prepare.current);
    p.f.app->cancel_pointer_gestures();
    // Checked without running a frame: the cancel itself restores the selection.
    EXPECT_EQ(p.view().prepare.current, t1);
    EXPECT_EQ(p.view().prepare.selection, Refs{b1});
    p.f.h->release({page.max.x - 2, page.max.y - 2});
    p.f.run(3);
    EXPECT_EQ(p.view().prepare.current, t1);
    EXPECT_EQ(p.view().prepare.selection, Refs{b1});
    EXPECT_TRUE(p.f.edits.empty()) << "selecting edits nothing";
}

TEST(PreparePage, MovesResizesAndNudgesTheCurrentWidget) {
    QV_REQUIRE_CORPUS();
    Prep p("pdfjs/form_two_pages.pdf");
    const WidgetRef t1{"Text1", 0}, t2{"Text2", 0};
    const auto t2_rect = rect_of(p, "Text2");
    const auto start = rect_of(p, "Text1");
    const qt::Rect r1 = p.widget_screen(t1);
    p.click(r1.center());
    // A second widget is selected only to show that a drag moves the current one alone.
    p.view().prepare.selection = {t2};
    // A move by (30, 12) on screen, only of the current widget.
    auto before = rect_of(p, "Text1");
    p.drag(r1.center(), {r1.center().x + 30, r1.center().y + 12});
    ASSERT_TRUE(changed(p, "Text1", before)) << p.f.app->toast.value_or("");
    // The expected result is the old screen rectangle shifted by the drag and then mapped to user
    // space, so it holds at whatever zoom the page is shown.
    const auto moved = pr::user_rect(p.xf(), p.pages(), 0,
                                     {{r1.min.x + 30, r1.min.y + 12}, {r1.max.x + 30, r1.max.y + 12}});
    expect_rect(rect_of(p, "Text1"), *moved, 0.05);
    EXPECT_EQ(rect_of(p, "Text2"), t2_rect) << "only the current widget moves";
    EXPECT_EQ(p.view().prepare.selection, Refs{t2}) << "a move keeps the list";
    EXPECT_EQ(p.view().prepare.current, t1);

    // The bottom-right handle resizes.
    const qt::Rect r2 = p.widget_screen(t1);
    before = rect_of(p, "Text1");
    // The press is 1 unit inside the corner and the release 19 and 9 outside it, a travel of 20
    // and 10. The corner moves by that travel rather than jumping to the pointer, so the expected
    // rectangle grows by exactly 20 and 10.
    p.drag({r2.max.x - 1, r2.max.y - 1}, {r2.max.x + 19, r2.max.y + 9});
    ASSERT_TRUE(changed(p, "Text1", before)) << p.f.app->toast.value_or("");
    const auto grown = pr::user_rect(p.xf(), p.pages(), 0, {r2.min, {r2.max.x + 20, r2.max.y + 10}});
    expect_rect(rect_of(p, "Text1"), *grown, 0.05);

    // Shift+Right: 10 points right in user space on an upright page; Up: 1 point up.
    before = rect_of(p, "Text1");
    p.f.h->key(qt::Key::ArrowRight, qt::Modifiers::shift_only());
    ASSERT_TRUE(changed(p, "Text1", before)) << p.f.app->toast.value_or("");
    expect_rect(rect_of(p, "Text1"), {before[0] + 10, before[1], before[2] + 10, before[3]}, 1e-6);
    before = rect_of(p, "Text1");
    p.f.h->key(qt::Key::ArrowUp);
    ASSERT_TRUE(changed(p, "Text1", before));
    expect_rect(rect_of(p, "Text1"), {before[0], before[1] + 1, before[2], before[3] + 1}, 1e-6);

    // A drag under one point and Alt with an arrow change nothing.
    before = rect_of(p, "Text1");
    const qt::Rect r3 = p.widget_screen(t1);
    p.drag(r3.center(), {r3.center().x + 0.5f, r3.center().y + 0.5f});
    p.f.h->key(qt::Key::ArrowUp, qt::Modifiers::alt_only());
    // No change is expected, so there is nothing to wait for; a fixed number of frames gives an
    // unwanted edit the chance to show.
    p.f.run(4);
    EXPECT_EQ(rect_of(p, "Text1"), before);

    // Each change is one undo step with the property change's label.
    for (int i = 0; i < 4; ++i) {
        const auto undone = p.f.app->session.undo(p.id);
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->text, "Change field properties");
    }
    ASSERT_TRUE(p.f.until([&] { return rect_of(p, "Text1") == start; }));
}

TEST(PreparePage, ANudgeOnATurnedViewFollowsTheScreen) {
    QV_REQUIRE_CORPUS();
    Prep p("pdfjs/form_two_pages.pdf");
    p.view().rotation = 90;
    p.f.run(4);
    // The screen's right on a view turned 90 degrees is the displayed page's up (y down).
    const auto o = pr::screen_to_page_offset(p.xf(), {10, 0});
    EXPECT_NEAR(o.first, 0, 1e-4);
    EXPECT_NEAR(o.second, -10, 1e-4);
    p.view().prepare.current = WidgetRef{"Text1", 0};
    const auto before = rect_of(p, "Text1");
    // Taken before the key press, to compare the widget's place on screen before and after.
    const qt::Rect shown = p.widget_screen({"Text1", 0});
    p.f.h->key(qt::Key::ArrowRight, qt::Modifiers::shift_only());
    ASSERT_TRUE(changed(p, "Text1", before)) << p.f.app->toast.value_or("");
    // Up on the displayed (unrotated) page is +y in user space.
    expect_rect(rect_of(p, "Text1"), {before[0], before[1] + 10, before[2], before[3] + 10}, 1e-4);
    // On screen the widget went right by 10 points at the page's zoom.
    p.f.run(2);
    const qt::Rect after = p.widget_screen({"Text1", 0});
    // Turned by 90 degrees, the page's height runs across the screen, so the screen width is
    // divided by the page's height. A page 792 high that shows 792 units wide has a zoom of 1.
    const float zoom = p.xf().screen.width() / p.xf().view_size.y;
    EXPECT_NEAR(after.min.x - shown.min.x, 10 * zoom, 0.05);
    EXPECT_NEAR(after.min.y, shown.min.y, 0.05);
}

TEST(PreparePage, ArrangeMakesOneLabelledBatch) {
    QV_REQUIRE_CORPUS();
    Prep p("pdfjs/form_two_pages.pdf", false);
    const auto& fields = p.fields();
    const WidgetRef t1{"Text1", 0}, t2{"Text2", 0};
    const auto edit = pr::arrange(fields, t1, {t2}, quorvant_ui::canvas::ArrangeKind::Left);
    std::array<double, 4> r1{}, r2{};
    for (const auto& fl : fields) {
        if (fl.name == "Text1") r1 = fl.widgets[0].rect;
        if (fl.name == "Text2") r2 = fl.widgets[0].rect;
    }
    // Whether the two fields already line up depends on the corpus file. If they do, the right
    // answer is no edit at all, and there is no batch to look into.
    if (r1[0] == r2[0]) {
        EXPECT_EQ(edit, nullptr) << "already aligned";
        return;
    }
    ASSERT_NE(edit, nullptr);
    const auto* b = std::get_if<ed::Batch>(&edit->value);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->label, "Align fields");
    ASSERT_EQ(b->edits.size(), 1u) << "a batch even for one change";
    const auto* c = std::get_if<ed::ChangeFieldProperties>(&b->edits[0].value);
    ASSERT_TRUE(c && c->props.rect);
    EXPECT_EQ(c->field, "Text2");
    // Only the left edge is taken from the reference; the width and the vertical position stay.
    // With a reference left of 20, {50, 10, 150, 30} becomes {20, 10, 120, 30}.
    expect_rect(c->props.rect->second, {r1[0], r2[1], r1[0] + (r2[2] - r2[0]), r2[3]}, 1e-9);
    // Aligning the result again moves nothing.
    EXPECT_EQ(pr::arrange(fields, t1, {t1}, quorvant_ui::canvas::ArrangeKind::Left), nullptr);
}

}  // namespace

namespace {

// Calls `reconcile` on plain values, with no window and no corpus file.
TEST(PrepareReconcile, PendingNewStaleEntriesAndLeavingTheTool) {
    // The widgets are default-made; only the name and the number of widgets matter to these cases.
    auto field = [](std::string name, std::size_t widgets) {
        quorvant_forms::Field f;
        f.name = std::move(name);
        f.widgets.resize(widgets);
        return f;
    };
    const std::vector<quorvant_forms::Field> fields{field("A", 1), field("Group", 3), field("New", 1)};
    // `pending` acts as the field count from before an edit. The list has three fields, so 2 means
    // that one was added and 3 that none was.
    struct Case {
        const char* what;
        std::optional<std::uint64_t> pending;
        std::optional<WidgetRef> current;
        Refs selection;
        bool preparing;
        std::optional<WidgetRef> want_current;
        Refs want_selection;
    };
    // An entry is stale when its field is missing or its index is past the last widget: "A" has
    // one widget, so {"A", 1} goes, while {"Group", 2} is the last of three and stays. A stale
    // current widget is cleared, and no selected one takes its place.
    const Case cases[] = {
        {"a field was added: the last one, widget 0", 2, WidgetRef{"A", 0}, {}, true, WidgetRef{"New", 0}, {}},
        {"no new field: the current group's last widget", 3, WidgetRef{"Group", 0}, {}, true,
         WidgetRef{"Group", 2}, {}},
        {"a refused edit with nothing current selects nothing", 3, std::nullopt, {}, true, std::nullopt, {}},
        {"stale entries are dropped", std::nullopt, WidgetRef{"Gone", 0},
         {{"A", 0}, {"A", 1}, {"Gone", 0}, {"Group", 2}}, true, std::nullopt, {{"A", 0}, {"Group", 2}}},
        {"outside the tool only current is cleared", 2, WidgetRef{"A", 0}, {{"Gone", 0}}, false,
         std::nullopt, {{"Gone", 0}}},
    };
    for (const Case& c : cases) {
        // A new view and drag state for each case, so nothing carries over from the one before.
        quorvant_ui::canvas::PrepareView view;
        view.current = c.current;
        view.selection = c.selection;
        pr::DragState drag;
        drag.pending_new = c.pending;
        pr::reconcile(view, drag, fields, c.preparing);
        EXPECT_EQ(view.current, c.want_current) << c.what;
        EXPECT_EQ(view.selection, c.want_selection) << c.what;
        if (c.preparing) {
            // The mark has to be used up in one call; left in place, it would move the selection
            // again at the next one. Outside the tool this is not checked.
            EXPECT_FALSE(drag.pending_new) << c.what << ": the mark is taken";
        }
    }
}

}  // namespace

}  // namespace page_test
