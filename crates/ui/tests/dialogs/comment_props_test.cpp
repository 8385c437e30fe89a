/*
 * Checks how edits made in a comment's properties dialog turn into document edits, tool defaults
 * and on-screen rows. The first tests call the plain functions on values: a draft holds the
 * properties as they were read and as edited, the difference between the two gives a list of
 * edits, and several edits are joined into one batch. The later tests drive the dialog on a
 * headless harness, where the buttons, sliders and combos change the same draft and OK or Cancel
 * ends it. Tests with real edits also save the document and let qpdf read the result, or undo and
 * redo it; the others look at the recorded edits, the access tree or the stored tool styles. A
 * dialog test has to open a file before it can show the dialog, and has to let some frames run
 * before it looks for widgets.
 */
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/dialogs/comment_props.hpp"

#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <cmath>
#include <functional>
#include <variant>

namespace comment_props_test {

namespace {

namespace cp = quorvant_ui::dialogs::comment_props;
namespace e = quorvant_engine::edit;
namespace qt = quorvant_toolkit;
namespace st = quorvant_ui::state;
using dialogs_test::Fixture;
using quorvant_ui::app::QuorvantApp;
using quorvant_annot::LineEnding;
using quorvant_annot::NoteIcon;
using quorvant_render::inspect::Annotation;
using qt::Role;
using Tool = quorvant_ui::tools::comments::CommentTool;

// A rectangle as the annotation library reads it: redrawable, fillable, with a border.
cp::Props square() {
    // What is not set here keeps the defaults of Props. The tables below count on that: opacity 1,
    // no fill and not locked.
    cp::Props p;
    p.subtype = "Square";
    p.color = {{1, 0, 0}};
    p.fillable = true;
    p.border_width = 1;
    p.author = "Ann";
    p.subject = "Rectangle";
    p.redrawable = true;
    return p;
}

// One edit as a short text: "unlock", "style(c,w,o,e)", "fill", "nofill", "font(14)",
// "info(a,s,i)", "lock".
std::string describe(const e::Edit& edit) {
    // The return type is spelled out because std::visit needs one type for every alternative, and
    // without it some branches would return a string literal and others a std::string. An
    // alternative with no branch here, a batch included, reads "other", so an unexpected edit
    // fails the comparison instead of vanishing from it.
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, e::SetCommentLocked>) return x.locked ? "lock" : "unlock";
            else if constexpr (std::is_same_v<T, e::SetCommentStyle>) {
                // Only a field that is set adds its letter, and the letters are added in this
                // fixed order. Colour and width therefore read "cw" whichever was changed first.
                std::string s;
                if (x.style.color) s += "c";
                if (x.style.width) s += "w";
                if (x.style.opacity) s += "o";
                if (x.style.endings) s += "e";
                return "style(" + s + ")";
            } else if constexpr (std::is_same_v<T, e::SetCommentFill>) return x.fill ? "fill" : "nofill";
            else if constexpr (std::is_same_v<T, e::SetCommentFontSize>)
                return "font(" + std::to_string(static_cast<int>(x.size)) + ")";
            else if constexpr (std::is_same_v<T, e::SetCommentInfo>) {
                // As with the style, a letter means that this text or icon is to be written; a
                // field without its letter is left alone by the edit.
                std::string s;
                if (x.author) s += "a";
                if (x.subject) s += "s";
                if (x.icon) s += "i";
                return "info(" + s + ")";
            } else return "other";
        },
        edit.value);
}

// Joins the edits with single spaces in list order, so a comparison checks the order as well as
// the content. An empty list gives an empty string.
std::string describe(const std::vector<e::Edit>& edits) {
    std::string out;
    for (const auto& ed : edits) out += (out.empty() ? "" : " ") + describe(ed);
    return out;
}

TEST(CommentProps, EditsForEachChange) {
    struct Row {
        std::string name;
        // Gets both halves of the draft, so a row can also change the starting state. A value set
        // on both sides is no difference and must not produce an edit.
        std::function<void(cp::Props& was, cp::Props& now)> change;
        std::string edits;
    };
    // The opacity row with 1 - 5e-7 differs from the start by less than 1e-6 and must count as
    // unchanged, while 0.5 must yield a style edit.
    const std::vector<Row> rows{
        {"nothing", [](cp::Props&, cp::Props&) {}, ""},
        {"colour", [](cp::Props&, cp::Props& p) { p.color = {{0, 0.47, 0.84}}; }, "style(c)"},
        {"opacity", [](cp::Props&, cp::Props& p) { p.opacity = 0.5; }, "style(o)"},
        {"opacity within 1e-6", [](cp::Props&, cp::Props& p) { p.opacity = 1 - 5e-7; }, ""},
        {"width", [](cp::Props&, cp::Props& p) { p.border_width = 3; }, "style(w)"},
        {"colour and width", [](cp::Props&, cp::Props& p) {
             // Two changed style fields must share one style edit, not make two.
             p.color = {{0, 0, 0}};
             p.border_width = 2;
         }, "style(cw)"},
        {"endings", [](cp::Props& w, cp::Props& p) {
             // The square has no endings, so both sides first get the same pair. Only the second
             // entry then differs, and the edit comes from that alone.
             w.line_endings = p.line_endings = std::vector<LineEnding>{LineEnding::None, LineEnding::None};
             (*p.line_endings)[1] = LineEnding::ClosedArrow;
         }, "style(e)"},
        {"fill", [](cp::Props&, cp::Props& p) { p.fill = {{1, 1, 0}}; }, "fill"},
        {"fill removed", [](cp::Props& w, cp::Props& p) {
             // The edited side has no fill anyway; it is the fill on the starting side that makes
             // this a removal. "nofill" is an explicit edit that clears the fill, unlike no edit
             // at all.
             w.fill = {{1, 1, 0}};
             p.fill.reset();
         }, "nofill"},
        {"fill where none applies", [](cp::Props& w, cp::Props& p) {
             // With fillable false on both sides, a differing fill is ignored.
             w.fillable = p.fillable = false;
             p.fill = {{1, 1, 0}};
         }, ""},
        {"font size", [](cp::Props& w, cp::Props& p) {
             w.font_size = 12;
             p.font_size = 14;
         }, "font(14)"},
        {"author", [](cp::Props&, cp::Props& p) { p.author = "Reviewer"; }, "info(a)"},
        {"subject and icon", [](cp::Props& w, cp::Props& p) {
             // Author, subject and icon travel in one info edit, here with two of the three set.
             w.icon = NoteIcon::Comment;
             p.icon = NoteIcon::Key;
             p.subject = "Status";
         }, "info(si)"},
        {"lock", [](cp::Props&, cp::Props& p) { p.locked = true; }, "lock"},
        {"locked, unlock and recolour", [](cp::Props& w, cp::Props& p) {
             // Only the starting side is locked, so the lock is being lifted. The unlock has to
             // come before the style edit, as the recolouring would otherwise meet a comment that
             // is still locked.
             w.locked = true;
             p.color = {{0, 0, 1}};
         }, "unlock style(c)"},
        {"locked comment recoloured only", [](cp::Props& w, cp::Props& p) {
             // Locked before and after: the list has no unlock of its own, only the style edit
             // that was asked for.
             w.locked = p.locked = true;
             p.color = {{0, 0, 1}};
         }, "style(c)"},
        {"look not editable", [](cp::Props& w, cp::Props& p) {
             // When the look cannot be redrawn, colour and fill changes are dropped, but the
             // author is still written because it is not part of the look.
             w.redrawable = p.redrawable = false;
             p.color = {{0, 0, 1}};
             p.fill = {{0, 0, 1}};
             p.author = "B";
         }, "info(a)"},
        {"everything, in order", [](cp::Props& w, cp::Props& p) {
             // Fixes the full order: style, fill, font size, info and the lock last, so that the
             // edits before it still apply to an unlocked comment.
             w.font_size = 10;
             p.font_size = 20;
             p.fill = {{1, 1, 1}};
             p.opacity = 0.25;
             p.subject = "S";
             p.locked = true;
         }, "style(o) fill font(20) info(s) lock"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a fresh draft. Page 2 and index 7 differ from each other and from
        // zero, so a swapped or forgotten target shows up in the checks below.
        cp::PropsDraft d = cp::draft_of(square(), 2, 7);
        r.change(d.initial, d.props);
        const auto edits = cp::changes(d);
        EXPECT_EQ(describe(edits), r.edits);
        for (const auto& ed : edits) {
            std::visit([](const auto& x) {
                // Edit types without a page and index in their target are passed over here; the
                // text comparison above has already covered their kind.
                if constexpr (requires { x.target.page; x.target.index; }) {
                    EXPECT_EQ(x.target.page, 2u);
                    EXPECT_EQ(x.target.index, 7u);
                }
            }, ed.value);
        }
    }
}

TEST(CommentProps, OneEditAloneSeveralAsOneBatch) {
    // No edits give no value, which lets the caller tell "nothing to do" from an empty batch.
    EXPECT_FALSE(cp::combined({}));
    // A single edit is handed back as it is, without a batch around it.
    auto one = cp::combined({e::SetCommentLocked{{0, 1}, true}});
    ASSERT_TRUE(one);
    EXPECT_TRUE(std::holds_alternative<e::SetCommentLocked>(one->value));
    auto two = cp::combined({e::SetCommentLocked{{0, 1}, false},
                             e::SetCommentStyle{{std::array<double, 3>{0, 0, 1}}, {0, 1}}});
    ASSERT_TRUE(two);
    // Two edits must come back as a batch that keeps their order, since the unlock has to run
    // before the style edit.
    const auto* batch = std::get_if<e::Batch>(&two->value);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->label, "Change comment properties");
    EXPECT_EQ(describe(batch->edits), "unlock style(c)");
}

TEST(CommentProps, LongTextsAreCutAndNotWrittenBackUntouched) {
    cp::Props p = square();
    // Ten megabytes, far more than a dialog text field should carry, to show that the draft holds
    // a shortened copy.
    p.author = std::string(10 * 1024 * 1024, 'a');
    // A three-byte character across the limit is dropped whole.
    p.subject = std::string(cp::kFieldBytes - 1, 's') + "\u20ac";
    // The subject is kFieldBytes - 1 letters plus a three-byte character, so two bytes too long. A
    // cut at exactly kFieldBytes would keep one stray byte of that character, so the cut falls
    // back to kFieldBytes - 1.
    const cp::PropsDraft d = cp::draft_of(p, 0, 0);
    EXPECT_EQ(d.props.author.size(), cp::kFieldBytes);
    EXPECT_EQ(d.props.subject, std::string(cp::kFieldBytes - 1, 's'));
    // Both halves of the draft are cut alike. Were only the edited half cut, an untouched long
    // text would look changed and OK would overwrite the full text with the short one.
    EXPECT_EQ(d.initial, d.props);
    EXPECT_TRUE(cp::changes(d).empty());
}

// Fields other than these two keep their defaults. The lists below give each annotation an index
// equal to its position.
Annotation annotation(std::string subtype, std::uint64_t index) {
    Annotation a;
    a.subtype = std::move(subtype);
    a.index = index;
    return a;
}

TEST(CommentProps, ToolOfTheComment) {
    std::vector<Annotation> list{annotation("Line", 0), annotation("Stamp", 1),
                                 annotation("FreeText", 2), annotation("Text", 3)};
    // The subtype alone would be a plain text box; the intent is what makes it a callout.
    list[2].intent = "FreeTextCallout";
    list[3].in_reply_to = std::pair<std::uint64_t, std::uint64_t>{0, 0};
    using Ends = std::optional<std::vector<LineEnding>>;
    struct Row {
        // The index of the comment to look up; 9 is in no entry of the list and must give no tool.
        std::uint64_t id;
        // The endings are passed in beside the list, so a caller can ask about edited endings that
        // the annotation does not have yet.
        Ends endings;
        std::optional<std::uint8_t> tool;
    };
    // Comment 0 is the same line in the first four rows, and only the endings decide. An arrowhead
    // at either end makes it an arrow; two butt ends, or no endings given, leave it a line.
    const std::vector<Row> rows{
        {0, Ends{{LineEnding::None, LineEnding::ClosedArrow}}, Tool::Arrow},
        {0, Ends{{LineEnding::ROpenArrow, LineEnding::None}}, Tool::Arrow},
        {0, Ends{{LineEnding::Butt, LineEnding::Butt}}, Tool::Line},
        {0, std::nullopt, Tool::Line},
        {1, std::nullopt, std::nullopt},  // no tool makes stamps here
        {2, Ends{{LineEnding::OpenArrow}}, Tool::Callout},
        {3, std::nullopt, std::nullopt},  // a reply is not listed as a comment
        {9, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(cp::default_tool(list, 0, r.id, r.endings), r.tool);
    }
}

TEST(CommentProps, MakeDefaultClampsToTheToolsRange) {
    using quorvant_ui::tools::comments::ToolStyle;
    struct Row {
        std::string name;
        std::uint8_t tool;
        std::function<void(cp::Props&)> change;
        // The fill, opacity and width expected in the style afterwards, whether taken from the
        // comment or kept from the tool.
        std::optional<std::array<double, 3>> fill;
        double opacity, width;
    };
    const std::array<double, 3> yellow{1, 1, 0};
    // The lower limit of the width depends on the tool: 0.2 is raised to 0.5 for a rectangle,
    // while a text box may keep 0. At the other end 20 comes down to 12. Opacity 0.05 is raised to
    // 0.1, and a value that is not a number becomes 1.
    const std::vector<Row> rows{
        {"as it is", Tool::Square, [](cp::Props&) {}, std::nullopt, 1, 1},
        {"opacity 0.05", Tool::Square, [](cp::Props& p) { p.opacity = 0.05; }, std::nullopt, 0.1, 1},
        {"opacity not a number", Tool::Square, [](cp::Props& p) { p.opacity = NAN; }, std::nullopt, 1, 1},
        {"rectangle border 0.2", Tool::Square, [](cp::Props& p) { p.border_width = 0.2; }, std::nullopt, 1, 0.5},
        {"border 20", Tool::Circle, [](cp::Props& p) { p.border_width = 20; }, std::nullopt, 1, 12},
        {"text box border 0", Tool::FreeText, [](cp::Props& p) { p.border_width = 0; }, std::nullopt, 1, 0},
        {"no width kept", Tool::Ink, [](cp::Props& p) { p.border_width.reset(); }, yellow, 1, 7},
        {"fill taken", Tool::Square, [&](cp::Props& p) { p.fill = yellow; }, yellow, 1, 1},
        {"line tool keeps its fill", Tool::Line, [](cp::Props& p) { p.fill.reset(); }, yellow, 1, 1},
        {"fill not applicable", Tool::Square, [](cp::Props& p) { p.fillable = false; }, yellow, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The starting style differs from the square in every field, so a kept value can be told
        // from a taken one: width 7 can only be the tool's, width 1 only the comment's.
        ToolStyle s;
        s.fill = yellow;
        s.colour = {0, 1, 0};
        s.width = 7;
        s.opacity = 0.3;
        cp::Props p = square();
        r.change(p);
        cp::apply_default(s, r.tool, p);
        // The colour is taken in every row, as none of them clears it.
        EXPECT_EQ(s.colour, (std::array<double, 3>{1, 0, 0}));
        // A fillable comment without a fill clears the rectangle tool's yellow, since "no fill" is
        // part of its look. The yellow stays when the comment cannot be filled or when the tool,
        // such as line or ink, takes no fill.
        EXPECT_EQ(s.fill, r.fill);
        EXPECT_DOUBLE_EQ(s.opacity, r.opacity);
        EXPECT_DOUBLE_EQ(s.width, r.width);
    }
    ToolStyle s;
    cp::Props p = square();
    p.color.reset();
    cp::apply_default(s, Tool::Square, p);
    EXPECT_EQ(s.colour, ToolStyle{}.colour) << "no colour leaves the tool's";
}

TEST(CommentProps, LabelsAndToast) {
    EXPECT_EQ(cp::default_toast(Tool::Square), "New rectangle comments will look like this one");
    EXPECT_EQ(cp::default_toast(Tool::Note), "New add a sticky note comments will look like this one");
    EXPECT_EQ(cp::ending_label(LineEnding::RClosedArrow), "Reverse closed arrow");
    EXPECT_EQ(cp::ending_label(LineEnding::OpenArrow), "Open arrow");
    EXPECT_EQ(cp::ending_label(LineEnding::Slash), "Slash");
    EXPECT_EQ(cp::subtype_label("Square"), "Rectangle");
    EXPECT_EQ(cp::subtype_label("Highlight"), "Highlight");
}

TEST(CommentProps, ReviewHistoryListsStateRepliesInOrder) {
    std::vector<Annotation> list{annotation("Square", 0), annotation("Text", 1),
                                 annotation("Text", 2), annotation("Text", 3),
                                 annotation("Text", 4), annotation("Text", 5)};
    // Entries 1 to 5 all reply to comment 0. Entry 2 gets no state below, so it is an ordinary
    // reply and must be left out.
    for (std::size_t i = 1; i < 6; ++i) list[i].in_reply_to = std::pair<std::uint64_t, std::uint64_t>{0, 0};
    list[1].state = "Accepted";
    list[1].author = "Bo";
    list[1].modified = "D:20240102";
    list[3].state = "Rejected";  // no author, no date
    // The checkmark's records are no review.
    list[4].state = "Marked";
    list[5].state = "Unmarked";
    // Of the five replies only 1 and 3 count. They keep their list order, and a missing author or
    // date comes through as an empty string.
    const auto h = cp::review_history(list, 0, 0);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0], (cp::ReviewEntry{"Accepted", "Bo", "D:20240102"}));
    EXPECT_EQ(h[1], (cp::ReviewEntry{"Rejected", "", ""}));
    // Comment 1 is itself a reply and has none of its own, so its history is empty.
    EXPECT_TRUE(cp::review_history(list, 0, 1).empty());
}

// ---- the dialog on the headless harness ----

std::string corpus(const std::string& name) {
    // Reads a file by its path below the corpus folder. Tests that need it start with
    // QV_REQUIRE_CORPUS.
    return quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / name).string());
}

// Adds to the shared fixture what these dialog tests need: the hook that finishes the dialog, a
// way to show any properties, and lookups limited to the dialog. The flag goes to the base and
// decides whether edits reach a real document.
struct PropsFixture : Fixture {
    explicit PropsFixture(bool real_edits) : Fixture(real_edits) {
        install_services();
        // Set after install_services, so this hook is the one left in place.
        services().comment_props = [](QuorvantApp& a) { cp::finish(a); };
    }
    // Puts the draft and the dialog straight into the app instead of going through
    // open_comment_props, so properties that no comment in the file has can be shown. The draft
    // has to be there before settle draws the first frame.
    void show_props(cp::Props p) {
        app->comment_props_draft = std::make_shared<cp::PropsDraft>(cp::draft_of(std::move(p), 0, 0));
        app->dialog = st::Dialog(st::DialogKind::CommentProps);
        settle();
    }
    // The modal is centred by the size it had in the frame before: a new one takes a few
    // frames to come to rest.
    void settle() { run(4); }
    // Reads the first tab, so a file has to be open.
    const quorvant_engine::document::Document& doc() const { return *app->tab_document(0); }

    // The node of this role and label inside the dialog (the window behind shares labels).
    const qt::AccessNode* in_dialog(Role role, std::string_view label) const {
        // Finds candidates by role and exact label, then climbs the parents until it meets a
        // dialog. Returns the first match in tree order, or null.
        const auto& tree = h->tree();
        for (const auto& n : tree.nodes()) {
            if (n.role != role || n.label != label) continue;
            for (const auto* up = tree.get(n.parent); up; up = tree.get(up->parent)) {
                if (up->role == Role::Dialog) return &n;
                // A node that is its own parent ends the climb; without this check the loop would
                // never leave it.
                if (up->parent == up->id) break;
            }
        }
        return nullptr;
    }
    // Throws instead of returning null, so callers can chain on the result and a missing widget
    // fails the test with its label.
    const qt::AccessNode& get(Role role, std::string_view label) const {
        const qt::AccessNode* n = in_dialog(role, label);
        if (!n) throw std::runtime_error("no " + std::string(label) + " in the dialog");
        return *n;
    }
    // As a person clicks: the pointer comes to rest over the widget first.
    void click(Role role, std::string_view label) {
        // The position is copied out before any frame runs, so it does not depend on the node
        // after the tree is rebuilt.
        const qt::Vec2 at = get(role, label).bounds.center();
        h->move_to(at);
        step();
        h->click(at);
        step();
        step();
    }
    // Sets the value through the access action rather than by dragging. It is in the slider's own
    // units: Opacity takes percent, so 50 ends up as 0.5 in the comment.
    void set(std::string_view slider, double value) {
        h->act(get(Role::Slider, slider).id, qt::AccessAction::SetValue, value);
        step();
    }
    // The shown values of the dialog's combo boxes, in tree order.
    std::vector<std::string> combos() const {
        std::vector<std::string> out;
        const auto& tree = h->tree();
        for (const auto& n : tree.nodes()) {
            if (n.role == Role::ComboBox && in_dialog(Role::ComboBox, n.label)) out.push_back(n.value_text);
        }
        return out;
    }
};

TEST(CommentPropsDialog, RowsFollowTheProperties) {
    QV_REQUIRE_CORPUS();
    PropsFixture f(false);
    f.open("square.pdf", corpus("pdfjs/annotation-square-circle.pdf"));
    struct Row {
        std::string name;
        // Changes a fresh square. A row that does not start from empty properties therefore keeps
        // the square's border, fillable flag and redrawable flag.
        std::function<void(cp::Props&)> make;
        std::string title;
        std::vector<std::string> shown, hidden;
    };
    const std::vector<std::string> all{"Icon", "Fill colour", "Font size", "Thickness", "Line ending"};
    const std::vector<Row> rows{
        {"sticky note", [](cp::Props& p) {
             // Starts from nothing, because the square's border width and fillable flag would
             // bring up the Thickness and Fill colour rows.
             p = {};
             p.subtype = "Text";
             p.icon = NoteIcon::Comment;
             p.redrawable = true;
         }, "Note Properties", {"Icon", "Colour", "Opacity"}, {"Fill colour", "Font size", "Thickness", "Line ending"}},
        {"highlight", [](cp::Props& p) {
             p = {};
             p.subtype = "Highlight";
             p.redrawable = true;
         }, "Highlight Properties", {"Colour", "Opacity"}, all},
        {"text box", [](cp::Props& p) {
             p.subtype = "FreeText";
             p.font_size = 12;
             // A border of 0 is still a width, so the Thickness row stays; only a missing width
             // hides it.
             p.border_width = 0;
         }, "Text box Properties", {"Fill colour", "Font size", "Thickness"}, {"Icon", "Line ending"}},
        {"callout", [](cp::Props& p) {
             p.subtype = "FreeText";
             p.font_size = 12;
             // A callout has a single ending, and that is enough to show the Line ending row which
             // the plain text box lacks.
             p.line_endings = std::vector<LineEnding>{LineEnding::OpenArrow};
         }, "Text box Properties", {"Fill colour", "Font size", "Thickness", "Line ending"}, {"Icon"}},
        {"arrow line", [](cp::Props& p) {
             p.subtype = "Line";
             p.fillable = false;
             p.line_endings = std::vector<LineEnding>{LineEnding::None, LineEnding::ClosedArrow};
         }, "Line Properties", {"Thickness", "Line ending"}, {"Icon", "Fill colour", "Font size"}},
        {"ink", [](cp::Props& p) {
             p.subtype = "Ink";
             p.fillable = false;
         }, "Drawing Properties", {"Thickness"}, {"Icon", "Fill colour", "Font size", "Line ending"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cp::Props p = square();
        r.make(p);
        f.show_props(p);
        EXPECT_TRUE(f.shows(Role::Label, r.title));
        for (const auto& tab : {"Appearance", "General", "Review History"})
            EXPECT_TRUE(f.shows(Role::Button, tab)) << tab;
        for (const auto& l : r.shown) EXPECT_TRUE(f.shows(Role::Label, l)) << l;
        for (const auto& l : r.hidden) EXPECT_FALSE(f.shows(Role::Label, l)) << l;
        EXPECT_FALSE(f.shows(Role::Label, "This comment's appearance can't be changed yet."));
    }
    // Two endings: one combo each, showing their labels.
    EXPECT_TRUE(f.shows(Role::Label, "Thickness"));
    cp::Props line = square();
    line.subtype = "Line";
    // The ending names are chosen so that each combo shows a different label, which also proves
    // the order of the two.
    line.line_endings = std::vector<LineEnding>{LineEnding::Butt, LineEnding::ROpenArrow};
    f.show_props(line);
    EXPECT_EQ(f.combos(), (std::vector<std::string>{"Butt", "Reverse open arrow"}));

    // A look that cannot be redrawn says so and disables the grid.
    cp::Props stamp = square();
    stamp.subtype = "Stamp";
    // Only the look is blocked: the opacity and the default toggle are disabled, while Locked can
    // still be changed.
    stamp.redrawable = false;
    f.show_props(stamp);
    EXPECT_TRUE(f.shows(Role::Label, "This comment's appearance can't be changed yet."));
    EXPECT_TRUE(f.get(Role::Slider, "Opacity").disabled);
    EXPECT_TRUE(f.get(Role::CheckBox, "Make Properties Default").disabled);
    EXPECT_FALSE(f.get(Role::CheckBox, "Locked").disabled);
}

TEST(CommentPropsDialog, GeneralAndHistoryTabs) {
    QV_REQUIRE_CORPUS();
    PropsFixture f(false);
    f.open("square.pdf", corpus("pdfjs/annotation-square-circle.pdf"));
    cp::Props p = square();
    p.modified = "D:20151220232350+01'00'";
    f.show_props(p);
    f.click(Role::Button, "General");
    EXPECT_EQ(f.get(Role::TextField, "Author").value_text, "Ann");
    EXPECT_EQ(f.get(Role::TextField, "Subject").value_text, "Rectangle");
    EXPECT_FALSE(f.shows(Role::Label, "\u2014")) << "the date is shown";
    f.click(Role::Button, "Review History");
    // The tab shows this line in place of a list when no reply to the comment sets a state.
    EXPECT_TRUE(f.shows(Role::Label, "No status has been set."));
}

// qpdf's view of the annotation object `ref` ("obj:24 0 R") in `bytes`.
nlohmann::json qpdf_object(const std::string& bytes, const std::string& ref) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"), bytes);
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", dir.file("out.pdf")});
    // qpdf exits with 3 when it only had warnings, and its output is still complete then.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    // Parsing without exceptions gives a discarded value on bad output. The null returned for it
    // then fails the caller's is_object check.
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded()) return {};
    // In version 2 of this JSON, "qpdf" is an array with a header first and the map of objects
    // second, hence the index 1.
    return j["qpdf"][1][ref]["value"];
}

// Saves the first document and returns the bytes as a string. A failed save is reported here and
// gives an empty string.
std::string saved(Fixture& f) {
    auto bytes = f.app->session.save_bytes(f.app->docs[0].doc);
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

TEST(CommentPropsDialog, OkAppliesOneUndoStepThatQpdfReads) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    PropsFixture f(true);
    f.open("square.pdf", corpus("pdfjs/annotation-square-circle.pdf"));
    f.app->open_comment_props(0, 0);
    ASSERT_TRUE(f.app->comment_props_draft);
    // A copy, because the draft is gone after OK and these values are needed to check the undo.
    const cp::Props before = f.app->comment_props_draft->initial;
    EXPECT_EQ(before.subtype, "Square");
    f.settle();
    EXPECT_TRUE(f.shows(Role::Label, "Rectangle Properties"));
    f.click(Role::Button, "Blue");
    f.set("Opacity", 50);
    f.set("Thickness", 3);
    f.click(Role::CheckBox, "Locked");
    // Written to the draft directly, as the Author field is on another tab. OK reads the draft, so
    // it makes no difference to the result.
    f.app->comment_props_draft->props.author = "Reviewer";
    const std::size_t undo_before = f.doc().editor->undo.size();
    f.click(Role::Button, "OK");
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->comment_props_draft);
    // Colour, opacity, width, author and lock all changed, yet they must land as one undo step.
    EXPECT_EQ(f.doc().editor->undo.size(), undo_before + 1);

    const nlohmann::json sq = qpdf_object(saved(f), "obj:24 0 R");
    ASSERT_TRUE(sq.is_object());
    ASSERT_EQ(sq["/C"].size(), 3u);
    // The numbers are the colour of the "Blue" swatch. The wider tolerance leaves room for
    // rounding when the file is written.
    EXPECT_NEAR(sq["/C"][0].get<double>(), 0, 1e-3);
    EXPECT_NEAR(sq["/C"][1].get<double>(), 0.47, 1e-3);
    EXPECT_NEAR(sq["/C"][2].get<double>(), 0.84, 1e-3);
    EXPECT_NEAR(sq["/CA"].get<double>(), 0.5, 1e-9);
    EXPECT_NEAR(sq["/BS"]["/W"].get<double>(), 3, 1e-9);
    // The "u:" is how qpdf's JSON marks a text string; it is not part of the author.
    EXPECT_EQ(sq["/T"], "u:Reviewer");
    // 128 is the Locked bit of the annotation flags in PDF; the mask ignores the other bits.
    EXPECT_EQ(sq["/F"].get<int>() & 128, 128);

    // Undo brings every value back.
    ASSERT_TRUE(f.app->session.undo(f.app->docs[0].doc));
    auto restored = quorvant_annot::info::props(f.doc().editor->doc, 0, 0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->color, before.color);
    EXPECT_EQ(restored->opacity, before.opacity);
    EXPECT_EQ(restored->border_width, before.border_width);
    EXPECT_EQ(restored->author, before.author);
    EXPECT_FALSE(restored->locked);

    // Redo, then a second OK that unlocks and recolours passes the lock in one step.
    ASSERT_TRUE(f.app->session.redo(f.app->docs[0].doc));
    f.app->open_comment_props(0, 0);
    ASSERT_TRUE(f.app->comment_props_draft);
    // The redo has to bring the lock back too, otherwise the next part would not test a locked
    // comment.
    EXPECT_TRUE(f.app->comment_props_draft->initial.locked);
    f.settle();
    f.click(Role::CheckBox, "Locked");
    f.click(Role::Button, "Red");
    const std::size_t undo_mid = f.doc().editor->undo.size();
    f.click(Role::Button, "OK");
    // Unlocking and recolouring are two edits, so this holds only if they are joined into one
    // batch.
    EXPECT_EQ(f.doc().editor->undo.size(), undo_mid + 1);
    auto after = quorvant_annot::info::props(f.doc().editor->doc, 0, 0);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->locked);
    // The new colour must be neither the original nor the blue of the first OK, so the red really
    // got through.
    EXPECT_NE(after->color, restored->color);
    EXPECT_NE(after->color, (std::optional<std::array<double, 3>>{{0, 0.47, 0.84}}));
}

TEST(CommentPropsDialog, CancelChangesNothing) {
    QV_REQUIRE_CORPUS();
    PropsFixture f(false);
    f.open("square.pdf", corpus("pdfjs/annotation-square-circle.pdf"));
    f.app->open_comment_props(0, 0);
    f.settle();
    f.click(Role::Button, "Blue");
    f.click(Role::CheckBox, "Locked");
    f.click(Role::Button, "Cancel");
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->comment_props_draft);
    // The changed draft is dropped with the dialog and no edit was sent.
    EXPECT_TRUE(f.edits.empty());
    // OK without a change applies nothing either.
    f.app->open_comment_props(0, 0);
    f.settle();
    f.click(Role::Button, "OK");
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.edits.empty());
    // A comment that does not read opens nothing.
    f.app->open_comment_props(0, 99);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->comment_props_draft);
}

TEST(CommentPropsDialog, MakeDefaultWritesTheToolsStyle) {
    QV_REQUIRE_CORPUS();
    PropsFixture f(false);
    f.open("square.pdf", corpus("pdfjs/annotation-square-circle.pdf"));
    // The tool constants are plain bytes here, so they go back through the enum to make the tool
    // that the preferences ask for.
    auto style_of = [&](std::uint8_t tool) {
        return f.app->comment_prefs.style(quorvant_ui::tools::comments::CommentTool(
            static_cast<quorvant_ui::tools::comments::CommentTool::Value>(tool)));
    };
    // The square's own look: /C [0 0 0.74902], /CA 1, border 6.
    f.app->make_comment_default(0, 0);
    const auto sq = style_of(Tool::Square);
    EXPECT_NEAR(sq.colour[2], 0.74902, 1e-6);
    EXPECT_DOUBLE_EQ(sq.opacity, 1);
    EXPECT_DOUBLE_EQ(sq.width, 6);
    EXPECT_EQ(f.app->toast, "New rectangle comments will look like this one");
    // The pop-up (index 1) belongs to no tool: nothing changes.
    f.app->toast.reset();
    f.app->make_comment_default(0, 1);
    // The toast was cleared just before, so an empty one proves that this call did not announce a
    // new default.
    EXPECT_FALSE(f.app->toast);

    // Through the dialog's toggle, with the edited look and no other change.
    f.app->open_comment_props(0, 2);  // the oval
    f.settle();
    f.set("Opacity", 5);
    f.click(Role::CheckBox, "Make Properties Default");
    f.click(Role::Button, "OK");
    const auto ov = style_of(Tool::Circle);
    // The slider's 5 percent is 0.05, which the tool style raises to its minimum of 0.1.
    EXPECT_DOUBLE_EQ(ov.opacity, 0.1);
    EXPECT_DOUBLE_EQ(ov.width, 3);
    // The one edit is the oval's own change of opacity. The default toggle goes to the preferences
    // and adds no edit.
    EXPECT_EQ(f.edits.size(), 1u);
    EXPECT_EQ(f.app->toast, "New oval comments will look like this one");
}

}  // namespace

namespace {

TEST(CommentPropsDialog, ArrowEndingChosenInTheComboReachesTheFileAndTheArrowTool) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    PropsFixture f(true);
    f.open("line.pdf", corpus("pdfjs/annotation-line.pdf"));
    f.app->open_comment_props(0, 0);
    ASSERT_TRUE(f.app->comment_props_draft);
    ASSERT_EQ(f.app->comment_props_draft->initial.line_endings,
              (std::vector<LineEnding>{LineEnding::None, LineEnding::None}));
    f.settle();
    EXPECT_EQ(f.combos(), (std::vector<std::string>{"None", "None"}));
    // The second combo: open it, then take "Closed arrow" from its list.
    std::vector<qt::Vec2> combos;
    // The positions are collected while the lists are closed, and the check for exactly two makes
    // sure that combos[1] is the line's second ending.
    for (const auto& n : f.h->tree().nodes())
        if (n.role == Role::ComboBox) combos.push_back(n.bounds.center());
    ASSERT_EQ(combos.size(), 2u);
    f.h->move_to(combos[1]);
    f.step();
    f.h->click(combos[1]);
    f.run(3);
    // Taken as assistive technology takes it: the list hangs below the dialog's frame.
    f.h->act(f.h->get(Role::Button, "Closed arrow").id, qt::AccessAction::Click);
    f.run(3);
    EXPECT_EQ(f.combos(), (std::vector<std::string>{"None", "Closed arrow"}));
    f.click(Role::CheckBox, "Make Properties Default");
    f.click(Role::Button, "OK");
    EXPECT_FALSE(f.app->dialog);

    const nlohmann::json line = qpdf_object(saved(f), "obj:18 0 R");
    ASSERT_TRUE(line.is_object());
    // The first ending must stay as it was; only the second one was chosen in the combo.
    EXPECT_EQ(line["/LE"], (nlohmann::json::array({"/None", "/ClosedArrow"})));
    // The edited endings make it the arrow tool's look, not the line tool's.
    EXPECT_EQ(f.app->toast, "New arrow comments will look like this one");
}

}  // namespace

}  // namespace comment_props_test
