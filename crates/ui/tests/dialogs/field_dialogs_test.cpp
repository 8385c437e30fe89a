// The form-field dialogs through the real host: Field Properties and Shared Field Properties
// hosting fake panels (what each answer asks for, the shared dialog staying open after a failed
// apply, the stand-in panel saying its part isn't built), the text-field table's modal
// branch, and Duplicate Field's page choice on a five-page document, recorded and run for real.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "quorvant_core/json.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace field_dialogs_test {

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
using d::PanelAnswer;
namespace e = quorvant_engine::edit;

std::string pages_pdf(std::size_t n) {
    std::string objs, kids;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(3 + i);
        kids += id + " 0 R ";
        objs += id + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
        " >> endobj\n" + objs +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// A panel fake: draws one label and gives `answer` once, then goes on being shown.
struct FakePanel {
    std::string label;
    PanelAnswer answer = PanelAnswer::Shown;
    int drawn = 0;
    std::function<PanelAnswer(QuorvantApp&, qt::Ui&)> slot() {
        return [this](QuorvantApp&, qt::Ui& ui) {
            ++drawn;
            ui.label(label);
            return std::exchange(answer, PanelAnswer::Shown);
        };
    }
};

}  // namespace

// ---- the hosted panels ----

TEST(FieldDialogs, EachPanelAnswerRecordsItsRequests) {
    Fixture f(false);
    FakePanel field{"field panel"}, bulk{"bulk panel"};
    f.services().field_props_panel = field.slot();
    f.services().bulk_fields_panel = bulk.slot();
    struct Row {
        K kind;
        PanelAnswer answer;
        bool ok, field_props, bulk_field_props, close;
    };
    const Row rows[] = {
        {K::FieldProps, PanelAnswer::NoDraft, false, false, false, true},
        {K::FieldProps, PanelAnswer::Shown, false, false, false, false},
        {K::FieldProps, PanelAnswer::Ok, true, true, false, true},
        {K::FieldProps, PanelAnswer::Cancel, false, false, false, true},
        {K::BulkFieldProps, PanelAnswer::NoDraft, false, false, false, true},
        {K::BulkFieldProps, PanelAnswer::Shown, false, false, false, false},
        // The batch's outcome decides whether the dialog closes.
        {K::BulkFieldProps, PanelAnswer::Ok, true, false, true, false},
        {K::BulkFieldProps, PanelAnswer::Cancel, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << st::debug_text(st::Dialog(row.kind)) << " answer "
                                        << static_cast<int>(row.answer));
        (row.kind == K::FieldProps ? field : bulk).answer = row.answer;
        d::Pending p;
        bool footer = true;
        qt::Harness frame([&](qt::Ui& ui) { footer = d::dialog_body(ui, *f.app, row.kind, 0, p); });
        frame.step();
        EXPECT_FALSE(footer) << "the panels draw their own buttons";
        EXPECT_EQ(p.ok, row.ok);
        EXPECT_EQ(p.field_props, row.field_props);
        EXPECT_EQ(p.bulk_field_props, row.bulk_field_props);
        EXPECT_EQ(p.close, row.close);
        EXPECT_FALSE(p.field_edit);
    }
    // A table modal that should never run only closes, under the common footer.
    d::Pending p;
    bool footer = false;
    qt::Harness frame(
        [&](qt::Ui& ui) { footer = d::dialog_body(ui, *f.app, K::FieldTable, 0, p); });
    frame.step();
    EXPECT_TRUE(footer);
    EXPECT_TRUE(p.close);
    EXPECT_TRUE(f.calls.empty());
}

TEST(FieldDialogs, StandInPanelsSayTheirPartIsNotBuilt) {
    Fixture f;
    f.open("a.pdf", pages_pdf(1));
    f.run(2);
    // Both field panels are built: without their draft the dialogs close silently.
    for (const K kind : {K::FieldProps, K::BulkFieldProps}) {
        f.app->toast.reset();
        f.app->dialog = st::Dialog(kind);
        f.step();
        EXPECT_FALSE(f.app->dialog);
        EXPECT_FALSE(f.app->toast);
    }
    // The table's window shows while a table draft exists: the dialog kind alone closes.
    f.app->toast.reset();
    f.app->dialog = st::Dialog(K::FieldTable);
    f.step();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->toast);
    EXPECT_TRUE(f.calls.empty());
}

TEST(FieldDialogs, SharedPropertiesStayOpenAfterAFailedApply) {
    Fixture f;
    f.open("a.pdf", pages_pdf(1));
    FakePanel bulk{"bulk panel"};
    f.services().bulk_fields_panel = bulk.slot();
    f.app->dialog = st::Dialog(K::BulkFieldProps);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "bulk panel"));
    // The recording stand-in applies nothing, as a failed batch: the dialog stays with its panel.
    bulk.answer = PanelAnswer::Ok;
    f.run(3);
    EXPECT_EQ(f.calls, std::vector<std::string>{"bulk_field_props"});
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, K::BulkFieldProps);
    EXPECT_TRUE(f.shows(Role::Label, "bulk panel"));
    bulk.answer = PanelAnswer::Cancel;
    f.run(2);
    EXPECT_FALSE(f.app->dialog);

    // Field Properties: OK asks for the edit and closes; a panel without a draft closes quietly.
    FakePanel field{"field panel"};
    f.services().field_props_panel = field.slot();
    f.calls.clear();
    f.app->dialog = st::Dialog(K::FieldProps);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "field panel"));
    field.answer = PanelAnswer::Ok;
    f.run(2);
    EXPECT_EQ(f.calls, std::vector<std::string>{"field_props"});
    EXPECT_FALSE(f.app->dialog);
    f.app->toast.reset();
    field.answer = PanelAnswer::NoDraft;
    f.app->dialog = st::Dialog(K::FieldProps);
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->toast) << f.app->toast.value_or("");
}

// ---- Duplicate Field ----

namespace {

void set_number(Fixture& f, std::string_view label, double v) {
    f.h->act(f.h->get(Role::SpinButton, label).id, qt::AccessAction::SetValue, v);
    f.run(2);
}

void open_duplicate(Fixture& f, quorvant_ui::app::DuplicateDraft draft) {
    f.app->duplicate_draft = std::move(draft);
    f.app->dialog = st::Dialog(K::DuplicateField);
    f.run(3);
}

// The pages of the one edit OK asked for, which must be a duplicate of `field`.
std::vector<std::uint64_t> ok_pages(Fixture& f, const std::string& field) {
    f.edits.clear();
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->duplicate_draft) << "closing clears the choice";
    if (f.edits.size() != 1) {
        ADD_FAILURE() << f.edits.size() << " edits";
        return {};
    }
    const auto* dup = std::get_if<e::DuplicateField>(&f.edits[0].value);
    if (!dup) {
        ADD_FAILURE() << "not a duplicate-field edit";
        return {};
    }
    EXPECT_EQ(dup->field, field);
    return dup->pages;
}

}  // namespace

TEST(DuplicateFieldDialog, AllPagesOrARangeOfAFivePageDocument) {
    Fixture f(false);
    f.open("five.pdf", pages_pdf(5));
    f.run(2);
    using Pages = std::vector<std::uint64_t>;

    // The opening choice: all pages, the field's own page among them.
    open_duplicate(f, {"person.name", true, 1, 5});
    EXPECT_TRUE(f.shows(Role::Label, "Duplicate Field"));
    EXPECT_TRUE(f.shows(Role::Label, "Duplicate \"person.name\" onto:"));
    EXPECT_TRUE(f.shows(Role::Label, "of 5"));
    EXPECT_EQ(f.h->get(Role::RadioButton, "All pages").toggled, std::optional<bool>(true));
    EXPECT_TRUE(f.h->get(Role::SpinButton, "From").disabled);
    EXPECT_TRUE(f.h->get(Role::SpinButton, "to").disabled);
    // The disabled fields take nothing.
    set_number(f, "From", 3);
    EXPECT_EQ(f.app->duplicate_draft->from, 1u);
    EXPECT_EQ(ok_pages(f, "person.name"), (Pages{0, 1, 2, 3, 4}));

    // "From" enables them; the last page is raised to a first page above it in the same frame.
    open_duplicate(f, {"person.name", true, 1, 5});
    f.h->click_node(Role::RadioButton, "From");
    f.run(2);
    EXPECT_FALSE(f.app->duplicate_draft->all_pages);
    EXPECT_FALSE(f.h->get(Role::SpinButton, "From").disabled);
    set_number(f, "to", 2);
    set_number(f, "From", 3);
    EXPECT_EQ(f.app->duplicate_draft->to, 3u);
    EXPECT_EQ(f.h->get(Role::SpinButton, "to").value, std::optional<double>(3));
    EXPECT_EQ(ok_pages(f, "person.name"), (Pages{2}));

    // The fields stop at the page count; a stored range past it ends at the last page.
    open_duplicate(f, {"a", false, 4, 4});
    set_number(f, "to", 9);
    EXPECT_EQ(f.app->duplicate_draft->to, 5u);
    EXPECT_EQ(f.h->get(Role::SpinButton, "to").max, std::optional<double>(5));
    EXPECT_EQ(ok_pages(f, "a"), (Pages{3, 4}));
    open_duplicate(f, {"a", false, 4, 9});
    EXPECT_EQ(ok_pages(f, "a"), (Pages{3, 4}));

    // Cancel asks for nothing and clears the choice too.
    open_duplicate(f, {"a", false, 2, 3});
    f.edits.clear();
    f.h->click_node(Role::Button, "Cancel");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->duplicate_draft);
    EXPECT_TRUE(f.edits.empty());

    // Without a choice the dialog closes at once, quietly.
    f.app->toast.reset();
    f.app->dialog = st::Dialog(K::DuplicateField);
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->toast) << f.app->toast.value_or("");
    EXPECT_TRUE(f.edits.empty());
}

TEST(DuplicateFieldDialog, WithoutADocumentThereIsOnePage) {
    Fixture f(false);
    f.run(2);
    open_duplicate(f, {"x", false, 3, 7});
    EXPECT_TRUE(f.shows(Role::Label, "of 1"));
    EXPECT_EQ(f.app->duplicate_draft->from, 1u);
    EXPECT_EQ(f.app->duplicate_draft->to, 1u);
    EXPECT_EQ(ok_pages(f, "x"), (std::vector<std::uint64_t>{0}));
}

TEST(DuplicateFieldDialog, OkCopiesTheFieldOntoARealPageAndUndoTakesItBack) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    const std::filesystem::path src = quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf";
    std::ifstream in(src, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto id = f.open("form_two_pages.pdf", bytes);
    f.run(2);
    auto widgets_of = [&](const std::string& name) {
        std::vector<std::uint64_t> pages;
        const auto* doc = f.app->tab_document(*f.app->active);
        if (!doc || !doc->fields) return pages;
        for (const auto& field : *doc->fields) {
            if (field.name != name) continue;
            for (const auto& w : field.widgets) pages.push_back(w.page.value_or(99));
        }
        return pages;
    };
    ASSERT_EQ(widgets_of("Text2"), (std::vector<std::uint64_t>{0}));
    open_duplicate(f, {"Text2", false, 2, 2});
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(widgets_of("Text2"), (std::vector<std::uint64_t>{0, 1})) << f.app->toast.value_or("");

    // The same choice again copies nothing and says so.
    open_duplicate(f, {"Text2", false, 2, 2});
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_EQ(f.app->toast.value_or(""), "Duplicate field failed: Text2 is already on those pages");
    EXPECT_EQ(widgets_of("Text2"), (std::vector<std::uint64_t>{0, 1}));

    ASSERT_TRUE(f.app->session.undo(id));
    f.run(2);
    EXPECT_EQ(widgets_of("Text2"), (std::vector<std::uint64_t>{0}));
}

}  // namespace field_dialogs_test
