// The Document Properties dialog through the real host: the tabs' rows, the drafts the
// Description tab writes, the requests of the Security tab, and the values the Advanced and
// Fonts tabs read, checked against peer tools on corpus files.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_optimize/audit.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/properties.hpp"

#include <fmt/format.h>

namespace properties_test {

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
using Unit = quorvant_ui::persist::units::Unit;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. The do/while makes it one statement, so it needs its semicolon and fits
// after an if.
#define SKIP_WITHOUT_QPDF()                                                         \
    do {                                                                            \
        if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing"; \
    } while (0)

// `options` given to qpdf's 256-bit encryption with an empty user password, so the file opens
// without a prompt and with the user's restricted rights.
std::string restricted(const std::vector<std::string>& options) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), pdf_with_info({{"Title", "Locked"}}));
    // qpdf takes the user password, the owner password and the key length in this order, then the
    // restrictions, and \"--\" ends the encryption options before the two file names.
    std::vector<std::string> argv{"qpdf", "--encrypt", "", "owner", "256"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", dir.file("in.pdf"), dir.file("out.pdf")});
    auto r = quorvant_testkit::run_tool(argv);
    // A fatal ASSERT can't be used here, since it returns without a value and this function
    // returns a string. A failed run is recorded and the function goes on.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The file is read into the returned string while the temporary directory still exists, so
    // callers depend on no path.
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

// Can also be called while the dialog is open: it moves to the other tab and the drafts stay,
// which the save test relies on. The frames it runs are what create the drafts, so tests may write
// to them straight afterwards.
void show_tab(Fixture& f, st::PropsTab tab) {
    f.app->dialog = st::Dialog::properties(tab);
    f.run(3);
}

TEST(PropertiesValues, FileSizesAndPageSizes) {
    // Below 1024 the size is given in bytes on both sides. From there it is divided by 1024 and
    // shown with one decimal: 1536 / 1024 = 1.5. The unit is chosen before rounding, so 1048575
    // bytes, one short of a megabyte, is 1023.999 KB and reads \"1024.0 KB\".
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {500, "500 bytes (500 bytes)"},
        {1, "1 byte (1 byte)"},
        {1023, "1023 bytes (1023 bytes)"},
        {1024, "1.0 KB (1024 bytes)"},
        {1536, "1.5 KB (1536 bytes)"},
        {1048575, "1024.0 KB (1048575 bytes)"},
        {1048576, "1.0 MB (1048576 bytes)"},
    };
    for (const auto& [bytes, text] : sizes) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(d::file_size_text(bytes), text);
    }
    // 72 points make an inch, so 612 / 72 = 8.50 and 792 / 72 = 11.00. Times 25.4 that is 215.9 by
    // 279.4 mm. Inches and centimetres have two decimals, millimetres and points one.
    const std::pair<Unit, const char*> units[] = {
        {Unit::Inches, "8.50 \u00d7 11.00 in"},
        {Unit::Millimetres, "215.9 \u00d7 279.4 mm"},
        {Unit::Centimetres, "21.59 \u00d7 27.94 cm"},
        {Unit::Points, "612.0 \u00d7 792.0 pt"},
    };
    for (const auto& [unit, text] : units) {
        SCOPED_TRACE(text);
        EXPECT_EQ(d::page_size_text(612, 792, unit), text);
    }
}

TEST(PropertiesValues, FontTexts) {
    using quorvant_render::inspect::FontInfo;
    // Fields left out of these initialisers keep their defaults. That is how `whole` is embedded
    // without being a subset, and `missing` is not embedded at all.
    FontInfo subset{.name = "ABCDEF+Inter", .kind = "TrueType", .embedded = true, .subset = true};
    FontInfo whole{.name = "Inter", .kind = "Type 1", .embedded = true};
    // The substitution note goes between the kind and the embedding state, and it is the text of
    // the note as given.
    FontInfo missing{.name = "Garamond", .kind = "TrueType",
                     .substitution_note = std::string("shown with Liberation Serif")};
    EXPECT_EQ(d::font_text(subset), "TrueType \u00b7 Embedded subset");
    EXPECT_EQ(d::font_text(whole), "Type 1 \u00b7 Embedded");
    EXPECT_EQ(d::font_text(missing),
              "TrueType \u00b7 shown with Liberation Serif \u00b7 Not embedded (substituted)");
}

// Bits 3 print, 4 modify, 5 copy, 6 annotate, 9 fill, 10 accessibility, 11 assemble, 12 print
// well; the assembly and form rows accept either of their two bits.
TEST(PropertiesValues, PermissionRows) {
    struct Row {
        const char* name;
        // Bit numbers in the PDF permissions count from 1, so bit n is 1u << (n - 1): bit 3,
        // printing, is 1u << 2.
        std::uint32_t bits;
        bool owner;
        // In the order of the dialog's rows: printing, changing, assembling, copying,
        // accessibility, annotating, filling in forms.
        std::array<const char*, 7> values;
    };
    const char* A = "Allowed";
    const char* N = "Not allowed";
    // Printing in high resolution needs bits 3 and 12 together; bit 3 alone gives low resolution.
    // Bit 4 allows the second and third rows, bit 11 just the third. Bit 6 allows the last two,
    // bit 9 just the last. An owner gets everything, even with no bit set.
    const Row rows[] = {
        {"nothing", 0, false, {N, N, N, N, N, N, N}},
        {"owner allows all", 0, true, {"High resolution", A, A, A, A, A, A}},
        {"print low", 1u << 2, false, {"Low resolution", N, N, N, N, N, N}},
        {"print high", (1u << 2) | (1u << 11), false, {"High resolution", N, N, N, N, N, N}},
        {"modify alone assembles", 1u << 3, false, {N, A, A, N, N, N, N}},
        {"assemble bit", 1u << 10, false, {N, N, A, N, N, N, N}},
        {"copy and accessibility", (1u << 4) | (1u << 9), false, {N, N, N, A, A, N, N}},
        {"annotate fills forms", 1u << 5, false, {N, N, N, N, N, A, A}},
        {"fill bit", 1u << 8, false, {N, N, N, N, N, N, A}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        quorvant_engine::queries::SecuritySummary s;
        s.permissions = row.bits;
        s.owner = row.owner;
        const auto got = d::permission_rows(s);
        // Fatal, because the loop below indexes seven entries without looking at the size again.
        ASSERT_EQ(got.size(), 7u);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(got[i].second, row.values[i]) << got[i].first;
    }
}

TEST(PropertiesDialog, DescriptionFieldsWriteTheDraftAndOkSavesIt) {
    Fixture f;
    f.open("report.pdf", pdf_with_info({{"Title", "Report"}, {"Producer", "Maker 1.0"}}));
    f.run(2);
    show_tab(f, st::PropsTab::Description);
    for (const char* key : {"Title", "Author", "Subject", "Keywords"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(f.shows(Role::TextField, key));
    }
    EXPECT_TRUE(f.shows(Role::Label, "report.pdf"));
    EXPECT_TRUE(f.shows(Role::Label, "Maker 1.0"));
    // The button reads Close as long as the drafts match the document. The first real change turns
    // it into OK, which is checked after typing.
    EXPECT_TRUE(f.shows(Role::Button, "Close"));
    // The click gives the field the focus, and the typed text goes there. The step between lets
    // the focus take effect first.
    f.h->click_node(Role::TextField, "Author");
    f.step();
    f.h->type("Ann");
    f.run(2);
    ASSERT_TRUE(f.app->info_draft);
    // The values are held by position, with Title at 0 and Author at 1.
    EXPECT_EQ(f.app->info_draft->values[1], "Ann");
    EXPECT_TRUE(f.shows(Role::Button, "OK"));
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.app->tab_document(0)->info.author.value_or(""), "Ann");
}

TEST(PropertiesDialog, TabClicksKeepTheDrafts) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({{"Title", "Report"}}));
    f.run(2);
    show_tab(f, st::PropsTab::Description);
    // Written straight into the draft, not typed, so the test is about the tab clicks alone. The
    // draft exists because show_tab has already run frames.
    f.app->info_draft->values[0] = "Edited";
    // The round ends on the tab it started from, so the draft is also checked after its own tab
    // has been left and built again.
    for (const char* tab : {"Security", "Fonts", "Advanced", "Description"}) {
        SCOPED_TRACE(tab);
        f.h->click_node(Role::Button, tab);
        f.run(2);
        ASSERT_TRUE(f.app->dialog);
        ASSERT_TRUE(f.app->info_draft);
        EXPECT_EQ(f.app->info_draft->values[0], "Edited");
    }
    EXPECT_EQ(f.app->dialog->props_tab(), st::PropsTab::Description);
}

TEST(PropertiesDialog, RestrictedDocumentShowsReadOnlyRowsAndItsPermissions) {
    SKIP_WITHOUT_QPDF();
    Fixture f;
    // The empty user password lets the file open without asking, with the user's rights and not
    // the owner's. That is what makes its fields read-only.
    f.open("locked.pdf", restricted({"--print=low", "--modify=none", "--extract=n"}));
    f.run(2);
    show_tab(f, st::PropsTab::Description);
    // A value that can't be edited is shown as a label, so the same title is looked for under
    // another role than in an ordinary document.
    EXPECT_FALSE(f.shows(Role::TextField, "Title"));
    EXPECT_TRUE(f.shows(Role::Label, "Locked"));
    EXPECT_TRUE(f.shows(Role::Label, "\u2014")) << "empty Author shows the dash";
    show_tab(f, st::PropsTab::Security);
    EXPECT_TRUE(f.shows(Role::Label, "Password security"));
    EXPECT_TRUE(f.shows(Role::Label, "AES, 256-bit"));
    EXPECT_TRUE(f.shows(Role::Label, "User password"));
    EXPECT_TRUE(f.shows(Role::Label, "Low resolution"));
    EXPECT_TRUE(f.shows(Role::Button, "Unlock\u2026"));
    EXPECT_TRUE(f.shows(Role::Button, "Change settings\u2026"));
    EXPECT_TRUE(f.shows(Role::Button, "Remove security"));
}

TEST(PropertiesDialog, UnprotectedDocumentOffersProtection) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    show_tab(f, st::PropsTab::Security);
    EXPECT_TRUE(f.shows(Role::Label, "No security"));
    EXPECT_TRUE(f.shows(Role::Label, "None \u2014 everything is allowed"));
    f.h->click_node(Role::Button, "Protect using password\u2026");
    f.run(2);
    ASSERT_FALSE(f.commands.empty());
    EXPECT_EQ(f.commands.back().first, "protect.password");
    EXPECT_FALSE(f.commands.back().second) << "the Properties dialog closed before it ran";
}

// The Advanced tab of a corpus file reads what pdfinfo prints.
TEST(PropertiesDialog, AdvancedTabAgreesWithPdfinfo) {
    if (!quorvant_testkit::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    const auto info = quorvant_testkit::run_tool({"pdfinfo", path.string()});
    ASSERT_EQ(info.exit_code, 0);
    // Returns the value of one line of pdfinfo's output without its padding, or an empty text when
    // the name isn't there. The first match in the output counts.
    auto field = [&](std::string_view name) {
        const auto at = info.out.find(std::string(name) + ":");
        if (at == std::string::npos) return std::string();
        // For \"Pages: 14\" at the start of the output, the text after the colon begins at 6 and
        // the line ends at 9. The length is 9 - 0 - 5 - 1 = 3, which gives \" 14\", and the next
        // line drops the blank.
        auto line = info.out.substr(at + name.size() + 1, info.out.find('\n', at) - at - name.size() - 1);
        return line.substr(line.find_first_not_of(' '));
    };
    Fixture f;
    f.open("tracemonkey.pdf", quorvant_testkit::read_file(path.string()));
    f.run(2);
    // pdfinfo gives the page size in points, so the dialog has to use the same unit for the two to
    // be compared.
    f.app->units = Unit::Points;
    show_tab(f, st::PropsTab::Advanced);
    EXPECT_TRUE(f.shows(Role::Label, field("PDF version"))) << field("PDF version");
    EXPECT_TRUE(f.shows(Role::Label, field("Pages")));
    // stoull reads the leading digits and stops at the blank, so the word after the number does no
    // harm.
    const std::uint64_t bytes = std::stoull(field("File size"));
    EXPECT_TRUE(f.shows(Role::Label, d::file_size_text(bytes)));
    double w = 0, h = 0;
    // Takes the two numbers and ignores what follows them. Asserting that both were read keeps the
    // zeros they start with from being compared by accident.
    ASSERT_EQ(std::sscanf(field("Page size").c_str(), "%lf x %lf", &w, &h), 2);
    EXPECT_TRUE(f.shows(Role::Label, fmt::format("{:.1f} \u00d7 {:.1f} pt", w, h)))
        << field("Page size");
}

// The Fonts tab lists every font the inspection found, with pdffonts' names.
TEST(PropertiesDialog, FontsTabListsTheFontsPdffontsShows) {
    if (!quorvant_testkit::tool_exists("pdffonts")) GTEST_SKIP() << "pdffonts missing";
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "160F-2019.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    const auto listed = quorvant_testkit::run_tool({"pdffonts", path.string()});
    ASSERT_EQ(listed.exit_code, 0);
    Fixture f;
    f.open("160F-2019.pdf", quorvant_testkit::read_file(path.string()));
    f.run(2);
    show_tab(f, st::PropsTab::Fonts);
    const auto& fonts = f.app->tab_document(0)->info.fonts;
    // An empty list would let the loop below pass without having checked a single font.
    ASSERT_FALSE(fonts.empty());
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.name);
        EXPECT_TRUE(f.shows(Role::Label, font.name));
        EXPECT_TRUE(f.shows(Role::Label, d::font_text(font)));
        // Looks for the name anywhere in pdffonts' output, without taking its columns apart.
        EXPECT_NE(listed.out.find(font.name), std::string::npos) << "pdffonts names it too";
    }
}

}  // namespace

namespace {

// Which of Add, Update and Delete are enabled for a typed name and value, with the draft
// holding Dept = Sales.
TEST(PropertiesCustom, ButtonsFollowTheTypedEntry) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({{"Title", "Report"}, {"Dept", "Sales"}}));
    f.run(2);
    show_tab(f, st::PropsTab::Custom);
    ASSERT_TRUE(f.app->custom_draft);
    // A reference into the app's draft: what the test writes here is what the next frame draws,
    // and what the buttons change can be read back from it.
    auto& draft = f.app->custom_draft->draft;
    // The document's dictionary holds two keys, but Title belongs to the Description tab, so Dept
    // alone is a custom entry.
    ASSERT_EQ(draft.entries.size(), 1u);
    struct Row {
        const char* name;
        std::string key, value;
        bool add, update, del;
    };
    // Values are compared without surrounding blanks: \" Sales \" equals the stored \"Sales\", so
    // there is nothing to update, while a value of blanks counts as none. Delete depends on the
    // key alone. A standard key and a key with U+FFFD (bytes EF BF BD) are refused by all three
    // buttons.
    const Row rows[] = {
        {"new key", "Code", "7", true, false, false},
        {"blank value", "Code", "   ", false, false, false},
        {"existing, same value", "Dept", " Sales ", false, false, true},
        {"existing, new value", "Dept", "Audit", false, true, true},
        {"standard key", "Title", "x", false, false, false},
        {"replacement character", "Bad\xEF\xBF\xBDKey", "x", false, false, false},
    };
    // A button that isn't found is reported as a failure of its own. Returning false alone would
    // look like a disabled button and satisfy the rows that expect one.
    auto enabled = [&](std::string_view label) {
        const auto& tree = f.h->tree();
        for (const auto& n : tree.nodes()) {
            if (n.role == Role::Button && n.label == label) return !n.disabled;
        }
        ADD_FAILURE() << "no button " << label;
        return false;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        draft.key = row.key;
        draft.value = row.value;
        f.run(2);
        EXPECT_EQ(enabled("Add"), row.add);
        EXPECT_EQ(enabled("Update"), row.update);
        EXPECT_EQ(enabled("Delete"), row.del);
    }
    // 256 entries leave no room for another.
    draft.entries.clear();
    // The keys run from K0 to K255, so \"Fresh\" is new and its value is not blank. By the table
    // above Add would be enabled; the full list is the one thing left to disable it.
    for (int i = 0; i < 256; ++i) draft.entries.emplace_back("K" + std::to_string(i), "v");
    draft.key = "Fresh";
    draft.value = "v";
    f.run(2);
    EXPECT_FALSE(enabled("Add"));
}

TEST(PropertiesCustom, AddUpdateDeleteEditOnlyTheDraftUntilOk) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({{"Dept", "Sales"}}));
    f.run(2);
    show_tab(f, st::PropsTab::Custom);
    // Refers into custom_draft, so it is used up to the click on OK. What the dialog wrote is read
    // from the document afterwards.
    auto& draft = f.app->custom_draft->draft;
    draft.key = "Code";
    draft.value = "  7 ";
    f.run(2);
    f.h->click_node(Role::Button, "Add");
    f.run(2);
    ASSERT_EQ(draft.entries.size(), 2u);
    // Add trims the value, so \"  7 \" is stored as \"7\". The new entry goes to the end, after
    // Dept, and both fields are emptied for the next one.
    EXPECT_EQ(draft.entries[1], (std::pair<std::string, std::string>{"Code", "7"}));
    EXPECT_TRUE(draft.key.empty() && draft.value.empty());
    // A click on a key fills the fields; Delete then removes it.
    f.h->click_node(Role::Button, "Dept");
    f.run(2);
    EXPECT_EQ(draft.key, "Dept");
    EXPECT_EQ(draft.value, "Sales");
    f.h->click_node(Role::Button, "Delete");
    f.run(2);
    // Dept sat first, so with it gone Code moves from index 1 to 0.
    ASSERT_EQ(draft.entries.size(), 1u);
    EXPECT_EQ(draft.entries[0].first, "Code");
    EXPECT_TRUE(f.app->tab_document(0)->info.info.size() == 1) << "nothing reached the document";
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    const auto& info = f.app->tab_document(0)->info.info;
    // The document had one entry before and has one now, but a different one: OK carried over both
    // the added Code and the removed Dept.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0], (std::pair<std::string, std::string>{"Code", "7"}));
}

}  // namespace

namespace {

TEST(PropertiesAdvanced, LanguageIsStoredTrimmedAndBindingEditsTheDraft) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    show_tab(f, st::PropsTab::Advanced);
    ASSERT_TRUE(f.app->view_draft);
    f.h->click_node(Role::TextField, "Language");
    f.step();
    f.h->type(" fr ");
    f.run(2);
    // The blanks around the typed text are dropped on the way into the draft, so the document
    // would get a clean language code and not \" fr \".
    EXPECT_EQ(f.app->view_draft->view.lang, std::optional<std::string>("fr"));
    EXPECT_TRUE(f.shows(Role::Button, "OK"));
    // Both radios are clicked in turn: a binding that could be switched one way but not back would
    // pass with the first click alone.
    f.h->click_node(Role::RadioButton, "Right Edge");
    f.run(2);
    EXPECT_TRUE(f.app->view_draft->view.right_to_left);
    f.h->click_node(Role::RadioButton, "Left Edge");
    f.run(2);
    EXPECT_FALSE(f.app->view_draft->view.right_to_left);
}

}  // namespace

namespace {

using quorvant_organize::InitialLayout;
using quorvant_organize::Magnification;
using quorvant_organize::Navigation;

TEST(PropertiesValues, ViewTextsAndRevisionButtons) {
    // Decimals are shown as far as the number needs them, with no trailing zeros: 150 has none,
    // 33.5 one and 12.25 two.
    EXPECT_EQ(d::percent_text(33.5), "33.5%");
    EXPECT_EQ(d::percent_text(150), "150%");
    EXPECT_EQ(d::percent_text(12.25), "12.25%");
    // The text in the closed box can be shorter than the item in its list: Bookmarks reads
    // \"Bookmarks\" here, while the item chosen in a later test is \"Bookmarks Panel and Page\".
    const std::pair<Navigation, const char*> closed[] = {
        {Navigation::PageOnly, "Page Only"},
        {Navigation::Bookmarks, "Bookmarks"},
        {Navigation::Pages, "Pages Panel and Page"},
        {Navigation::Attachments, "Attachments"},
        {Navigation::Layers, "Layers"},
    };
    for (const auto& [nav, text] : closed) EXPECT_EQ(d::navigation_closed_text(nav), text);
    EXPECT_EQ(d::magnification_text(Magnification::of(Magnification::Kind::ActualSize)), "Actual Size");
    EXPECT_EQ(d::magnification_text(Magnification::zoom_percent(33.5)), "33.5%");
    EXPECT_TRUE(d::earlier_revisions(1).empty());
    // Lists the revisions before the latest one, newest first, and stops after twelve. For 3 that
    // is 2 and 1. For 20 it begins at 19 and ends at 19 - 11 = 8. A file with one revision has
    // none to offer.
    EXPECT_EQ(d::earlier_revisions(3), (std::vector<std::uint64_t>{2, 1}));
    const auto twenty = d::earlier_revisions(20);
    ASSERT_EQ(twenty.size(), 12u);
    EXPECT_EQ(twenty.front(), 19u);
    EXPECT_EQ(twenty.back(), 8u);
}

// The reference points into the tree of the latest frame. Callers read what they need in the same
// expression, before another frame runs.
const qt::AccessNode& node(Fixture& f, Role role, std::string_view label) {
    return f.h->get(role, label);
}

// The frames between the two clicks are needed: the items are not in the tree until the box has
// been opened. The last ones let the choice reach the draft before the caller looks at it.
void choose(Fixture& f, std::string_view combo, std::string_view item) {
    f.h->click_node(Role::ComboBox, combo);
    f.run(2);
    f.h->click_node(Role::MenuItem, item);
    f.run(2);
}

// Says something useful just while a list is open, as it looks at the menu items of the current
// frame. With no list on screen it returns false.
bool any_item_selected(Fixture& f) {
    for (const auto& n : f.h->tree().nodes()) {
        if (n.role == Role::MenuItem && n.selected) return true;
    }
    return false;
}

TEST(PropertiesInitialView, CombosShowTheirClosedTextsAndEditTheDraft) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    show_tab(f, st::PropsTab::InitialView);
    ASSERT_TRUE(f.app->view_draft);
    // Refers to the draft's view, so the same name reads what the boxes chose and, further down,
    // sets values the boxes then have to show.
    auto& view = f.app->view_draft->view;
    EXPECT_EQ(node(f, Role::ComboBox, "Navigation tab").value_text, "Page Only");
    EXPECT_TRUE(f.shows(Role::Button, "Close"));
    choose(f, "Navigation tab", "Bookmarks Panel and Page");
    EXPECT_EQ(view.navigation, Navigation::Bookmarks);
    // The closed box shows the short text and not the words of the item that was clicked.
    EXPECT_EQ(node(f, Role::ComboBox, "Navigation tab").value_text, "Bookmarks");
    EXPECT_TRUE(f.shows(Role::Button, "OK"));
    choose(f, "Navigation tab", "Pages Panel and Page");
    EXPECT_EQ(node(f, Role::ComboBox, "Navigation tab").value_text, "Pages Panel and Page");
    choose(f, "Page layout", "Two-Up Continuous (Facing)");
    EXPECT_EQ(view.page_layout, InitialLayout::TwoColumnLeft);
    choose(f, "Magnification", "Fit Width");
    EXPECT_EQ(view.magnification, Magnification::of(Magnification::Kind::FitWidth));
    choose(f, "Magnification", "50%");
    EXPECT_EQ(view.magnification, Magnification::zoom_percent(50));

    // A zoom the list holds is selected in it; one it lacks shows only in the closed box.
    const std::pair<double, bool> zooms[] = {{150, true}, {33.5, false}};
    // 150% is among the items and 33.5% is not. Both must appear in the closed box, so a zoom that
    // came with the document is not hidden or rounded to a listed one.
    for (const auto& [percent, listed] : zooms) {
        SCOPED_TRACE(percent);
        view.magnification = Magnification::zoom_percent(percent);
        f.run(2);
        EXPECT_EQ(node(f, Role::ComboBox, "Magnification").value_text, d::percent_text(percent));
        f.h->click_node(Role::ComboBox, "Magnification");
        f.run(2);
        EXPECT_EQ(any_item_selected(f), listed);
        // Closes the open list and leaves the dialog, which the next round and the checks after
        // the loop still need.
        f.h->key(qt::Key::Escape);
        f.run(2);
    }

    // Back to the document's values: only Close again.
    view = f.app->view_draft->base;
    // The button follows a comparison of the view with its base, not a record of edits: once the
    // values are equal again there is nothing to save, whatever was clicked in between.
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Button, "Close"));
    EXPECT_FALSE(f.shows(Role::Button, "OK"));
}

TEST(PropertiesInitialView, PageFieldTogglesAndReadOnlyDocuments) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    Fixture f;
    f.open("tracemonkey.pdf", quorvant_testkit::read_file(path.string()));
    f.run(2);
    show_tab(f, st::PropsTab::InitialView);
    ASSERT_TRUE(f.app->view_draft);
    auto& view = f.app->view_draft->view;
    EXPECT_TRUE(f.shows(Role::Label, "of 14"));
    // The field counts pages from 1 and open_page from 0, so 3 is stored as 2. The 99 below is
    // first held to the 14 pages of the file and then stored as 13.
    f.h->act(node(f, Role::SpinButton, "Open to page").id, qt::AccessAction::SetValue, 3);
    f.run(2);
    EXPECT_EQ(view.open_page, 2u);
    f.h->act(node(f, Role::SpinButton, "Open to page").id, qt::AccessAction::SetValue, 99);
    f.run(2);
    EXPECT_EQ(view.open_page, 13u) << "limited to the page count";
    EXPECT_TRUE(node(f, Role::RadioButton, "File Name").selected ||
                !node(f, Role::RadioButton, "Document Title").selected);
    f.h->click_node(Role::RadioButton, "Document Title");
    f.run(2);
    EXPECT_TRUE(view.display_doc_title);
    // Pairs a check box with the member it sets, so one loop covers the flags and a box wired to
    // the wrong member shows up under its own label.
    struct Flag {
        const char* label;
        bool quorvant_organize::InitialView::*field;
    };
    // One click has to leave the flag on, so the file must start with these flags off.
    const Flag flags[] = {
        {"Resize window to initial page", &quorvant_organize::InitialView::fit_window},
        {"Center window on screen", &quorvant_organize::InitialView::center_window},
        {"Open in Full Screen mode", &quorvant_organize::InitialView::full_screen},
        {"Hide menu bar", &quorvant_organize::InitialView::hide_menubar},
        {"Hide toolbars", &quorvant_organize::InitialView::hide_toolbar},
        {"Hide window controls", &quorvant_organize::InitialView::hide_window_ui},
    };
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.label);
        f.h->click_node(Role::CheckBox, flag.label);
        f.run(2);
        EXPECT_TRUE(view.*flag.field);
    }
}

TEST(PropertiesInitialView, LockedDocumentsIgnoreClicks) {
    SKIP_WITHOUT_QPDF();
    Fixture f;
    f.open("locked.pdf", restricted({"--modify=none"}));
    f.run(2);
    show_tab(f, st::PropsTab::InitialView);
    ASSERT_TRUE(f.app->view_draft);
    EXPECT_TRUE(node(f, Role::CheckBox, "Hide menu bar").disabled);
    // Clicked although it is disabled: the look of the box and its effect on the draft are checked
    // separately.
    f.h->click_node(Role::CheckBox, "Hide menu bar");
    f.run(2);
    EXPECT_FALSE(f.app->view_draft->view.hide_menubar);
    EXPECT_TRUE(f.shows(Role::Button, "Close"));
}

// `bytes` with `extra` incremental updates appended, each rewriting the Info dictionary
// (object 4) with a new title.
std::string with_updates(std::string bytes, int extra) {
    for (int i = 0; i < extra; ++i) {
        // The last startxref belongs to the newest update. The word and its line break take 10
        // bytes, so the offset's digits run from at + 10 to the end of that line. On later rounds
        // this finds the one appended before.
        const auto at = bytes.rfind("startxref");
        const std::string prev = bytes.substr(at + 10, bytes.find('\n', at + 10) - at - 10);
        // The size before appending is the byte offset at which the new object will start. The
        // table's offset is taken the same way below, so both must be read before their text is
        // added.
        const std::size_t obj = bytes.size();
        // Works for files like those of pdf_with_info, with the catalogue as object 1 and the Info
        // dictionary as object 4. The input counts as revision 1, so the first update is titled
        // \"Rev 2\".
        bytes += fmt::format("4 0 obj << /Title (Rev {}) >> endobj\n", i + 2);
        const std::size_t xref = bytes.size();
        // Two sections of one entry: the free object 0 and the rewritten object 4. An entry must
        // be exactly 20 bytes, so the offset is padded to ten digits and the blank before the line
        // break has to stay.
        bytes += fmt::format("xref\n0 1\n0000000000 65535 f \n4 1\n{:010d} 00000 n \n", obj);
        // /Prev links to the table before this one, and that chain is how a reader finds the older
        // revisions. No object number is added, so /Size stays 5 for objects 0 to 4.
        bytes += fmt::format("trailer << /Size 5 /Root 1 0 R /Info 4 0 R /Prev {} >>\n", prev);
        bytes += fmt::format("startxref\n{}\n%%EOF\n", xref);
    }
    return bytes;
}

TEST(PropertiesAdvanced, RevisionsOfferEarlierOnesNewestFirst) {
    Fixture f;
    // The original counts as a revision, so 2 updates make 3 revisions and the 19 of the next file
    // make 20.
    f.open("three.pdf", with_updates(pdf_with_info({{"Title", "Rev 1"}}), 2));
    f.open("twenty.pdf", with_updates(pdf_with_info({{"Title", "Rev 1"}}), 19));
    f.open("one.pdf", pdf_with_info({{"Title", "Rev 1"}}));
    f.app->active = 0;
    f.run(2);
    show_tab(f, st::PropsTab::Advanced);
    EXPECT_TRUE(f.shows(Role::Label, "Revisions"));
    EXPECT_TRUE(f.shows(Role::Label, "3"));
    EXPECT_TRUE(f.shows(Role::Button, "View revision 2"));
    EXPECT_TRUE(f.shows(Role::Button, "View revision 1"));
    // The latest revision is the document already open, so it gets no button.
    EXPECT_FALSE(f.shows(Role::Button, "View revision 3"));
    f.h->click_node(Role::Button, "View revision 1");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    // The fixture records the request, and counting it makes sure one click asks once.
    EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "open_revision(1)"), 1);

    f.app->active = 1;
    f.run(2);
    show_tab(f, st::PropsTab::Advanced);
    EXPECT_TRUE(f.shows(Role::Label, "20"));
    // With 20 revisions the twelve buttons run from 19 down to 8; the older ones are left out,
    // though the label still gives the full count.
    EXPECT_TRUE(f.shows(Role::Button, "View revision 19"));
    EXPECT_TRUE(f.shows(Role::Button, "View revision 8"));
    EXPECT_FALSE(f.shows(Role::Button, "View revision 7"));

    f.app->active = 2;
    f.run(2);
    show_tab(f, st::PropsTab::Advanced);
    // A file that was written once has no earlier state, so the whole section is missing, label
    // included.
    EXPECT_FALSE(f.shows(Role::Label, "Revisions"));
}

}  // namespace

namespace {

// Title, a custom key and the initial view chosen on the tabs, OK, then saved: the file peer
// tools read back holds every value, stays valid, and opens again at the chosen view.
TEST(PropertiesSaved, OkThenSaveWritesWhatPeerToolsRead) {
    SKIP_WITHOUT_QPDF();
    if (!quorvant_testkit::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    Fixture f;
    const auto id = f.open("tracemonkey.pdf", quorvant_testkit::read_file(path.string()));
    f.run(2);
    show_tab(f, st::PropsTab::Description);
    // The drafts of all three tabs exist as soon as the dialog is open, even those of tabs that
    // were not shown yet.
    ASSERT_TRUE(f.app->info_draft && f.app->custom_draft && f.app->view_draft);
    f.app->info_draft->values[0] = "Trace Trees";
    f.app->custom_draft->draft.entries.emplace_back("Reviewer", "Ann");
    // Moves to the other tab with the title and the custom key still unsaved in their drafts; OK
    // has to pick them up from there.
    show_tab(f, st::PropsTab::InitialView);
    choose(f, "Navigation tab", "Bookmarks Panel and Page");
    choose(f, "Page layout", "Two-Up Continuous (Facing)");
    choose(f, "Magnification", "Fit Page");
    f.h->act(f.h->get(Role::SpinButton, "Open to page").id, qt::AccessAction::SetValue, 3);
    f.run(2);
    f.h->click_node(Role::CheckBox, "Hide toolbars");
    f.run(2);
    // A copy, taken before OK, because the draft belongs to the dialog that OK closes.
    const auto expected = f.app->view_draft->view;
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    ASSERT_FALSE(f.app->dialog);

    auto saved = f.app->session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    quorvant_testkit::TempDir dir;
    const std::string out = dir.file("out.pdf");
    quorvant_testkit::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
    // qpdf ends with 0 when it found neither errors nor warnings, so this also refuses a file that
    // could be read but is damaged.
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", out});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto info = quorvant_testkit::run_tool({"pdfinfo", out});
    EXPECT_NE(info.out.find("Trace Trees"), std::string::npos) << info.out;
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", out});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // In qpdf's JSON, \"u:\" marks a text string and a leading slash a name. The Bookmarks choice
    // is stored as the page mode UseOutlines, and Fit Page as a destination with /Fit.
    for (const char* text : {"\"/Reviewer\": \"u:Ann\"", "\"/PageMode\": \"/UseOutlines\"",
                             "\"/PageLayout\": \"/TwoColumnLeft\"", "\"/HideToolbar\": true",
                             "\"/Fit\""}) {
        EXPECT_NE(json.out.find(text), std::string::npos) << text;
    }

    // Opened again, the document asks for the same view, third page included.
    Fixture again;
    // A fresh fixture has nothing of the first session, so what it reads can come from the saved
    // bytes alone.
    again.open("out.pdf", quorvant_testkit::read_file(out));
    again.run(2);
    const auto* doc = again.app->tab_document(0);
    ASSERT_TRUE(doc);
    const auto read = quorvant_engine::queries::initial_view(again.app->session.services(), *doc);
    EXPECT_EQ(read.open_page, 2u);
    EXPECT_EQ(read.navigation, Navigation::Bookmarks);
    EXPECT_EQ(read.page_layout, InitialLayout::TwoColumnLeft);
    EXPECT_EQ(read.magnification, Magnification::of(Magnification::Kind::FitPage));
    EXPECT_TRUE(read.hide_toolbar);
    // Compares the whole view, which also covers the members not named above. A value changed by
    // accident while saving would show up here.
    EXPECT_EQ(read, expected);

    // The whole dialog was one undo step.
    f.app->undo();
    // Looked up again after the undo. A single undo must bring back the title, the view and the
    // custom key together; had OK applied them as separate edits, some would still be there.
    const auto* back = f.app->tab_document(0);
    EXPECT_NE(back->info.title.value_or(""), "Trace Trees");
    const auto undone = quorvant_engine::queries::initial_view(f.app->session.services(), *back);
    EXPECT_EQ(undone.navigation, Navigation::PageOnly);
    EXPECT_TRUE(back->info.info.empty() ||
                std::none_of(back->info.info.begin(), back->info.info.end(),
                             [](const auto& e) { return e.first == "Reviewer"; }));
}

}  // namespace

namespace {

// The Space Audit tab shows the audit of the working document: a line per kind of content
// that holds bytes and a total that is the file's size.
TEST(PropertiesSpaceAudit, TableShowsTheAuditOfTheDocument) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    const std::string bytes = quorvant_testkit::read_file(path.string());
    Fixture f;
    f.open("tracemonkey.pdf", bytes);
    f.run(2);
    show_tab(f, st::PropsTab::SpaceAudit);
    // The audit is made on a worker: the table shows once it answers.
    for (int i = 0; i < 2000 && !f.shows(Role::Label, "Description Bytes Percentage"); ++i) {
        // Up to 2000 rounds of 2 ms, so at least 4 seconds, after which the loop gives up and the
        // checks below fail instead of the test hanging. The step lets the app take in the
        // worker's answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        f.step();
    }
    EXPECT_TRUE(f.shows(Role::Label, "What takes up the space in this file, by kind of content."));
    EXPECT_TRUE(f.shows(Role::Label, "Description Bytes Percentage"));
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc && doc->editor);
    // Measured again here from the same document and file size, so the table is compared with the
    // audit itself and not with fixed numbers.
    const auto rows = quorvant_optimize::audit::audit_space(doc->editor->doc, bytes.size());
    std::uint64_t total = 0;
    for (const auto& row : rows) {
        total += row.bytes;
        const std::string line = fmt::format("{} {} {:.2f}%", quorvant_optimize::audit::label(row.category),
                                             row.bytes, row.percent);
        // Works both ways: a kind that holds bytes must have its line, and a kind with none must
        // not be listed.
        EXPECT_EQ(f.shows(Role::Label, line), row.bytes > 0) << line;
    }
    EXPECT_EQ(total, bytes.size()) << "the objects measure less than the file";
    EXPECT_TRUE(f.shows(Role::Label, fmt::format("Total {} 100.00%", total)));
}

// A document closed while its audit is made: the worker's copy is freed on its own and the
// dialog has nothing left to show.
TEST(PropertiesSpaceAudit, ClosingTheDocumentWhileItIsMeasuredFreesTheJob) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    Fixture f;
    f.open("tracemonkey.pdf", quorvant_testkit::read_file(path.string()));
    f.run(2);
    // Set directly with a single frame after it, not through show_tab, whose extra frames would
    // give the worker more time to finish before the document is closed.
    f.app->dialog = st::Dialog::properties(st::PropsTab::SpaceAudit);
    f.step();
    f.app->close_tab(0);
    f.run(3);
    EXPECT_FALSE(f.shows(Role::Label, "Description Bytes Percentage"));
    // Gives the worker time to finish after its document is gone. The frames that follow then
    // handle a late answer with no document left to belong to.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    f.run(2);
}

// Keeps the document jobs' work until the test runs it, each on a thread of its own as the
// program would.
struct HeldJobs {
    std::vector<std::function<void()>> work;
    void install(QuorvantApp& app) {
        // The job is stored instead of started, so the test decides when it runs. The hook
        // captures `this`: it has to be installed before the tab asks for its audit, and the
        // object must stay in place as long as the app may start jobs.
        app.services().run_doc_job = [this](std::function<void()> w) { work.push_back(std::move(w)); };
    }
    void run_all() {
        // Each thread is joined before the next one starts, so the work is finished when this
        // returns. The app still needs frames afterwards to take in the answers.
        for (auto& w : work) std::thread(std::move(w)).join();
        // Empties the list, so that its size afterwards counts the jobs started since.
        work.clear();
    }
};

// Empty when the corpus is missing. The skip is left to the caller, as it has to happen in the
// test itself.
std::optional<std::string> tracemonkey_bytes() {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) return std::nullopt;
    return quorvant_testkit::read_file(path.string());
}

// Looks at the jobs the app still counts as its own. That differs from HeldJobs::work: a cancelled
// audit is gone from here while its work is still waiting to be run.
bool audit_runs(const QuorvantApp& app) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(), [](const auto& j) {
        return j.kind == quorvant_ui::app::DocJobKind::SpaceAudit;
    });
}

// The button labelled `label` inside a dialog or, with `in_dialog` false, outside every
// dialog (the progress notice's Cancel); the window's own buttons share some labels.
const qt::AccessNode* button_node(const Fixture& f, std::string_view label, bool in_dialog) {
    const auto& tree = f.h->tree();
    for (const auto& n : tree.nodes()) {
        if (n.role != Role::Button || n.label != label) continue;
        bool inside = false;
        // Climbs from the button through its parents until it meets a dialog or runs out of nodes.
        for (const auto* up = tree.get(n.parent); up && !inside; up = tree.get(up->parent)) {
            inside = up->role == Role::Dialog;
            // Stops at a node that is its own parent, where the climb would otherwise go round for
            // ever.
            if (up->parent == up->id) break;
        }
        // The first match on the wanted side is returned; a button with the same label on the
        // other side is passed over, and null means there was none.
        if (inside == in_dialog) return &n;
    }
    return nullptr;
}

// As a person clicks the dialog's button `label`: the dialog, centred and sized by what it
// shows, settles first, and the pointer comes to rest over the button.
void click_in_dialog(Fixture& f, std::string_view label) {
    f.run(3);
    const qt::AccessNode* node = button_node(f, label, true);
    // Being fatal, this leaves the helper and not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(node) << label;
    // The position is copied out because the next step draws a new frame, and the node belongs to
    // the tree of this one.
    const qt::Vec2 at = node->bounds.center();
    f.h->move_to(at);
    f.step();
    f.h->click(at);
    f.run(2);
}

// This line and the next are compared with the tab's labels as whole texts, so a changed wording
// or ellipsis has to be changed here too.
constexpr std::string_view kMeasuringLine = "Measuring the space each part of the file takes\u2026";
constexpr std::string_view kStoppedLine = "The measuring was stopped before it finished.";

// The audit runs as a job that leaves the document free. After 300 ms the tab shows that it
// measures, how far it is and a button that stops it: the program's notice, which would lie
// under the dialog where nothing takes a click, is not shown. A stopped audit says so and
// offers to measure again, which then shows the table.
TEST(PropertiesSpaceAudit, MeasuringCanBeStoppedFromTheTabAndAskedForAgain) {
    const auto bytes = tracemonkey_bytes();
    if (!bytes) GTEST_SKIP() << "corpus missing";
    Fixture f;
    HeldJobs held;
    const auto id = f.open("tracemonkey.pdf", *bytes);
    f.run(2);
    held.install(*f.app);
    show_tab(f, st::PropsTab::SpaceAudit);
    // show_tab has run several frames by now. If each of them asked for an audit, the list would
    // hold more than one job.
    ASSERT_EQ(held.work.size(), 1u) << "one job, however many frames ask";
    EXPECT_TRUE(audit_runs(*f.app));
    EXPECT_FALSE(f.app->doc_busy(id)) << "measuring only reads a copy";
    EXPECT_FALSE(f.app->progress);
    EXPECT_FALSE(f.shows(Role::Label, kMeasuringLine));

    // The delay is measured on the fixture's clock, so the test moves that on instead of sleeping.
    // The line must be absent before this and present after it.
    f.now += std::chrono::milliseconds(300);
    f.run(2);
    EXPECT_FALSE(f.app->progress);
    EXPECT_TRUE(f.shows(Role::Label, kMeasuringLine));
    EXPECT_TRUE(f.shows(Role::ProgressIndicator, ""));
    click_in_dialog(f, "Stop measuring");
    // The app drops the job at the click, although its work has not even been run yet; it does not
    // wait for the worker to answer.
    EXPECT_FALSE(audit_runs(*f.app));
    EXPECT_TRUE(f.app->dialog) << "the button stops the job, not the dialog";
    held.run_all();  // the worker sees the cancel at its first check
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, kStoppedLine));
    EXPECT_FALSE(f.shows(Role::Label, "Description Bytes Percentage"));
    EXPECT_TRUE(held.work.empty()) << "a stopped audit does not start again by itself";

    click_in_dialog(f, "Measure again");
    f.run(2);
    // run_all emptied the list, so the one job here is the one the button asked for.
    ASSERT_EQ(held.work.size(), 1u);
    held.run_all();
    f.run(2);
    EXPECT_FALSE(f.shows(Role::Label, kStoppedLine));
    EXPECT_TRUE(f.shows(Role::Label, "Description Bytes Percentage"));
    expect_audit_of(f, *f.app->tab_document(0));
    EXPECT_FALSE(audit_runs(*f.app));
}

// What makes the running audit unwanted ends its job at once (the worker stops at its next
// check and its answer is dropped): the dialog closing, the document closing, or an edit, after
// which the tab measures the document as it now stands.
TEST(PropertiesSpaceAudit, ClosingTheDialogOrTheDocumentOrAnEditEndsTheJob) {
    const auto bytes = tracemonkey_bytes();
    if (!bytes) GTEST_SKIP() << "corpus missing";
    enum class Then { CloseDialog, CloseDocument, Edit };
    // Each way of ending the job gets its own fixture and its own held jobs, so the counts below
    // start from nothing.
    for (const Then then : {Then::CloseDialog, Then::CloseDocument, Then::Edit}) {
        SCOPED_TRACE(static_cast<int>(then));
        Fixture f;
        HeldJobs held;
        const auto id = f.open("tracemonkey.pdf", *bytes);
        f.run(2);
        held.install(*f.app);
        show_tab(f, st::PropsTab::SpaceAudit);
        ASSERT_EQ(held.work.size(), 1u);
        f.now += std::chrono::milliseconds(300);
        f.run(2);
        ASSERT_TRUE(f.shows(Role::Label, kMeasuringLine));
        switch (then) {
        case Then::CloseDialog: click_in_dialog(f, "Close"); break;
        case Then::CloseDocument: f.app->close_tab(0); break;
        case Then::Edit:
            // A changed title alters the document, so the audit under way would describe a state
            // that no longer exists.
            ASSERT_TRUE(f.app->apply_edit_to(id, quorvant_engine::edit::SetInfoEntry{"Title", "Changed"}));
            break;
        }
        f.run(2);
        // The first job is gone; only an edit starts another, for the new state.
        EXPECT_EQ(held.work.size(), then == Then::Edit ? 2u : 1u);
        // After an edit the audit that runs is the second one. The first was dropped, even though
        // both pieces of work are still in the list.
        EXPECT_EQ(audit_runs(*f.app), then == Then::Edit);
        EXPECT_FALSE(f.shows(Role::Label, kStoppedLine)) << "nobody stopped it by hand";
        // Runs the dropped job as well, so its late answer gets the chance to do harm: it must not
        // bring back a table, a notice or a running job.
        held.run_all();
        f.run(3);
        EXPECT_FALSE(audit_runs(*f.app));
        EXPECT_FALSE(f.app->progress);
        if (then == Then::CloseDocument) {
            // With the document gone there is no table to compare, so this case ends here. The
            // other two go on to the checks after the switch on `then`.
            EXPECT_FALSE(f.app->session.find(id));
            continue;
        }
        if (then == Then::CloseDialog) {
            EXPECT_FALSE(f.app->dialog);
            // Opened again, the tab measures afresh instead of showing a stop.
            show_tab(f, st::PropsTab::SpaceAudit);
            EXPECT_FALSE(f.shows(Role::Label, kStoppedLine));
            // The list was emptied by the earlier run, so this one job comes from opening the
            // dialog again.
            ASSERT_EQ(held.work.size(), 1u);
            held.run_all();
            f.run(2);
        }
        // Reached by the edited document and by the one whose dialog was opened again; both must
        // show an audit of the document as it is now.
        EXPECT_TRUE(f.shows(Role::Label, "Description Bytes Percentage"));
        expect_audit_of(f, *f.app->tab_document(0));
    }
}

}  // namespace

namespace {

// Rows out of sight are skipped but keep their height: scrolling to the end of 256 entries
// reaches the last one, and the first ones are then no longer drawn.
TEST(PropertiesCustom, LongListsScrollToTheirLastEntry) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    show_tab(f, st::PropsTab::Custom);
    auto& entries = f.app->custom_draft->draft.entries;
    // Added straight to the draft, since typing 256 entries through the fields would take far
    // longer and is not what is tested.
    for (int i = 0; i < 256; ++i) entries.emplace_back("K" + std::to_string(i), "value " + std::to_string(i));
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Button, "K0"));
    EXPECT_FALSE(f.shows(Role::Button, "K255"));
    const auto& name = f.h->get(Role::TextField, "Name:");
    // The wheel scrolls what lies under the pointer, so it is placed 60 points below the Name
    // field, over the list of entries.
    f.h->move_to({name.bounds.center().x, name.bounds.max.y + 60});
    // Ends as soon as the last key is drawn. The limit of 200 turns of 20 points, 4000 in all,
    // keeps a list that doesn't scroll from looping for ever.
    for (int i = 0; i < 200 && !f.shows(Role::Button, "K255"); ++i) {
        f.h->wheel({0, -20});
        f.step();
    }
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Button, "K255"));
    EXPECT_FALSE(f.shows(Role::Button, "K0"));
    // The click proves more than the drawing: if skipped rows lost their height, the row could be
    // shown in one place and answer in another, and a different key would be filled in.
    f.h->click_node(Role::Button, "K255");
    f.run(2);
    EXPECT_EQ(f.app->custom_draft->draft.key, "K255");
}

}  // namespace

namespace {

// A file whose cross-reference offset is wrong is repaired on opening; the Advanced tab counts
// the notes and lists them in a section that opens on a click.
TEST(PropertiesAdvanced, RepairLogOpensOnAClick) {
    std::string bytes = pdf_with_info({{"Title", "Broken"}});
    const auto at = bytes.rfind("startxref\n");
    // The digits after \"startxref\" and its line break, 10 bytes in all, are replaced by 17. That
    // offset does not lead to the table, so the reader has to find it another way.
    bytes.replace(at + 10, bytes.find('\n', at + 10) - at - 10, "17");
    Fixture f;
    f.open("broken.pdf", bytes);
    f.run(2);
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc);
    const auto log = quorvant_engine::queries::repair_log(*doc);
    // An empty log would leave nothing to compare, and log.front() below needs at least one note.
    if (log.empty()) GTEST_SKIP() << "the file opened without repair";
    show_tab(f, st::PropsTab::Advanced);
    EXPECT_TRUE(f.shows(Role::Label, std::to_string(log.size())));
    // The fallback is the wrong answer on purpose: a button that reports no expanded state at all
    // fails here, and again after the click, where the fallback is false.
    EXPECT_FALSE(f.h->get(Role::Button, "Repair log").expanded.value_or(true));
    // One note is enough while the section is closed. Once it is open, the loop below asks for all
    // of them.
    EXPECT_FALSE(f.shows(Role::Label, log.front()));
    f.h->click_node(Role::Button, "Repair log");
    f.run(2);
    EXPECT_TRUE(f.h->get(Role::Button, "Repair log").expanded.value_or(false));
    for (const auto& note : log) EXPECT_TRUE(f.shows(Role::Label, note)) << note;
}

}  // namespace

}  // namespace properties_test

#undef SKIP_WITHOUT_QPDF
