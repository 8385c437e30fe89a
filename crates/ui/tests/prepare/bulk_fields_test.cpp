// The shared properties of several fields: the draft's common values, kind mixes and refusals
// on a built form, the edits of checked rows, and the dialog through the real host on a copy
// of a real form, saved and read back with qpdf.
#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/tools/bulk_fields.hpp"
#include "quorvant_ui/app/field_props.hpp"

#include "quorvant_core/json.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace bulk_fields_test {

namespace {

using namespace dialogs_test;
namespace bf = quorvant_ui::tools::bulk_fields;
namespace dr = quorvant_ui::tools::prepare::draft;
namespace lk = quorvant_forms::author::look;
namespace ed = quorvant_engine::edit;
using K = st::DialogKind;

// One page of fields: texts with assorted default appearances and flags, two check boxes (one
// with a Cross glyph), two combo boxes, a list box, a field of two widgets one of them locked,
// and a text field without any widget.
std::string form_pdf() {
    // One row per single-widget field: its name goes into /T and the body is pasted into the same
    // object as the widget keys, so each entry is a field and its widget in one.
    struct F {
        const char* name;
        const char* body;
    };
    // The bodies differ just where the tests look. 8388608 is 0x800000, the DoNotScroll bit, so ta
    // scrolls and tb does not. 131072 marks co1 and co2 as combo boxes, while li1 without it stays
    // a list box. The last four rows give default appearances with a negative size, a size that is
    // no number, two Tf operators and none at all.
    const F widgets[] = {
        {"ta", "/FT /Tx /DA (/Helv 0 Tf 0 g) /TU (Tip)"},
        {"tb", "/FT /Tx /DA (/Helv 12 Tf 0 g) /TU (Tip) /Ff 8388608"},
        {"tc", "/FT /Tx /DA (/F1 9 Tf 0 g)"},
        {"td", "/FT /Tx /DA (/F1 9 Tf 0 g)"},
        {"cb1", "/FT /Btn /MK << /CA (8) >>"},
        {"cb2", "/FT /Btn"},
        {"co1", "/FT /Ch /Ff 131072"},
        {"co2", "/FT /Ch /Ff 131072"},
        {"li1", "/FT /Ch"},
        {"tneg", "/FT /Tx /DA (/Helv -3 Tf 0 g)"},
        {"tnan", "/FT /Tx /DA (/Helv x Tf 0 g)"},
        {"t2tf", "/FT /Tx /DA (/Helv 8 Tf /Helv 10 Tf 0 g)"},
        {"tnotf", "/FT /Tx /DA (0 g)"},
    };
    std::string objs, fields, annots;
    // Objects 1 to 3 are the catalog, the page tree and the page written at the end, so fields
    // start at 4. The 13 rows take 4 to 16, lk takes 17, its widgets 18 and 19, and nw 20.
    int id = 4;
    for (const F& f : widgets) {
        const std::string n = std::to_string(id++);
        fields += n + " 0 R ";
        annots += n + " 0 R ";
        // id has already moved on here, so object 4 gets the y range 100 to 115 and object 5 gets
        // 120 to 135. Steps of 20 with a height of 15 keep the widgets from overlapping.
        objs += n + " 0 obj << /T (" + f.name + ") " + f.body +
                " /Type /Annot /Subtype /Widget /Rect [10 " + std::to_string(20 * id) + " 110 " +
                std::to_string(20 * id + 15) + "] /P 3 0 R >> endobj\n";
    }
    const std::string parent = std::to_string(id), k1 = std::to_string(id + 1), k2 = std::to_string(id + 2),
                      bare = std::to_string(id + 3);
    // The parent goes into /Fields and its two kids into the page's /Annots, never the other way
    // round. The bare field joins /Fields alone, which is what leaves it without a widget.
    fields += parent + " 0 R " + bare + " 0 R";
    annots += k1 + " 0 R " + k2 + " 0 R";
    objs += parent + " 0 obj << /FT /Tx /T (lk) /Kids [" + k1 + " 0 R " + k2 + " 0 R] >> endobj\n";
    // /F 128 is the Locked annotation flag. The second kid has no /F, so lk is locked on one of
    // its two widgets.
    objs += k1 + " 0 obj << /Parent " + parent +
            " 0 R /Type /Annot /Subtype /Widget /F 128 /Rect [200 10 300 25] /P 3 0 R >> endobj\n";
    objs += k2 + " 0 obj << /Parent " + parent +
            " 0 R /Type /Annot /Subtype /Widget /Rect [200 40 300 55] /P 3 0 R >> endobj\n";
    objs += bare + " 0 obj << /FT /Tx /T (nw) >> endobj\n";
    // The text in double braces is left for build_pdf to fill in, so the objects above can change
    // length without any offset being edited by hand.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
        "] /DA (/Helv 0 Tf 0 g) >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots +
        "] >> endobj\n" + objs + "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Binary mode keeps the PDF bytes as they are on disk. A file that can't be opened yields an empty
// string rather than an error, so a test calls QV_REQUIRE_CORPUS before it loads anything.
std::string corpus_bytes(const char* rel) {
    std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture with the two bulk services plugged in: one applies the draft when the dialog is
// confirmed, the other draws the dialog's content. Both are set in the constructor, so they are in
// place before a test opens a document.
struct Bulk : Fixture {
    Bulk() {
        services().bulk_field_props = [](QuorvantApp& a) { dr::bulk_confirm(a); };
        services().bulk_fields_panel = [](QuorvantApp& a, qt::Ui& ui) { return dr::bulk_panel(a, ui); };
    }
    // Both the active tab and its document are dereferenced unchecked, so call this only after
    // open().
    const quorvant_engine::document::Document& doc() { return *app->tab_document(*app->active); }
    void prepare() {
        app->left_panel = st::LeftPanel::of_tool("form");
        app->left_panel_open = true;
        run(3);
    }
};

// Collects the row labels in display order, so one comparison covers both which flags are offered
// and their sequence. The result holds views, not copies; compare it while the draft is still
// alive.
std::vector<std::string_view> labels(const bf::Draft& d) {
    std::vector<std::string_view> out;
    for (const auto& r : d.flag_rows) out.push_back(r.label);
    return out;
}

}  // namespace

// Drafts are built straight from the parsed document, with no dialog involved. The pattern
// throughout is that a shared value comes from the first named field, and mixed tells whether the
// others disagree with it.
TEST(SharedFieldDraft, KindMixesCommonValuesAndRefusals) {
    Bulk f;
    f.open("form.pdf", form_pdf());
    f.run(2);
    const auto& doc = f.doc();
    const auto make = [&](std::vector<std::string> names) { return bf::Draft::make(doc, std::move(names)); };

    const std::string not_found = "The selected fields could not be found. Select them again.";
    const std::string no_widget =
        "A selected field has no widget on any page, so the fields can't be edited together.";
    struct Refusal {
        std::vector<std::string> names;
        std::string message;
    };
    // A single name is refused just like an empty list, since there is nothing to share. With zz
    // and nw together the unknown name decides the message, not the missing widget; the widget
    // message needs all names to resolve.
    const Refusal refusals[] = {
        {{"ta"}, not_found}, {{}, not_found}, {{"ta", "zz"}, not_found}, {{"zz", "nw"}, not_found},
        {{"ta", "nw"}, no_widget},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(testing::PrintToString(r.names));
        auto d = make(r.names);
        // This has to stop the test on success, because error() may be read only when there is no
        // draft.
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error(), r.message);
    }

    // Two text fields: everything of the text kind, the size 0 against 12 mixed, the same
    // Helvetica font not, and the inverted "Scroll long text" Yes for the first, mixed.
    auto texts = make({"ta", "tb"});
    ASSERT_TRUE(texts) << texts.error();
    EXPECT_TRUE(texts->all_text && texts->has_text);
    EXPECT_FALSE(texts->all_choice || texts->all_toggle);
    EXPECT_TRUE(bf::has_options(*texts));
    // The first field's size is shown even when mixed: ta has 0 and tb has 12, so the value is 0.
    EXPECT_EQ(texts->font_size.value, 0);
    EXPECT_TRUE(texts->font_size.mixed);
    EXPECT_EQ(texts->font_label, "Helvetica");
    EXPECT_FALSE(texts->font.mixed);
    EXPECT_EQ(texts->tooltip.value, "Tip");
    EXPECT_FALSE(texts->tooltip.mixed);
    // The order matters beyond this check, as later lines pick rows by index: 0 is the scrolling
    // row and 2 is Password.
    EXPECT_EQ(labels(*texts), (std::vector<std::string_view>{"Scroll long text", "Check spelling", "Password",
                                                             "Comb of characters",
                                                             "Field is used for file selection"}));
    // The stored bit says "do not scroll" but the label says "scroll", so a clear bit in ta reads
    // as true. The set bit in tb reads as false, hence mixed.
    EXPECT_TRUE(texts->flag_rows[0].change.value);
    EXPECT_TRUE(texts->flag_rows[0].change.mixed);
    EXPECT_TRUE(texts->flag_rows[0].inverted);
    EXPECT_FALSE(texts->flag_rows[2].change.mixed);
    EXPECT_EQ(texts->tab, 0);
    // The draft remembers which document it was made from; edits() compares this id before it
    // produces anything.
    EXPECT_EQ(texts->doc, doc.id);

    struct Mix {
        std::vector<std::string> names;
        bool all_text, all_choice, all_toggle, has_text;
        std::vector<std::string_view> flags;
    };
    // With ta and cb1 has_text is false although ta is a text field, so one text field is not
    // enough. Adding the list box li1 to a combo box drops the custom text row, which is offered
    // here for combo boxes alone.
    const Mix mixes[] = {
        {{"ta", "cb1"}, false, false, false, false, {}},
        {{"co1", "co2"}, false, true, false, true, {"Sort items", "Commit selected value immediately",
                                                    "Allow user to enter custom text"}},
        {{"co1", "li1"}, false, true, false, true, {"Sort items", "Commit selected value immediately"}},
        {{"cb1", "cb2"}, false, false, true, false, {}},
    };
    for (const Mix& m : mixes) {
        SCOPED_TRACE(testing::PrintToString(m.names));
        auto d = make(m.names);
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(d->all_text, m.all_text);
        EXPECT_EQ(d->all_choice, m.all_choice);
        EXPECT_EQ(d->all_toggle, m.all_toggle);
        EXPECT_EQ(d->has_text, m.has_text);
        EXPECT_EQ(labels(*d), m.flags);
        EXPECT_EQ(bf::has_options(*d), m.all_text || m.all_choice || m.all_toggle);
    }
    // No check of the result is needed here, as the loop above has just asserted that this same
    // pair makes a draft. The style comes from cb1's /CA (8); cb2 names none, so the two differ.
    auto toggles = make({"cb1", "cb2"});
    EXPECT_EQ(toggles->button_style.value, lk::CheckStyle{lk::CheckStyle::Cross});
    EXPECT_TRUE(toggles->button_style.mixed);

    struct Font {
        std::vector<std::string> names;
        double size;
        std::string label;
    };
    // With two Tf operators the last one wins, so t2tf gives 10 and not 8. A negative size, an
    // unreadable one and a missing Tf all fall back to 0 and still carry the Helvetica label.
    const Font fonts[] = {
        {{"tc", "td"}, 9, "Custom font"}, {{"ta", "tc"}, 0, "Mixed"},   {{"t2tf", "ta"}, 10, "Helvetica"},
        {{"tneg", "ta"}, 0, "Helvetica"},  {{"tnan", "ta"}, 0, "Helvetica"}, {{"tnotf", "ta"}, 0, "Helvetica"},
    };
    for (const Font& r : fonts) {
        SCOPED_TRACE(testing::PrintToString(r.names));
        auto d = make(r.names);
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(d->font_size.value, r.size);
        EXPECT_EQ(d->font_label, r.label);
        EXPECT_EQ(d->font.mixed, r.label == "Mixed");
    }
    // A field with one locked widget counts as locked.
    auto locked_first = make({"lk", "ta"});
    ASSERT_TRUE(locked_first) << locked_first.error();
    EXPECT_TRUE(locked_first->locked.value);
    EXPECT_TRUE(locked_first->locked.mixed);
    // The counterpart: where no widget is locked the shared value is false.
    EXPECT_FALSE(make({"ta", "tb"})->locked.value);
}

TEST(SharedFieldDraft, EditsOfTheCheckedRows) {
    Bulk f;
    f.open("form.pdf", form_pdf());
    f.run(2);
    const auto& doc = f.doc();
    // std::get throws if an edit is of another kind, so a wrong kind fails the test instead of
    // being read as properties. The result is a copy and may outlive the edit list.
    const auto props_of = [](const ed::Edit& e) { return std::get<ed::ChangeFieldProperties>(e.value); };

    bf::Draft d = *bf::Draft::make(doc, {"ta", "tb"});
    // Nothing checked, or a checked tooltip every field already has: no edits.
    EXPECT_TRUE(d.edits(doc)->empty());
    // on is the row's check mark. Both fields already have the tooltip "Tip", so the checked row
    // still yields nothing.
    d.tooltip.on = true;
    EXPECT_TRUE(d.edits(doc)->empty());
    // A checked border colour applies to every field, even as it already is.
    d.border_color.on = true;
    auto both = d.edits(doc);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ(props_of((*both)[0]).field, "ta");
    // These fields have no border colour, so the value the draft started with is "none", and
    // applying it is sent as a removal.
    EXPECT_EQ(props_of((*both)[0]).props.look_patch->border_colour, lk::ColourChange::remove());
    // The tooltip row is still checked, yet the edit carries no tooltip: unchanged values are left
    // out property by property, not just field by field.
    EXPECT_FALSE(props_of((*both)[0]).props.tooltip);
    d.border_color.on = false;
    // "Scroll long text" set to No: only the field whose DoNotScroll bit is clear changes.
    d.flag_rows[0].change.on = true;
    d.flag_rows[0].change.value = false;
    auto scroll = d.edits(doc);
    ASSERT_EQ(scroll->size(), 1u);
    EXPECT_EQ(props_of((*scroll)[0]).field, "ta");
    // Choosing No on the inverted row sets the bit, so the change reads true. tb already has the
    // bit and gets no edit.
    EXPECT_EQ(props_of((*scroll)[0]).props.flag_changes,
              (std::vector<std::pair<std::uint32_t, bool>>{{0x800000, true}}));
    d.flag_rows[0].change.on = false;
    // The font size always applies; a limit of 0 on fields without one changes nothing.
    d.font_size.on = true;
    d.font_size.value = 11;
    // The value is left as the draft made it, so this row stands for "no limit" on fields that
    // have none.
    d.max_len.on = true;
    auto sized = d.edits(doc);
    ASSERT_EQ(sized->size(), 2u);
    EXPECT_EQ(props_of((*sized)[1]).props.font_size, 11);
    EXPECT_FALSE(props_of((*sized)[1]).props.max_len);
    d.max_len.value = 5;
    // The outer optional says whether the limit changes at all, the inner one what it becomes; an
    // empty inner value would mean removing the limit.
    EXPECT_EQ(props_of((*d.edits(doc))[0]).props.max_len, std::optional<std::optional<std::uint64_t>>(5));

    // Locked set to Yes leaves the locked field without a locked change.
    bf::Draft l = *bf::Draft::make(doc, {"lk", "ta"});
    l.locked.on = true;
    l.locked.value = true;
    auto locks = l.edits(doc);
    ASSERT_EQ(locks->size(), 1u);
    EXPECT_EQ(props_of((*locks)[0]).field, "ta");
    EXPECT_EQ(props_of((*locks)[0]).props.locked, true);

    // Another document, or a field gone: a message and no edits at all.
    bf::Draft other = d;
    // other is a copy of a draft with rows still checked, so the empty result comes from the id
    // alone.
    other.doc.value += 1;
    EXPECT_EQ(other.edits(doc).error(), "The document changed while you were editing field properties.");
    bf::Draft gone = d;
    // The name is added after make(), which would have refused it. This stands for a field deleted
    // while the dialog was open; ta and tb exist, but their edits are not returned either.
    gone.names.push_back("zz");
    EXPECT_EQ(gone.edits(doc).error(), "The field zz no longer exists.");
}

// The rest of the path: selection, dialog, OK, undo step and saved file. OK is clicked twice,
// first with values that are refused and then with valid ones, in the same open dialog.
TEST(SharedFieldDialog, ThreeFieldsOfARealFormInOneStepAndACombRefused) {
    QV_REQUIRE_CORPUS();
    Bulk f;
    const auto id = f.open("fields_order.pdf", corpus_bytes("pdfjs/fields_order.pdf"));
    f.prepare();
    auto& view = f.app->docs[*f.app->active].prepare;
    view.current = quorvant_ui::canvas::WidgetRef{"Text1", 0};
    // The current widget is not part of the selection list, so the dialog counts 1 + 2 = 3 fields.
    view.selection = {{"Text2", 0}, {"Text3", 0}};
    dr::open_field_props(*f.app, "Text2", 0);
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, K::BulkFieldProps);
    // The modal settles on its size over the first frames.
    f.run(4);
    EXPECT_TRUE(f.shows(Role::Label, "Shared Field Properties"));
    EXPECT_TRUE(f.shows(Role::Label, "3 fields selected"));
    EXPECT_TRUE(f.shows(Role::Button, "Options"));
    const std::size_t undo_before = f.doc().editor->undo.size();

    // The comb without a limit is refused when applied: the dialog stays with the message.
    bf::Draft& d = *dr::bulk_draft(*f.app);
    for (auto& row : d.flag_rows)
        if (row.label == "Comb of characters") row.change = {true, false, true};
    d.max_len.on = true;
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    ASSERT_TRUE(f.app->dialog);
    ASSERT_TRUE(dr::bulk_draft(*f.app));
    ASSERT_TRUE(dr::bulk_draft(*f.app)->error);
    EXPECT_TRUE(f.shows(Role::Label, *dr::bulk_draft(*f.app)->error));
    EXPECT_EQ(f.doc().editor->undo.size(), undo_before);

    // Required and a red border instead: one step for the three fields.
    for (auto& row : d.flag_rows) row.change.on = false;
    d.max_len.on = false;
    d.required = {true, false, true};
    d.border_color = {quorvant_forms::Rgb{1, 0, 0}, false, true};
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(dr::bulk_draft(*f.app));
    // Three fields change but the undo list grows by one, so a single undo takes back the whole
    // dialog.
    EXPECT_EQ(f.doc().editor->undo.size(), undo_before + 1);

    quorvant_testkit::TempDir dir;
    const auto bytes = f.app->session.save_bytes(id);
    ASSERT_TRUE(bytes);
    const std::string file = dir.file("saved.pdf");
    quorvant_testkit::write_file(file, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", file});
    // An exit code of -1 means the tool could not be started. The dialog checks above have already
    // run by then; only the look into the saved file is skipped.
    if (check.exit_code == -1) GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto json = nlohmann::json::parse(quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", "--json-key=qpdf", file}).out);
    std::map<std::string, std::string> refs;
    for (const auto& fld : json["acroform"]["fields"]) refs[fld["fullname"]] = fld["object"];
    // qpdf's JSON keeps the objects in the second element of this array, keyed by "obj:" and the
    // reference, such as "obj:12 0 R".
    const auto& objects = json["qpdf"][1];
    for (const std::string name : {"Text1", "Text2", "Text3", "Text4"}) {
        SCOPED_TRACE(name);
        const auto& obj = objects["obj:" + refs[name]]["value"];
        // Text4 was not selected and serves as the control: its Required bit, value 2 in /Ff, must
        // stay clear.
        const bool chosen = name != "Text4";
        EXPECT_EQ((obj.value("/Ff", 0) & 2) != 0, chosen);
        if (chosen) {
            EXPECT_EQ(obj["/MK"]["/BC"], nlohmann::json::parse("[1, 0, 0]"));
        }
    }
}

}  // namespace bulk_fields_test
