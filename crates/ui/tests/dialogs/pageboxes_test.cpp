// The Set Page Boxes dialog through the real host: margins read from the page shown in each
// unit, boxes past the MediaBox and the MediaBox itself, the edit OK makes for each choice (and,
// through the real engine, what it does to the pages), the page choices, an edit the engine
// refuses, and no dialog without a document.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_ui/dialogs/pageboxes.hpp"

#include <string>
#include <vector>

namespace pageboxes_dialog_test {
namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace pb = quorvant_ui::dialogs::pageboxes;
namespace e = quorvant_engine::edit;
using quorvant_organize::BoxChange;
using quorvant_ui::persist::units::Unit;

// Pages with `extra` entries each, MediaBox [0 0 612 792] unless they give one; `parent` entries on the page tree.
std::string pdf(const std::vector<std::string>& extra, std::string_view parent = "") {
    std::string kids;
    for (std::size_t i = 0; i < extra.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                       std::to_string(extra.size()) + " " + std::string(parent) + " >> endobj\n";
    for (std::size_t i = 0; i < extra.size(); ++i) {
        const bool sized = extra[i].find("/MediaBox") != std::string::npos;
        text += std::to_string(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R " +
                (sized ? "" : "/MediaBox [0 0 612 792] ") + extra[i] + " >> endobj\n";
    }
    text += "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(text);
}

struct Dialog {
    Fixture f;
    explicit Dialog(const std::string& bytes, bool real_edits = false) : f(real_edits) {
        f.app->services().handle_command =
            quorvant_ui::app::FrameServices::defaults().handle_command;
        f.open("doc.pdf", bytes);
        f.run(2);
    }
    void open() {
        ASSERT_TRUE(f.app->execute("page.boxes"));
        ASSERT_TRUE(f.app->dialog && f.app->dialog->kind == K::PageBoxes);
        f.run(3);
    }
    void click(Role role, std::string_view label) { f.click(role, label); }
    void choose(std::string_view combo, std::string_view entry) { f.choose(combo, entry); }
    void set(std::string_view field, double value) {
        f.h->act(f.h->get(Role::SpinButton, field).id, qt::AccessAction::SetValue, value);
        f.run(2);
    }
    std::string shown(std::string_view field) const {
        return f.h->get(Role::SpinButton, field).value_text;
    }
    // Top, bottom, left, right as the fields show them.
    std::vector<std::string> fields() const {
        return {shown("Top"), shown("Bottom"), shown("Left"), shown("Right")};
    }
    const quorvant_engine::document::Document& doc() const { return *f.app->tab_document(0); }
    std::string undo_label() const {
        const auto& editor = doc().editor;
        return editor && !editor->undo.empty() ? editor->undo.back().label.text : std::string();
    }
    std::vector<quorvant_organize::boxes::PageBoxes> boxes() const {
        return quorvant_engine::queries::page_boxes(f.app->session.services(), doc());
    }
};

using Strings = std::vector<std::string>;

TEST(PageBoxesDialog, MarginsLoadFromThePageInTheChosenUnit) {
    Dialog d(pdf({"/CropBox [36 36 576 756]"}));
    d.f.app->units = Unit::Points;
    d.open();
    EXPECT_EQ(d.fields(), Strings(4, "36 pt"));
    d.choose("Units", "in");
    EXPECT_EQ(d.fields(), Strings(4, "0.5 in"));
    d.choose("Units", "mm");
    EXPECT_EQ(d.fields(), Strings(4, "12.7 mm"));
    d.choose("Units", "cm");
    EXPECT_EQ(d.fields(), Strings(4, "1.27 cm"));
    EXPECT_EQ(d.f.app->boxes_draft.margins, (std::array<double, 4>{36, 36, 36, 36}));
    // Cancel keeps the unit; the preference is read again only once the margins must be.
    d.click(Role::Button, "Cancel");
    d.f.app->units = Unit::Inches;
    d.open();
    EXPECT_EQ(d.shown("Top"), "1.27 cm");
    EXPECT_TRUE(d.f.shows(Role::Image, "Page 1"));
}

TEST(PageBoxesDialog, BoxesPastTheMediaBoxAndTheMediaBoxItself) {
    Dialog d(pdf({"/CropBox [-10 20.004 700 780.005] /TrimBox [50 60 500 700]"}));
    d.f.app->units = Unit::Points;
    d.open();
    // Left and right lie outside: 0; bottom 20.004 → 20; top 792 − 780.005 = 11.995 → 12.
    EXPECT_EQ(d.fields(), (Strings{"12 pt", "20 pt", "0 pt", "0 pt"}));
    d.choose("Box", "TrimBox");
    EXPECT_EQ(d.fields(), (Strings{"92 pt", "60 pt", "50 pt", "112 pt"}));
    d.choose("Box", "MediaBox");
    EXPECT_EQ(d.fields(), Strings(4, "0 pt"));
    // Typed margins stay until the box or the page changes.
    d.set("Left", 7.5);
    d.f.run(2);
    EXPECT_EQ(d.shown("Left"), "7.5 pt");
    d.set("Right", -3);
    EXPECT_EQ(d.f.app->boxes_draft.margins[2], 0);
}

// The edit OK makes, for each box and margin choice.
TEST(PageBoxesDialog, OkMakesTheEditOfTheChoices) {
    struct Row {
        const char* name;
        std::string_view box;
        double left;  // the only margin typed; 0 keeps all four at zero
        BoxChange change;
        std::uint8_t which;
        const char* label;
    };
    const Row rows[] = {
        {"crop inset", "CropBox", 36, BoxChange::margins(36, 0, 0, 0), 1, "Crop pages"},
        {"crop zeros", "CropBox", 0, BoxChange::clear(), 1, "Crop pages"},
        {"trim zeros", "TrimBox", 0, BoxChange::clear(), 3, "Set page boxes"},
        {"media zeros", "MediaBox", 0, BoxChange::margins(0, 0, 0, 0), 0, "Set page boxes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dialog d(pdf({"", "", ""}));
        d.f.app->units = Unit::Points;
        d.open();
        d.choose("Box", row.box);
        if (row.left != 0) d.set("Left", row.left);
        d.click(Role::Button, "OK");
        ASSERT_EQ(d.f.edits.size(), 1u);
        const auto& edit = std::get<e::SetPageBoxes>(d.f.edits[0].value);
        EXPECT_EQ(edit.spec, row.change);
        EXPECT_EQ(edit.which, row.which);
        EXPECT_EQ(edit.pages, (e::Pages{0, 1, 2}));
        EXPECT_EQ(d.f.edits[0].label().text, row.label);
        EXPECT_FALSE(d.f.app->dialog);
        EXPECT_FALSE(d.f.app->boxes_draft.loaded_box);
    }
}

TEST(PageBoxesDialog, ZeroMarginsRemoveATrimBoxAndPinAnInheritedCropBox) {
    {
        Dialog d(pdf({"/TrimBox [10 10 600 780]", "/TrimBox [20 20 590 770]"}), true);
        d.open();
        d.choose("Box", "TrimBox");
        d.click(Role::Button, "Set to zero");
        d.click(Role::Button, "OK");
        const auto boxes = d.boxes();
        ASSERT_EQ(boxes.size(), 2u);
        for (const auto& b : boxes) EXPECT_EQ(b.trim, b.crop);  // the default of a missing TrimBox
        EXPECT_EQ(d.undo_label(), "Set page boxes");
    }
    Dialog d(pdf({"", ""}, "/CropBox [30 30 582 762]"), true);
    d.f.app->units = Unit::Points;
    d.open();
    EXPECT_EQ(d.fields(), Strings(4, "30 pt"));
    d.click(Role::Button, "Set to zero");
    d.click(Role::Button, "OK");
    for (const auto& b : d.boxes()) EXPECT_EQ(b.crop, b.media);
}

TEST(PageBoxesDialog, PageChoicesAndTheirPages) {
    // The page lists on their own, from a draft kept from a longer document among them.
    struct Row {
        pb::BoxPages pages;
        std::uint64_t current, count;
        std::vector<std::uint64_t> want;
    };
    const Row rows[] = {
        {pb::BoxPages::all(), 0, 3, {0, 1, 2}},
        {pb::BoxPages::all(), 0, 0, {}},
        {pb::BoxPages::current(), 7, 3, {2}},
        {pb::BoxPages::current(), 0, 0, {0}},
        {pb::BoxPages::range(2, 9), 0, 3, {1, 2}},
        {pb::BoxPages::range(0, 1), 0, 3, {0}},
        {pb::BoxPages::range(4, 9), 0, 3, {}},
    };
    for (const Row& row : rows) {
        pb::BoxesDraft draft;
        draft.pages = row.pages;
        EXPECT_EQ(pb::pages(draft, row.current, row.count), row.want);
    }

    Dialog d(pdf({"", "", "", "", "", ""}));
    d.f.app->docs[0].go_to_page(3);
    d.f.run(2);
    d.open();
    EXPECT_TRUE(d.f.shows(Role::RadioButton, "Current page (4)"));
    // The numbers show 1 and the page count until the range is chosen.
    EXPECT_EQ(d.f.h->get(Role::SpinButton, "From").value, 1);
    EXPECT_EQ(d.f.h->get(Role::SpinButton, "to").value, 6);
    d.set("From", 5);
    d.set("to", 2);
    EXPECT_EQ(d.f.app->boxes_draft.pages, pb::BoxPages::range(2, 5));
    d.click(Role::RadioButton, "Current page (4)");
    d.set("Left", 0.5);
    d.click(Role::Button, "OK");
    ASSERT_EQ(d.f.edits.size(), 1u);
    EXPECT_EQ(std::get<e::SetPageBoxes>(d.f.edits[0].value).pages, (e::Pages{3}));
    EXPECT_EQ(d.f.edits[0].label().text, "Crop page");
    // The choice stays for the next opening.
    d.open();
    EXPECT_TRUE(d.f.h->get(Role::RadioButton, "Current page (4)").toggled.value_or(false));
}

// Through the real engine: an inset CropBox on a range of pages, one "Crop pages" step that
// undoes to the boxes the pages had.
TEST(PageBoxesDialog, ACropOfARangeIsOneStepThatUndoes) {
    Dialog d(pdf({"", "/CropBox [5 5 600 780]", "", "", "", ""}), true);
    const auto before = d.boxes();
    d.f.app->units = Unit::Points;
    d.open();
    d.set("From", 2);
    d.set("to", 5);
    for (const char* field : {"Top", "Bottom", "Left", "Right"}) d.set(field, 36);
    d.click(Role::Button, "OK");
    EXPECT_EQ(d.undo_label(), "Crop pages");
    const auto after = d.boxes();
    ASSERT_EQ(after.size(), 6u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        const bool changed = i >= 1 && i <= 4;
        EXPECT_EQ(after[i].crop, changed ? (quorvant_organize::boxes::Rect{36, 36, 576, 756}) : before[i].crop);
    }
    ASSERT_TRUE(d.f.app->execute("edit.undo"));
    d.f.run(2);
    EXPECT_EQ(d.boxes(), before);
    // The next opening reads the margins from the page again: page 1 has none.
    d.open();
    EXPECT_EQ(d.fields(), Strings(4, "0 pt"));
}

TEST(PageBoxesDialog, AnEditLeavingLessThanAPointNamesThePage) {
    Dialog d(pdf({"", "/MediaBox [0 0 300 792]", ""}), true);
    d.f.app->units = Unit::Points;
    d.open();
    d.click(Role::RadioButton, "From");
    d.set("From", 2);
    d.set("Left", 150);
    d.set("Right", 150);
    d.click(Role::Button, "OK");
    EXPECT_EQ(d.f.app->toast.value_or(""), "Crop pages failed: page 2 would be smaller than a point");
    EXPECT_FALSE(d.doc().modified);
}

TEST(PageBoxesDialog, NoDialogWithoutADocument) {
    Fixture f;
    f.app->services().handle_command = quorvant_ui::app::FrameServices::defaults().handle_command;
    f.run(2);
    (void)f.app->execute("page.boxes");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    // Opened some other way, it closes at once.
    f.app->dialog = st::Dialog(K::PageBoxes);
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.shows(Role::Button, "OK"));
}

}  // namespace
}  // namespace pageboxes_dialog_test
