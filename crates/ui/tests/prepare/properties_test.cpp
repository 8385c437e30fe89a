// The field properties panel drawn headless (tabs by kind, the wrapping strip, the lock rule,
// Enter in Name and Tooltip, the Appearance and Position rows), opening field properties
// through the real dialog host, and whole dialogs accepted on real forms, saved and read back
// with qpdf.

#include "app/handlers/handlers.hpp"
#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_forms/af.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/bulk_fields.hpp"
#include "quorvant_ui/app/field_props.hpp"
#include "quorvant_ui/tools/prepare/properties.hpp"
#include "quorvant_ui/tools/prepare/tabs.hpp"
#include "quorvant_forms/af/script.hpp"

#include "quorvant_core/json.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace properties_test {

namespace {

using namespace dialogs_test;
namespace dr = quorvant_ui::tools::prepare::draft;
namespace pp = quorvant_ui::tools::prepare::properties;
namespace lk = quorvant_forms::author::look;
using dr::FieldDraft;
using quorvant_forms::FieldKind;
using quorvant_ui::tools::prepare::FieldTab;
using K = st::DialogKind;

// Builds the draft under test without a document: a field with one widget, 100 wide and 20 high,
// turned into a draft for widget 0. The lock is set on the widget before make() runs, so a draft
// asked for as locked counts as locked when opened, which the lock test relies on.
FieldDraft draft_of(FieldKind kind, bool locked = false) {
    quorvant_forms::Field f;
    f.name = "Field";
    f.kind = kind;
    quorvant_forms::Widget w;
    w.rect = {50, 50, 150, 70};
    w.locked = locked;
    f.widgets = {w};
    FieldDraft d = FieldDraft::make(f, 0);
    // The empty Look given here is what fills d.look. The Appearance rows read through that
    // optional, and a draft without it shows just the font size row.
    d.complete(lk::Look{}, std::nullopt, {}, {}, {});
    return d;
}

// The panel alone on the harness, over one draft.
struct Panel {
    // The callback draws from this member and from the answer below through the captured pointer,
    // so a Panel has to stay where it was built. Moving one would leave its harness drawing into
    // the old object.
    FieldDraft d;
    // Overwritten by each drawn frame. An accept or cancel lasts until the next frame, so a test
    // has to read it before it steps again.
    pp::Answer last;
    std::unique_ptr<qt::Harness> h;
    explicit Panel(FieldDraft draft) : d(std::move(draft)) {
        // The window is given as 900 by 1000, which leaves free space beside the panel for clicks
        // that should hit no control.
        h = std::make_unique<qt::Harness>(
            [this](qt::Ui& ui) { last = pp::body(ui, d, quorvant_ui::theme::Tokens::light()); },
            qt::Vec2{900, 1000});
        // The first frames are drawn here, so a new Panel already has a tree that can be searched.
        h->run(2);
    }
    // Collects matches in tree order and compares the label exactly, so "Name" does not find
    // "Name:". The pointers refer to the nodes of the tree as it stands at the call; tests look
    // nodes up again after a click.
    std::vector<const qt::AccessNode*> all(Role role, std::string_view label) const {
        std::vector<const qt::AccessNode*> out;
        for (const auto& n : h->tree().nodes())
            if (n.role == role && n.label == label) out.push_back(&n);
        return out;
    }
    // Gives the first match in tree order, or null when there is none. Several tests use the null
    // to check that a control is absent.
    const qt::AccessNode* find(Role role, std::string_view label) const {
        const auto a = all(role, label);
        return a.empty() ? nullptr : a.front();
    }
    void click(const qt::AccessNode* n) {
        // A fatal assertion leaves this helper and not the test that called it. The null node is
        // reported and the click skipped, but the caller's next statements still run.
        ASSERT_TRUE(n);
        h->click(n->bounds.center());
        // The step lets the panel draw with the click taken in, so the draft and the last answer
        // can be read as soon as the helper returns.
        h->step();
    }
    void tab(std::string_view label) {
        click(find(Role::Button, label));
        // A second frame after the one in click(), so the tests that follow see the chosen tab
        // after it has been drawn.
        h->step();
    }
};

std::string corpus_bytes(const char* rel) {
    // Binary mode keeps the bytes exactly as stored, since a PDF's cross-reference offsets count
    // them. A file that can't be opened gives an empty string here and no error.
    std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads through app.active, so a tab has to be active. The result is null when the document has no
// field list or no field of that full name, and otherwise points into the document's current list;
// a test that needs the old values after an edit takes a copy first.
const quorvant_forms::Field* field_named(const QuorvantApp& app, std::string_view name) {
    const auto* doc = app.tab_document(*app.active);
    if (!doc || !doc->fields) return nullptr;
    for (const auto& f : *doc->fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The fixture with the real field-properties steps in the host.
struct Form : Fixture {
    Form() {
        // One service confirms the draft and the other draws the panel from it. Both work on the
        // app they are handed, so neither captures the fixture.
        services().field_props = [](QuorvantApp& a) { dr::confirm(a); };
        services().field_props_panel = [](QuorvantApp& a, qt::Ui& ui) { return dr::field_panel(a, ui); };
    }
    // Opens a corpus file under its bare file name and shows the form tool at once. The returned
    // id is what saving and undo need later.
    quorvant_ui::app::DocId load(const char* rel) {
        const auto id = open(std::filesystem::path(rel).filename().string(), corpus_bytes(rel));
        prepare();
        return id;
    }
    // The Prepare-a-form tool keeps its selection only while it is the tool shown.
    void prepare() {
        app->left_panel = st::LeftPanel::of_tool("form");
        app->left_panel_open = true;
        // These frames let the app take up the panel change before a test sets a selection or
        // opens a dialog.
        run(3);
    }
    // Saves the document as saved.pdf in the given directory, checks it with qpdf and returns
    // qpdf's object map, keyed like "obj:4 0 R". Callers look at *check_code first: -1 means qpdf
    // could not be run, and the returned value is then empty.
    nlohmann::json saved_objects(quorvant_ui::app::DocId id, quorvant_testkit::TempDir& dir,
                                 int* check_code) {
        const auto bytes = app->session.save_bytes(id);
        // Google Test's ASSERT macros need a function that returns void, so the failure is
        // recorded here and the return below keeps the empty result from being read. *check_code
        // is not written on that path and keeps the caller's starting value.
        EXPECT_TRUE(bytes);
        if (!bytes) return {};
        const std::string file = dir.file("saved.pdf");
        quorvant_testkit::write_file(
            file, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", file});
        *check_code = check.exit_code;
        // This has to come before the expectation on the exit code, so that a machine without qpdf
        // leads to a skipped test and not to a failed one.
        if (check.exit_code == -1) return {};
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=qpdf", file});
        // The "qpdf" entry is an array of two: facts about the file first, then the map of
        // objects, which is the part the tests read.
        return nlohmann::json::parse(json.out)["qpdf"][1];
    }
};

// A page with the text field "a.b" and fields whose simple calculations read it.
std::string calc_pdf(int readers) {
    std::string objs, fields = "4 0 R";
    for (int i = 0; i < readers; ++i) {
        // Objects 1 to 5 are the catalog, the page tree, the page and the two levels of "a.b", so
        // readers are numbered from 6. The page's /Annots list below counts the same way, and the
        // two have to stay in step.
        const std::string id = std::to_string(6 + i);
        fields += " " + id + " 0 R";
        // Each reader is a field and its widget in one object. They are stacked 30 points apart
        // and 20 high, so reader 0 covers 100 to 120 and reader 1 covers 130 to 150. The
        // parentheses in the script are escaped because it sits inside a PDF literal string.
        objs += id + " 0 obj << /FT /Tx /T (total" + std::to_string(i) +
                ") /Type /Annot /Subtype /Widget /Rect [10 " + std::to_string(100 + 30 * i) +
                " 110 " + std::to_string(120 + 30 * i) + "] /P 3 0 R /AA << /C << /S /JavaScript /JS "
                "(AFSimple_Calculate\\(\"SUM\", new Array\\(\"a.b\"\\)\\);) >> >> >> endobj\n";
    }
    // Drops the leading "4 0 R", five characters, to leave just the readers for the calculation
    // order. Two readers give "4 0 R 6 0 R 7 0 R" and so " 6 0 R 7 0 R"; with none, the cut falls
    // exactly at the end and gives an empty list.
    std::string co = fields.substr(5);
    // The name "a.b" comes from two objects: number 4 holds "a" and has number 5, "b", as its
    // child. A rename can therefore be seen to change the last part and keep the parent. The
    // cross-reference table, size and offset are left as placeholders because the number of
    // objects varies.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
        "] /CO [" + co + "] /DA (/Helv 0 Tf 0 g) >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R" +
        [&] {
            std::string s;
            for (int i = 0; i < readers; ++i) s += " " + std::to_string(6 + i) + " 0 R";
            return s;
        }() +
        "] >> endobj\n"
        "4 0 obj << /T (a) /Kids [5 0 R] >> endobj\n"
        "5 0 obj << /FT /Tx /T (b) /Parent 4 0 R /Type /Annot /Subtype /Widget /Rect [10 10 110 30] "
        "/P 3 0 R >> endobj\n" +
        objs + "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

}  // namespace

// ---- the panel's frame ----

TEST(FieldPanel, TitleAndTabsByKindInAStripThatWraps) {
    // Checks for each kind the title, the number of tabs and how the strip is laid out, reading
    // all of it from the access tree and not from pixels.
    struct Row {
        FieldKind kind;
        const char* title;
        std::size_t tabs;
    };
    const Row rows[] = {
        {FieldKind::Text, "Text Field Properties", 8},   {FieldKind::CheckBox, "Check Box Properties", 5},
        {FieldKind::Radio, "Radio Button Properties", 5}, {FieldKind::PushButton, "Button Properties", 5},
        {FieldKind::Combo, "Dropdown Properties", 8},     {FieldKind::List, "List Box Properties", 5},
        {FieldKind::Signature, "Digital Signature Properties", 4},
    };
    // Works as a filter: the panel has other buttons too, such as OK and Cancel, and without this
    // set they would be counted as tabs.
    const std::set<std::string> names{"General", "Appearance", "Position", "Options",
                                      "Format",  "Validate",   "Calculate", "Actions"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        Panel p(draft_of(row.kind));
        EXPECT_TRUE(p.find(Role::Label, row.title));
        std::vector<const qt::AccessNode*> tabs;
        for (const auto& n : p.h->tree().nodes())
            if (n.role == Role::Button && names.contains(n.label)) tabs.push_back(&n);
        // Fatal on a mismatch, because the next line reads the first tab and needs the list not to
        // be empty.
        ASSERT_EQ(tabs.size(), row.tabs);
        EXPECT_TRUE(tabs.front()->selected);
        // Starts beyond any real position so that the first tab replaces both ends. Tabs on one
        // line share a top edge, so the size of the set below is the number of lines.
        float left = 1e9f, right = -1e9f;
        std::set<float> lines;
        for (const auto* t : tabs) {
            left = std::min(left, t->bounds.min.x);
            right = std::max(right, t->bounds.max.x);
            lines.insert(t->bounds.min.y);
        }
        // Measured from the leftmost edge to the rightmost over all lines, so one tab sticking out
        // past the panel's width is enough to fail.
        EXPECT_LE(right - left, pp::kWidth);
        // The second line is required just for the kinds with eight tabs. For four or five tabs
        // the layout is left free, as long as it keeps within the width.
        if (row.tabs == 8) {
            EXPECT_GT(lines.size(), 1u) << "eight tabs take a second line";
        }
    }
    // The signature's four are General, Appearance, Position and Actions; a click selects a tab
    // and its content shows in the same frame.
    Panel sig(draft_of(FieldKind::Signature));
    EXPECT_FALSE(sig.find(Role::Button, "Options"));
    EXPECT_TRUE(sig.find(Role::Button, "Actions"));
    sig.click(sig.find(Role::Button, "Position"));
    EXPECT_EQ(sig.d.tab, FieldTab::Position);
    EXPECT_TRUE(sig.find(Role::ComboBox, "Rotation:"));
}

// The notice depends on two things: whether the field was locked when opened and whether the
// toggle is ticked now. Ticking it again in the first panel brings the notice back, while the same
// tick in a panel opened unlocked changes nothing but the draft.
TEST(FieldPanel, LockedContentsAndTheAlwaysUsableLockedToggle) {
    // Locked when opened: the notice and disabled contents until "Locked" is unticked.
    Panel p(draft_of(FieldKind::Text, true));
    const char* notice = "This field is locked. Unlock it to change its properties.";
    EXPECT_TRUE(p.find(Role::Label, notice));
    ASSERT_TRUE(p.find(Role::TextField, "Name:"));
    EXPECT_TRUE(p.find(Role::TextField, "Name:")->disabled);
    // The toggle has to stay outside the disabled contents, or a locked field could not be
    // unlocked from its own panel.
    EXPECT_FALSE(p.find(Role::CheckBox, "Locked")->disabled);
    p.click(p.find(Role::CheckBox, "Locked"));
    // The click changes the draft during a frame. One more frame makes sure the notice and the
    // disabled state are read from a drawing that started with the new value.
    p.h->step();
    EXPECT_FALSE(p.d.locked);
    EXPECT_FALSE(p.find(Role::Label, notice));
    EXPECT_FALSE(p.find(Role::TextField, "Name:")->disabled);
    p.click(p.find(Role::CheckBox, "Locked"));
    p.h->step();
    EXPECT_TRUE(p.find(Role::Label, notice));
    EXPECT_TRUE(p.find(Role::TextField, "Name:")->disabled);
    // Unlocked when opened: ticking "Locked" keeps everything usable.
    Panel q(draft_of(FieldKind::Text, false));
    q.click(q.find(Role::CheckBox, "Locked"));
    q.h->step();
    EXPECT_TRUE(q.d.locked);
    EXPECT_FALSE(q.find(Role::Label, notice));
    EXPECT_FALSE(q.find(Role::TextField, "Name:")->disabled);
    // props() may hold nothing, so a default FieldProps stands in and the line compares values
    // without reading through an empty result.
    EXPECT_EQ(q.d.props().value_or(quorvant_forms::FieldProps{}).locked, true);
}

TEST(FieldPanel, EnterInTheNameBoxAcceptsButNotInTheTooltip) {
    struct Row {
        const char* box;
        bool enter;
        bool accepts;
    };
    // The third row types the same text but leaves the box by a click elsewhere. It shows that
    // accepting is tied to the Enter key and not to the end of typing, which happens in both
    // cases.
    const Row rows[] = {{"Name:", true, true}, {"Tooltip:", true, false}, {"Name:", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.box << " enter " << row.enter);
        Panel p(draft_of(FieldKind::Text));
        // The click gives the box the focus; the typed letter and the Enter key go to whatever
        // holds it.
        p.click(p.find(Role::TextField, row.box));
        p.h->type("X");
        p.h->step();
        bool accepted = false;
        if (row.enter) {
            p.h->key(qt::Key::Enter);
            p.h->step();
            // Taken right after the frame that saw the key. The step after this block draws again
            // and replaces the answer.
            accepted = p.last.accept;
        } else {
            // A click elsewhere ends the typing without accepting.
            p.h->click({880, 980});
            p.h->step();
            accepted = p.last.accept;
        }
        p.h->step();
        EXPECT_EQ(accepted, row.accepts);
        EXPECT_FALSE(p.last.cancel);
    }
    Panel p(draft_of(FieldKind::Text));
    p.click(p.find(Role::Button, "OK"));
    Panel c(draft_of(FieldKind::Text));
    c.h->click(c.find(Role::Button, "Cancel")->bounds.center());
    c.h->step();
    EXPECT_TRUE(c.last.cancel);
    EXPECT_FALSE(c.last.accept);
}

// The box shows the bit as it is, or its opposite when inverted, and a click flips that one bit.
// Take bit | 4 inverted: the bit is set, so the box is unticked; the click ticks it, which clears
// the bit and leaves 4.
TEST(FieldPanel, FlagBoxBindsOneBitOptionallyInverted) {
    struct Row {
        std::uint32_t flags;
        bool inverted;
        bool shown;
        std::uint32_t after_click;
    };
    const std::uint32_t bit = 1u << 23;
    // The extra 1 and 4 in two of the rows are neighbouring flags. They have to come through the
    // click unchanged, which an assignment in place of a bit operation would not manage.
    const Row rows[] = {
        {0, false, false, bit}, {bit | 1, false, true, 1}, {0, true, true, bit}, {bit | 4, true, false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.flags << " inverted " << row.inverted);
        // A copy of the row's value that the callback binds by reference. It is declared before
        // the harness so that it outlives every frame drawn from it.
        std::uint32_t flags = row.flags;
        qt::Harness h([&](qt::Ui& ui) { pp::flag_box(ui, flags, bit, row.inverted, "Scroll long text"); });
        h.run(2);
        EXPECT_EQ(h.get(Role::CheckBox, "Scroll long text").toggled, row.shown);
        h.click_node(Role::CheckBox, "Scroll long text");
        h.run(2);
        EXPECT_EQ(flags, row.after_click);
    }
}

// ---- Appearance ----

TEST(FieldPanel, AppearanceRows) {
    Panel p(draft_of(FieldKind::Text));
    // A size of 0 is how the draft stores an automatic font size, so the panel has to open with
    // Auto ticked and the size box disabled.
    p.d.font_size = 0;
    p.tab("Appearance");
    ASSERT_EQ(p.d.tab, FieldTab::Appearance);
    EXPECT_EQ(p.find(Role::CheckBox, "Auto")->toggled, true);
    // Gathers the spin buttons afresh at each call, because the checks around it run on different
    // frames.
    const auto spins = [&] {
        std::vector<const qt::AccessNode*> out;
        for (const auto& n : p.h->tree().nodes())
            if (n.role == Role::SpinButton) out.push_back(&n);
        return out;
    };
    // The font size box has to be the one spin button on this tab; the lines below address it by
    // index 0.
    ASSERT_EQ(spins().size(), 1u);
    EXPECT_TRUE(spins()[0]->disabled);
    EXPECT_EQ(spins()[0]->value, 0) << "the disabled box keeps 0";
    p.click(p.find(Role::CheckBox, "Auto"));
    // Unticking Auto has to put a usable size in place of 0, and that is 12. Ticking it again goes
    // back to 0, the stored form of automatic.
    EXPECT_EQ(p.d.font_size, 12);
    p.h->step();
    EXPECT_FALSE(spins()[0]->disabled);
    p.click(p.find(Role::CheckBox, "Auto"));
    EXPECT_EQ(p.d.font_size, 0);

    // "No color" on the fill row gives black, whatever the fill was; the border stays.
    p.d.look->border_colour = quorvant_forms::Rgb{1, 0, 0};
    p.d.look->fill_colour = std::nullopt;
    p.h->step();
    // Both rows use the same label, so they are told apart by tree order: border first, then fill.
    // A ticked box means that the colour is absent.
    const auto boxes = p.all(Role::CheckBox, "No color");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->toggled, false);
    EXPECT_EQ(boxes[1]->toggled, true);
    p.click(boxes[1]);
    EXPECT_EQ(p.d.look->fill_colour, (quorvant_forms::Rgb{0, 0, 0}));
    EXPECT_EQ(p.d.look->border_colour, (quorvant_forms::Rgb{1, 0, 0}));
    p.h->step();
    // The opposite direction: ticking the border's box empties its colour, while the black fill
    // set a moment ago stays.
    p.click(p.all(Role::CheckBox, "No color")[0]);
    EXPECT_FALSE(p.d.look->border_colour);
    EXPECT_EQ(p.d.look->fill_colour, (quorvant_forms::Rgb{0, 0, 0}));

    // The thickness shown for widths between the choices; a pick sets exactly 1, 2 or 3.
    for (const auto& [w, label] : std::vector<std::pair<double, std::string>>{
             {0.5, "Thin"}, {1, "Thin"}, {1.5, "Medium"}, {2, "Medium"}, {4, "Thick"},
             {std::numeric_limits<double>::quiet_NaN(), "Thick"}}) {
        // Widths up to 1 read as Thin, above that up to 2 as Medium, and the rest as Thick. NaN
        // compares false with every bound, so it has to end in the last case and still give a
        // label.
        EXPECT_EQ(pp::thickness_label(w), label) << w;
    }
    // A width between the choices is shown as Medium. The pick below then stores exactly 1, so the
    // in-between value is replaced once the user chooses.
    p.d.look->border_width = 1.5;
    p.h->step();
    const qt::AccessNode* thickness = p.find(Role::ComboBox, "Line Thickness:");
    ASSERT_TRUE(thickness);
    EXPECT_EQ(thickness->value_text, "Medium");
    p.click(thickness);
    p.h->step();
    // The entries of an open combo box appear in the tree as buttons, which is why a choice is
    // looked up by that role here and in the tests below.
    p.click(p.find(Role::Button, "Thin"));
    EXPECT_EQ(p.d.look->border_width, 1);

    // Without a look only the font size row shows.
    p.d.look.reset();
    p.h->run(2);
    EXPECT_TRUE(p.find(Role::CheckBox, "Auto"));
    EXPECT_FALSE(p.find(Role::ComboBox, "Font:"));
    EXPECT_FALSE(p.find(Role::ComboBox, "Line Style:"));
    EXPECT_TRUE(p.all(Role::CheckBox, "No color").empty());
}

TEST(FieldPanel, AlignmentShowsTheQuaddingClampedAndKeepsIt) {
    // Starts outside the three choices to separate showing from storing: 5 reads as "Right" and -1
    // as "Left", yet drawing leaves the 5 in place. The number changes when the user picks an
    // entry, and "Center" stores 1.
    std::int64_t q = 5;
    qt::Harness h([&](qt::Ui& ui) { ui.horizontal([&](qt::Ui& row) { pp::alignment(row, q); }); },
                  {600, 400});
    h.run(2);
    EXPECT_EQ(h.get(Role::ComboBox, "Alignment:").value_text, "Right");
    EXPECT_EQ(q, 5);
    q = -1;
    h.run(2);
    EXPECT_EQ(h.get(Role::ComboBox, "Alignment:").value_text, "Left");
    h.click_node(Role::ComboBox, "Alignment:");
    h.run(2);
    h.click_node(Role::Button, "Center");
    h.run(2);
    EXPECT_EQ(q, 1);
}

// ---- Position ----

TEST(FieldPanel, PositionBoxesAndQuarterTurns) {
    FieldDraft start = draft_of(FieldKind::Text);
    // Both values lie outside what the boxes allow. Drawing the Position tab writes the limits
    // back into the draft with no edit by the user: the width of 2 becomes 4 and the left edge of
    // -20000 becomes -14400.
    start.width = 2;
    start.x = -20000;
    Panel p(start);
    p.tab("Position");
    EXPECT_EQ(p.d.width, 4) << "a 2-point width is brought into the range once shown";
    EXPECT_EQ(p.d.x, -14400);
    std::vector<const qt::AccessNode*> spins;
    for (const auto& n : p.h->tree().nodes())
        if (n.role == Role::SpinButton) spins.push_back(&n);
    // Left, bottom, width and height. The drag below uses the first, so a box added ahead of it
    // would send the drag to another value.
    ASSERT_EQ(spins.size(), 4u);
    // Left is first: a drag of 10 points moves the left edge by 5.
    p.d.x = 50;
    p.h->step();
    const qt::Vec2 at = spins[0]->bounds.center();
    p.h->press(at);
    // Press, move and release each get their own frame, so the box sees a movement between two
    // frames while the button is down. Ten points at half a unit each take the left edge from 50
    // to 55.
    p.h->step();
    p.h->move_to({at.x + 10, at.y});
    p.h->step();
    p.h->release({at.x + 10, at.y});
    p.h->step();
    EXPECT_DOUBLE_EQ(p.d.x, 55);

    struct Row {
        std::int64_t from, to;
        std::array<double, 4> want;  // left, bottom, width, height
    };
    // The sides swap around the centre when the turn changes between upright and sideways. From 0
    // to 90, the box at 50, 50 sized 100 by 20 has its centre at 100, 60; the new size is 20 by
    // 100, so left is 100 - 10 = 90 and bottom 60 - 50 = 10. Half turns, no turn and a start at 45
    // keep the rectangle.
    const Row rows[] = {
        {0, 90, {90, 10, 20, 100}},  {0, 180, {50, 50, 100, 20}}, {90, 270, {50, 50, 100, 20}},
        {45, 90, {50, 50, 100, 20}}, {90, 90, {50, 50, 100, 20}}, {90, 0, {90, 10, 20, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        FieldDraft d = draft_of(FieldKind::Text);
        d.x = 50, d.y = 50, d.width = 100, d.height = 20, d.rotation = row.from;
        pp::rotate(d, row.to);
        // Compared exactly: the halves and sums in these rows are whole numbers, so a double holds
        // them without rounding.
        EXPECT_EQ((std::array{d.x, d.y, d.width, d.height}), row.want);
        EXPECT_EQ(d.rotation, row.to);
    }
    // Through the combo: a rotation of 45 shows as read, and picking 90 leaves the rectangle.
    p.d.x = 50, p.d.y = 50, p.d.width = 100, p.d.height = 20, p.d.rotation = 45;
    p.h->step();
    // A rotation that is no quarter turn is shown as it was read. It is replaced when the user
    // picks one, and the rectangle then stays, as in the row from 45 to 90 above.
    EXPECT_EQ(p.find(Role::ComboBox, "Rotation:")->value_text, "45°");
    p.click(p.find(Role::ComboBox, "Rotation:"));
    p.h->step();
    p.click(p.find(Role::Button, "90°"));
    EXPECT_EQ(p.d.rotation, 90);
    EXPECT_EQ(p.d.width, 100);
}

// ---- opening and confirming through the host ----

TEST(FieldPropsOpening, OneFieldSeveralFieldsAndNothing) {
    QV_REQUIRE_CORPUS();
    Form f;
    // No active tab: nothing.
    dr::open_field_props(*f.app, "Text Box 1", 0);
    EXPECT_FALSE(f.app->dialog);
    const auto id = f.load("qpdf/form-document-defaults.pdf");
    (void)id;
    ASSERT_TRUE(f.app->active);
    ASSERT_TRUE(field_named(*f.app, "Text Box 1"));
    // A reference into the app's own state, so the assignments in the loop set the selection that
    // the opening code reads.
    auto& view = f.app->docs[*f.app->active].prepare;
    struct Row {
        const char* what;
        std::optional<quorvant_ui::canvas::WidgetRef> current;
        std::vector<quorvant_ui::canvas::WidgetRef> selection;
        const char* name;
        std::optional<K> dialog;
        const char* toast;
    };
    // What counts is the number of different fields in the current entry and the selection
    // together, and whether the named field is among them. Two widgets of "r2" are one field and
    // open the single dialog. Two text boxes open the shared one, unless the name given belongs to
    // neither.
    const Row rows[] = {
        {"nothing selected", std::nullopt, {}, "Text Box 1", K::FieldProps, nullptr},
        {"two widgets of one field", {{"r2", 0}}, {{"r2", 1}}, "r2", K::FieldProps, nullptr},
        {"several fields, named one among them", {{"Text Box 1", 0}}, {{"Text Box 2", 0}}, "Text Box 2",
         K::BulkFieldProps, nullptr},
        {"several fields, another named", {{"Text Box 1", 0}}, {{"Text Box 2", 0}}, "Check Box 1",
         K::FieldProps, nullptr},
        {"a field that is gone", std::nullopt, {}, "No Such Field", std::nullopt, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        f.app->dialog.reset();
        f.app->toast.reset();
        // Clears what the previous row left, or a row that should open no single-field draft would
        // find the old one. The shared draft is not cleared here; the row after the shared dialog
        // still expects none.
        dr::field_draft(*f.app).reset();
        view.current = row.current;
        view.selection = row.selection;
        dr::open_field_props(*f.app, row.name, 0);
        // Checked before any frame is drawn: opening sets the dialog and the single-field draft
        // directly, and the step below is needed just for what appears on screen.
        EXPECT_EQ(f.app->dialog ? std::optional<K>(f.app->dialog->kind) : std::nullopt, row.dialog);
        EXPECT_EQ(dr::field_draft(*f.app) != nullptr, row.dialog == K::FieldProps);
        if (row.dialog == K::FieldProps) {
            EXPECT_EQ(dr::field_draft(*f.app)->field, row.name);
        }
        f.step();
        EXPECT_EQ(f.app->toast.value_or(""), row.toast ? row.toast : "");
        if (row.dialog == K::FieldProps) {
            EXPECT_TRUE(f.shows(Role::Button, "General"));
        }
        EXPECT_EQ(dr::bulk_draft(*f.app) != nullptr, row.dialog == K::BulkFieldProps);
        if (row.dialog == K::BulkFieldProps) {
            EXPECT_TRUE(f.shows(Role::Label, "Shared Field Properties"));
            // The list names both fields with "Text Box 1" first, although the call named "Text
            // Box 2".
            EXPECT_EQ(dr::bulk_draft(*f.app)->names, (std::vector<std::string>{"Text Box 1", "Text Box 2"}));
        }
    }
    // The command uses the current entry; Cancel drops the draft unapplied.
    f.app->dialog.reset();
    view.current = quorvant_ui::canvas::WidgetRef{"Check Box 1", 0};
    view.selection.clear();
    // The command is given no field name, so the current entry set above decides which field
    // opens.
    ASSERT_TRUE(quorvant_ui::app::handlers::run(*f.app, "form.field.properties", {}));
    ASSERT_TRUE(f.app->dialog);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "Check Box Properties"));
    // Written straight into the draft to leave a mark. After Cancel the draft has to be gone and
    // the field still without a tooltip.
    dr::field_draft(*f.app)->tooltip = "not applied";
    f.h->click_node(Role::Button, "Cancel");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(dr::field_draft(*f.app));
    EXPECT_FALSE(field_named(*f.app, "Check Box 1")->tooltip);
}

TEST(FieldPropsOpening, AnAcceptedDialogIsOneEditSavedAsTheFormSays) {
    QV_REQUIRE_CORPUS();
    Form f;
    const auto id = f.load("qpdf/form-document-defaults.pdf");
    const auto* doc = f.app->tab_document(*f.app->active);
    const std::size_t undo_before = doc->editor->undo.size();
    // A copy of the whole field, not a pointer: it has to keep the old values through the edit for
    // the comparison after undo.
    const auto before = *field_named(*f.app, "Text Box 1");
    dr::open_field_props(*f.app, "Text Box 1", 0);
    f.run(2);
    ASSERT_TRUE(dr::field_draft(*f.app));
    // Accepting without a change applies nothing.
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    // An unchanged draft has to add no undo entry; otherwise looking at the properties and
    // pressing OK would cost the user an undo step.
    EXPECT_EQ(f.app->tab_document(*f.app->active)->editor->undo.size(), undo_before);

    dr::open_field_props(*f.app, "Text Box 1", 0);
    // Refers to the draft the open dialog is using. Confirming drops that draft, so nothing below
    // reads d once OK has been clicked.
    FieldDraft& d = *dr::field_draft(*f.app);
    ASSERT_TRUE(d.look);
    d.tooltip = "Say hello";
    d.required = true;
    d.font_size = 9.5;
    d.look->font = lk::FieldFont::Courier;
    d.look->text_colour = {0, 0, 1};
    d.look->fill_colour = quorvant_forms::Rgb{1, 1, 0};
    d.look->border_colour = quorvant_forms::Rgb{1, 0, 0};
    d.look->border_style = lk::BorderStyle::Dashed;
    d.look->border_width = 2;
    d.x = 100;
    d.width = 200;
    pp::rotate(d, 90);
    // Taken after the rotation, because rotate() may swap the sides around the centre and so move
    // all four edges. It is also the last chance to read them from the draft.
    const std::array<double, 4> rect{d.x, d.y, d.x + d.width, d.y + d.height};
    f.run(2);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(dr::field_draft(*f.app));
    // Looked up again, since the pointer from the start of the test was taken before the edit was
    // applied.
    doc = f.app->tab_document(*f.app->active);
    // Every change above, from tooltip to rotation, has to land in one undo entry, so that a
    // single undo takes the whole dialog back.
    ASSERT_EQ(doc->editor->undo.size(), undo_before + 1);
    EXPECT_EQ(f.app->docs[*f.app->active].prepare.current,
              (quorvant_ui::canvas::WidgetRef{"Text Box 1", 0}));

    quorvant_testkit::TempDir dir;
    int check = 0;
    const auto objects = f.saved_objects(id, dir, &check);
    if (check == -1) GTEST_SKIP() << "qpdf is not installed";
    // In this file the field and its widget are separate objects. The tooltip, flags and default
    // appearance belong to the field, number 4; colours, border, rotation and rectangle belong to
    // the widget, number 83.
    const auto& field = objects["obj:4 0 R"]["value"];
    EXPECT_EQ(field["/TU"], "u:Say hello");
    // Masks the Required bit so that other flags the field may carry don't affect the check.
    EXPECT_EQ(field["/Ff"].get<int>() & 2, 2);
    const std::string da = field["/DA"];
    EXPECT_NE(da.find("/Cour 9.5 Tf"), std::string::npos) << da;
    EXPECT_NE(da.find("0 0 1 rg"), std::string::npos) << da;
    const auto& widget = objects["obj:83 0 R"]["value"];
    const auto& mk = widget["/MK"];
    EXPECT_EQ(mk["/BG"], nlohmann::json::array({1, 1, 0})) << mk;
    EXPECT_EQ(mk["/BC"], nlohmann::json::array({1, 0, 0})) << mk;
    EXPECT_EQ(mk["/R"], 90) << mk;
    const auto& bs = widget["/BS"];
    EXPECT_EQ(bs["/S"], "/D") << bs;
    EXPECT_EQ(bs["/W"], 2) << bs;
    ASSERT_EQ(widget["/Rect"].size(), 4u);
    // A small tolerance, because the numbers have been written to the file as decimal text and
    // read back.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(widget["/Rect"][i].get<double>(), rect[i], 1e-3) << i;

    // Undo restores every value.
    ASSERT_TRUE(f.app->session.undo(id));
    // The undone state is waited for and not assumed to be there when undo() returns. The field is
    // tested for null first, as it may be missing from the list on some of the frames in between.
    ASSERT_TRUE(f.until([&] { return field_named(*f.app, "Text Box 1") && !field_named(*f.app, "Text Box 1")->tooltip; }));
    const auto& undone = *field_named(*f.app, "Text Box 1");
    EXPECT_EQ(undone.flags, before.flags);
    EXPECT_EQ(undone.da, before.da);
    EXPECT_EQ(undone.widgets.at(0).rect, before.widgets.at(0).rect);
    EXPECT_EQ(undone.widgets.at(0).rotation, before.widgets.at(0).rotation);
}

TEST(FieldPropsOpening, ARenameKeepsTheFieldCurrentAndCountsItsCalculations) {
    struct Row {
        int readers;
        const char* toast;
    };
    // Covers the three wordings: nothing is said without readers, and the noun and verb agree with
    // the count for one and for more.
    const Row rows[] = {{0, ""}, {1, "1 calculation now uses the new name."},
                        {2, "2 calculations now use the new name."}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.readers);
        Form f;
        // The bytes are made here and not read from the corpus, so this goes through open() and
        // has to show the form tool itself.
        f.open("calc.pdf", calc_pdf(row.readers));
        f.prepare();
        ASSERT_TRUE(field_named(*f.app, "a.b"));
        dr::open_field_props(*f.app, "a.b", 0);
        ASSERT_TRUE(dr::field_draft(*f.app));
        // The draft's name is the last part of the full name. The blanks are trimmed and the
        // parent kept, so " c " turns "a.b" into "a.c".
        dr::field_draft(*f.app)->name = " c ";
        f.run(2);
        f.h->click_node(Role::Button, "OK");
        f.run(3);
        EXPECT_TRUE(field_named(*f.app, "a.c"));
        // The current entry refers to the field by name, so it has to be rewritten with the rename
        // or it would point at a field that no longer exists.
        EXPECT_EQ(f.app->docs[*f.app->active].prepare.current, (quorvant_ui::canvas::WidgetRef{"a.c", 0}));
        EXPECT_EQ(f.app->toast.value_or(""), row.toast);
    }
}

TEST(FieldPropsOpening, ARenameOnARealFormCountsTheCalculationsThatReadIt) {
    QV_REQUIRE_CORPUS();
    Form f;
    f.load("pdfjs/160F-2019.pdf");
    ASSERT_TRUE(field_named(*f.app, "N.REM1"));
    // The calculations that read N.REM1, as qpdf shows the file's own /AA /C scripts.
    const auto json = quorvant_testkit::run_tool(
        {"qpdf", "--json", "--json-key=qpdf", (quorvant_testkit::corpus_dir() / "pdfjs/160F-2019.pdf").string()});
    if (json.exit_code == -1) GTEST_SKIP() << "qpdf is not installed";
    const auto objects = nlohmann::json::parse(json.out)["qpdf"][1];
    // Counted from the original file with qpdf, apart from the app's own parsing, so the number in
    // the message is compared with an independent one.
    std::size_t readers = 0;
    for (const auto& [key, object] : objects.items()) {
        if (!object.contains("value")) continue;  // a stream
        const auto& v = object["value"];
        // Each key is tested before it is read, because looking up a missing key in a const JSON
        // value is not allowed.
        if (!v.is_object() || !v.contains("/AA") || !v["/AA"].is_object() || !v["/AA"].contains("/C"))
            continue;
        // A copy, so that an action given as a reference can be replaced by the object it names. A
        // reference such as "12 0 R" is found in the map under "obj:12 0 R".
        nlohmann::json action = v["/AA"]["/C"];
        if (action.is_string()) {
            const std::string ref = "obj:" + action.get<std::string>();
            if (!objects.contains(ref) || !objects[ref].contains("value")) continue;
            action = objects[ref]["value"];
        }
        if (!action.is_object() || !action.contains("/JS") || !action["/JS"].is_string()) continue;
        // The search includes the quotation marks, so a script reading "N.REM10" is not counted
        // for "N.REM1".
        if (action["/JS"].get<std::string>().find("\"N.REM1\"") != std::string::npos) ++readers;
    }
    // Makes sure the form still has a case to check; with no readers the expected message would
    // not exist.
    ASSERT_GT(readers, 0u);
    f.app->docs[*f.app->active].prepare.current = quorvant_ui::canvas::WidgetRef{"N.REM1", 0};
    ASSERT_TRUE(quorvant_ui::app::handlers::run(*f.app, "form.field.properties", {}));
    ASSERT_TRUE(dr::field_draft(*f.app));
    dr::field_draft(*f.app)->name = "REM9";
    f.run(2);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_TRUE(field_named(*f.app, "N.REM9"));
    EXPECT_FALSE(field_named(*f.app, "N.REM1"));
    EXPECT_EQ(f.app->docs[*f.app->active].prepare.current, (quorvant_ui::canvas::WidgetRef{"N.REM9", 0}));
    // Built from the count found above, with the singular wording for exactly one.
    const std::string want = readers == 1 ? "1 calculation now uses the new name."
                                          : std::to_string(readers) + " calculations now use the new name.";
    EXPECT_EQ(f.app->toast.value_or(""), want);
}

// The other tabs' settings, accepted in one dialog per group, saved and read back: the text
// field's AA scripts equal the form library's writers for the same values and the calculation
// order lists it; the check box gets the Star glyph and its default; a mouse-up page action
// goes to the second page.
TEST(FieldPropsOpening, FormatRangeCalculationStyleAndActionAreSaved) {
    QV_REQUIRE_CORPUS();
    namespace af = quorvant_forms::af;
    using quorvant_forms::actions::Trigger;
    Form f;
    const auto id = f.load("qpdf/form-document-defaults.pdf");
    // The same format as in the test with a filled-in number further down, where -1234.5 comes out
    // as "(€1.234,50)".
    const af::Format format = af::Format::Number{2, 2, 2, "€", true};
    const af::Validate range{0.0, 100.0};
    const af::Calculate sum = af::Calculate::Simple{0, {"Text Box 2", "Check Box 1"}};
    // Opens one field, lets the caller change its draft, then draws and accepts. The change is
    // made before the frames run, so the panel has drawn the new values by the time OK is clicked.
    // A failed assertion leaves just this lambda, and the test goes on.
    const auto accept = [&](const char* name, const std::function<void(FieldDraft&)>& edit) {
        dr::open_field_props(*f.app, name, 0);
        ASSERT_TRUE(dr::field_draft(*f.app)) << name;
        edit(*dr::field_draft(*f.app));
        f.run(2);
        f.h->click_node(Role::Button, "OK");
        f.run(3);
        ASSERT_FALSE(f.app->dialog);
    };
    accept("Text Box 1", [&](FieldDraft& d) {
        d.format = format;
        d.validate = range;
        d.calculate = sum;
        // The target is given as the user would type it, counting pages from 1: "2" has to lead to
        // the second page, which is index 1 in qpdf's list below.
        d.action = {"2", 4};
        d.action_trigger = Trigger::MouseUp;
        // Takes the action and trigger set just above, so it has to come after them. The returned
        // value is an error, and nullopt means the action was added.
        ASSERT_EQ(quorvant_ui::tools::prepare::tabs::add_action(d), std::nullopt);
    });
    accept("Check Box 1", [&](FieldDraft& d) {
        ASSERT_TRUE(d.check_style);
        // The export value becomes the default two lines down; an empty one would make the check
        // at the end of the test say nothing.
        ASSERT_FALSE(d.export_value.empty());
        d.check_style = lk::CheckStyle{lk::CheckStyle::Star};
        d.default_value = d.export_value;
    });
    quorvant_testkit::TempDir dir;
    int check = 0;
    const auto objects = f.saved_objects(id, dir, &check);
    if (check == -1) GTEST_SKIP() << "qpdf is not installed";
    // A dictionary entry may hold its value directly or a reference to another object, and the
    // saved file may use either. Strings are treated as references here; one that names no object
    // gives null, which the checks after it can handle.
    const auto value_of = [&](const nlohmann::json& ref) -> nlohmann::json {
        if (!ref.is_string()) return ref;
        const std::string key = "obj:" + ref.get<std::string>();
        return objects.contains(key) && objects[key].contains("value") ? objects[key]["value"] : nlohmann::json();
    };
    // Gives an empty string for anything missing, so an absent script fails its comparison instead
    // of stopping the test. The "u:" that qpdf puts before text is removed, since the library's
    // writers don't produce it.
    const auto script = [&](const nlohmann::json& aa, const char* key) -> std::string {
        if (!aa.is_object() || !aa.contains(key)) return "";
        const auto action = value_of(aa[key]);
        if (!action.is_object() || !action.contains("/JS") || !action["/JS"].is_string()) return "";
        std::string js = action["/JS"];
        return js.starts_with("u:") ? js.substr(2) : js;
    };
    const auto& field = objects["obj:4 0 R"]["value"];
    ASSERT_TRUE(field.contains("/AA")) << field;
    const auto aa = value_of(field["/AA"]);
    const auto pair = af::script::format_js(format);
    ASSERT_TRUE(pair);
    EXPECT_EQ(script(aa, "/F"), pair->first);
    EXPECT_EQ(script(aa, "/K"), pair->second);
    // The fallback "?" differs from the empty string that script() gives for a missing entry.
    // Without it, a writer that returned nothing and a file that holds nothing would count as
    // equal.
    EXPECT_EQ(script(aa, "/V"), af::script::validate_js(range).value_or("?"));
    EXPECT_EQ(script(aa, "/C"), af::script::calculate_js(sum).value_or("?"));
    // The calculation order lists the field.
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=qpdf", "--json-key=pages", dir.file("saved.pdf")});
    const auto root_doc = nlohmann::json::parse(json.out);
    bool listed = false;
    for (const auto& [key, object] : objects.items()) {
        // Searches all objects for the one with a calculation order at its top level, so the test
        // does not depend on the form dictionary's object number.
        if (!object.contains("value") || !object["value"].is_object() || !object["value"].contains("/CO")) continue;
        for (const auto& ref : object["value"]["/CO"]) listed = listed || ref == "4 0 R";
    }
    EXPECT_TRUE(listed);
    // The mouse-up action of the widget: a /GoTo to the second page.
    const auto& widget = objects["obj:83 0 R"]["value"];
    // A mouse-up action can be stored as the widget's main action or under its additional actions,
    // and either place is accepted.
    const auto action = value_of(widget.contains("/A") ? widget["/A"] : value_of(widget["/AA"])["/U"]);
    EXPECT_EQ(action["/S"], "/GoTo") << widget;
    ASSERT_TRUE(action.contains("/D"));
    // The destination names a page object and not a page number, so it is compared with the object
    // of the second entry in the page list.
    EXPECT_EQ(action["/D"][0], root_doc["pages"][1]["object"]) << action;
    // The check box: the Star glyph on every widget, and its export value as the default.
    const auto* box = field_named(*f.app, "Check Box 1");
    ASSERT_TRUE(box);
    // The widget's object number comes from the app's own field and leads to the same widget in
    // the saved file.
    const std::string ref = std::to_string(box->widgets.at(0).reference.num) + " 0 R";
    const auto& w = objects["obj:" + ref]["value"];
    EXPECT_EQ(value_of(w["/MK"])["/CA"], "u:H") << w;
    // The default is checked on the live document: it has to equal the export value that a fresh
    // draft works out from the changed field.
    EXPECT_EQ(box->default_value, std::vector<std::string>{dr::FieldDraft::make(*box, 0).export_value});
}

// A native SUM read from a real form: the Calculate tab shows its operation, ticks its fields,
// keeps their stored order, and accepting without a change makes no undo entry.
TEST(FieldPropsOpening, ANativeSumShowsInTheCalculateTabAndAcceptingItChangesNothing) {
    QV_REQUIRE_CORPUS();
    namespace af = quorvant_forms::af;
    Form f;
    f.load("pdfjs/160F-2019.pdf");
    const auto* doc = f.app->tab_document(*f.app->active);
    std::string name;
    std::vector<std::string> stored;
    for (const auto& fl : *doc->fields) {
        const auto* simple = std::get_if<af::Calculate::Simple>(&fl.actions.calculate);
        // Asks for more than one name, since the stored order can't be checked on a single field.
        // The name and list are copied out because the loop's references end here.
        if (simple && simple->op == 0 && simple->names.size() > 1) {
            name = fl.name;
            stored = simple->names;
            break;
        }
    }
    ASSERT_FALSE(name.empty()) << "no native SUM in the form";
    const std::size_t undo_before = doc->editor->undo.size();
    dr::open_field_props(*f.app, name, 0);
    ASSERT_TRUE(dr::field_draft(*f.app));
    dr::field_draft(*f.app)->tab = FieldTab::Calculate;
    f.run(3);
    const auto* simple = std::get_if<af::Calculate::Simple>(&dr::field_draft(*f.app)->calculate);
    ASSERT_TRUE(simple);
    // Read after the tab has been drawn, so it also shows that listing the fields as check boxes
    // does not sort or rewrite the stored names.
    EXPECT_EQ(simple->names, stored);
    bool operation = false;
    std::size_t ticked = 0;
    for (const auto& n : f.h->tree().nodes()) {
        if (n.role == Role::ComboBox && n.value_text == "sum (+)") operation = true;
        if (n.role != Role::CheckBox) continue;
        const bool listed = std::find(stored.begin(), stored.end(), n.label) != stored.end();
        if (listed) ++ticked;
        // Holds in both directions: a box for a field in the sum has to be ticked, and a ticked
        // box has to be one of those fields. Unticked boxes for other fields are passed over.
        if (listed || n.toggled == true) {
            EXPECT_EQ(n.toggled, std::optional<bool>(listed)) << n.label;
        }
    }
    EXPECT_TRUE(operation);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.app->tab_document(*f.app->active)->editor->undo.size(), undo_before);
    (void)ticked;
}

// A Number format accepted in the dialog, then -1234.5 filled in through the engine: the saved
// widget's appearance shows the same text as the Format tab's example line. The form asks
// viewers to redraw its fields (/NeedAppearances true, kept as the document had it), and a
// reader that honours that draws /V itself, as typed; so the page is read with that request
// neutralised, which leaves the appearance the save wrote.
TEST(FieldPropsOpening, AFilledInNumberShowsTheFormatTabsExample) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    namespace af = quorvant_forms::af;
    Form f;
    const auto id = f.load("qpdf/form-document-defaults.pdf");
    dr::open_field_props(*f.app, "Text Box 1", 0);
    ASSERT_TRUE(dr::field_draft(*f.app));
    // The symbol is written as its UTF-8 bytes, so the string doesn't depend on how the source
    // file is encoded.
    dr::field_draft(*f.app)->format = af::Format::Number{2, 2, 2, "\xE2\x82\xAC", true};
    dr::field_draft(*f.app)->tab = FieldTab::Format;
    f.run(3);
    std::string example;
    for (const auto& n : f.h->tree().nodes())
        if (n.role == Role::Label && n.label.starts_with("Example: ")) example = n.label.substr(9);
    // The literal is split after the symbol because a hex escape takes in every hex digit that
    // follows, and the "1" would become part of it. The sample is the number filled in below, with
    // parentheses for the minus sign and a second decimal added.
    EXPECT_EQ(example, "(\xE2\x82\xAC" "1.234,50)");
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    ASSERT_FALSE(f.app->dialog);

    namespace ed = quorvant_engine::edit;
    ASSERT_TRUE(f.app->apply_edit(ed::Edit(ed::FillIn{"Text Box 1", quorvant_forms::FieldValue::Text{"-1234.5"}})))
        << f.app->toast.value_or("");
    f.run(3);
    const auto* field = field_named(*f.app, "Text Box 1");
    ASSERT_TRUE(field);
    // The format shapes what the appearance shows and not the stored value. The check at the end
    // of the test needs the two texts to differ.
    EXPECT_EQ(field->value, std::vector<std::string>{"-1234.5"}) << "the value is kept as typed";
    quorvant_testkit::TempDir dir;
    int check = 0;
    (void)f.saved_objects(id, dir, &check);
    if (check == -1) GTEST_SKIP() << "qpdf is not installed";
    // Uncompressed, so that the request can be overwritten in place ("true" and "null" are
    // the same length, the cross-reference offsets stay right).
    const std::string plain = dir.file("plain.pdf");
    // Object streams are switched off as well, so that the form dictionary stands in the file as
    // plain text where the search below can find it.
    const auto qdf = quorvant_testkit::run_tool({"qpdf", "--qdf", "--object-streams=disable", dir.file("saved.pdf"), plain});
    ASSERT_EQ(qdf.exit_code, 0) << qdf.err;
    std::string bytes = quorvant_testkit::read_file(plain);
    const std::string_view asked = "/NeedAppearances true";
    const auto at = bytes.find(asked);
    // Fatal, because replacing at npos would throw. A null entry in a PDF dictionary counts as
    // absent, which is how the replacement withdraws the request.
    ASSERT_NE(at, std::string::npos) << "the form's own request to redraw is kept";
    bytes.replace(at, asked.size(), "/NeedAppearances null");
    const std::string drawn = dir.file("drawn.pdf");
    quorvant_testkit::write_file(drawn, bytes);
    const auto text = quorvant_testkit::run_tool({"pdftotext", "-f", "1", "-l", "1", drawn, "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // Both checks are needed: the formatted text has to be on the page, and the raw "-1234.5"
    // absent, as it would be there if the reader had drawn the value itself.
    EXPECT_NE(text.out.find(example), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("-1234.5"), std::string::npos) << text.out;
}

// A dropdown given three items in the Options tab, the third moved up and the second made the
// default, accepted and saved: /Opt holds the items in their new order and /DV the default.
TEST(FieldPropsOpening, ADropdownsItemsOrderAndDefaultAreSaved) {
    Form f;
    // The field starts without items, value or default, so whatever the saved file holds of /Opt
    // and /DV has come from the dialog.
    const auto id = f.open(
        "choice.pdf",
        quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] "
            "/DA (/Helv 0 Tf 0 g) >> >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >> endobj\n"
            "4 0 obj << /FT /Ch /Ff 131072 /T (Fruit) /DA (/Helv 12 Tf 0 g) /Type /Annot /Subtype /Widget "
            "/Rect [100 600 260 622] /P 3 0 R >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    f.prepare();
    ASSERT_TRUE(field_named(*f.app, "Fruit"));
    dr::open_field_props(*f.app, "Fruit", 0);
    ASSERT_TRUE(dr::field_draft(*f.app));
    dr::field_draft(*f.app)->tab = FieldTab::Options;
    f.run(3);
    // Finds the match with index i, counting from 0 in tree order, and returns its centre by value
    // so that it stays usable after the tree is redrawn. The counter moves on matching nodes
    // alone, because it is the last operand of the condition.
    const auto nth = [&](Role role, std::string_view label, std::size_t i) -> std::optional<qt::Vec2> {
        std::size_t seen = 0;
        for (const auto& n : f.h->tree().nodes())
            if (n.role == role && n.label == label && seen++ == i) return n.bounds.center();
        return std::nullopt;
    };
    // The dialog keeps its size centred on the window: an item added or moved changes its
    // height, and the new place of every row shows a frame or two later (the dialog asks for
    // those frames). A click aims where the row has settled, as a pointer moved there does.
    const auto click = [&](Role role, std::string_view label, std::size_t i = 0) {
        auto at = nth(role, label, i);
        // Stops once two frames in a row give the same place. A control that isn't there yet keeps
        // the loop waiting, and after ten frames the last known place is used or the assertion
        // below reports that there is none.
        for (int frames = 0; frames < 10; ++frames) {
            f.run(1);
            const auto now = nth(role, label, i);
            if (now && at && *now == *at) break;
            at = now;
        }
        ASSERT_TRUE(at) << label;
        f.h->click(*at);
        f.run(2);
    };
    for (const char* item : {"Apple", "Banana", "Cherry"}) {
        // Each item begins with a click on the box, so the typing goes there after the Add button
        // was used. The box is empty again by then, or the second item would come out as
        // "AppleBanana".
        click(Role::TextField, "Item:");
        f.h->type(item);
        f.run(1);
        click(Role::Button, "Add");
    }
    ASSERT_EQ(dr::field_draft(*f.app)->options, (std::vector<std::string>{"Apple", "Banana", "Cherry"}));
    // Index 1 is the second "Up" in the tree and it moves the third item, so the first row has no
    // button with that label. Apple, Banana, Cherry becomes Apple, Cherry, Banana.
    click(Role::Button, "Up", 1);
    ASSERT_EQ(dr::field_draft(*f.app)->options, (std::vector<std::string>{"Apple", "Cherry", "Banana"}));
    // Two quick clicks in different places read as one double click: the pointer waits first.
    f.h->move_to({5, 5});
    // Moves the harness's clock on, so that the next click is too late to pair with the one on
    // "Up".
    f.h->advance(1);
    f.run(2);
    click(Role::ComboBox, "Default:");
    click(Role::Button, "Cherry");
    // The default is held as the item's text and not as its position in the list, so it has to
    // match one of the options exactly.
    ASSERT_EQ(dr::field_draft(*f.app)->default_value, "Cherry");
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    ASSERT_FALSE(f.app->dialog);
    ASSERT_TRUE(field_named(*f.app, "Fruit"));
    EXPECT_EQ(field_named(*f.app, "Fruit")->default_value, std::vector<std::string>{"Cherry"});

    quorvant_testkit::TempDir dir;
    int check = 0;
    const auto objects = f.saved_objects(id, dir, &check);
    if (check == -1) GTEST_SKIP() << "qpdf is not installed";
    const auto& field = objects["obj:4 0 R"]["value"];
    // The array is compared as a whole, so both the order and the number of items have to match.
    // The "u:" marks text in qpdf's output and is not part of the items.
    EXPECT_EQ(field["/Opt"], nlohmann::json::parse(R"(["u:Apple", "u:Cherry", "u:Banana"])")) << field;
    EXPECT_EQ(field["/DV"], "u:Cherry") << field;
    EXPECT_FALSE(field.contains("/V")) << "the default is not the value the form holds";
}

}  // namespace properties_test
