// The Document Properties dialog through the real host: the tabs' rows, the drafts the
// Description tab writes, the requests of the Security tab, and the values the Advanced and
// Fonts tabs read, checked against peer tools on corpus files.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/properties.hpp"

#include <fmt/format.h>

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
using Unit = quorvant_ui::persist::units::Unit;

#define SKIP_WITHOUT_QPDF()                                                         \
    do {                                                                            \
        if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing"; \
    } while (0)

// `options` given to qpdf's 256-bit encryption with an empty user password, so the file opens
// without a prompt and with the user's restricted rights.
std::string restricted(const std::vector<std::string>& options) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), pdf_with_info({{"Title", "Locked"}}));
    std::vector<std::string> argv{"qpdf", "--encrypt", "", "owner", "256"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", dir.file("in.pdf"), dir.file("out.pdf")});
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

void show_tab(Fixture& f, st::PropsTab tab) {
    f.app->dialog = st::Dialog::properties(tab);
    f.run(3);
}

TEST(PropertiesValues, FileSizesAndPageSizes) {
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
    FontInfo subset{.name = "ABCDEF+Inter", .kind = "TrueType", .embedded = true, .subset = true};
    FontInfo whole{.name = "Inter", .kind = "Type 1", .embedded = true};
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
        std::uint32_t bits;
        bool owner;
        std::array<const char*, 7> values;
    };
    const char* A = "Allowed";
    const char* N = "Not allowed";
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
    EXPECT_TRUE(f.shows(Role::Button, "Close"));
    f.h->click_node(Role::TextField, "Author");
    f.step();
    f.h->type("Ann");
    f.run(2);
    ASSERT_TRUE(f.app->info_draft);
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
    f.app->info_draft->values[0] = "Edited";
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
    f.open("locked.pdf", restricted({"--print=low", "--modify=none", "--extract=n"}));
    f.run(2);
    show_tab(f, st::PropsTab::Description);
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
    auto field = [&](std::string_view name) {
        const auto at = info.out.find(std::string(name) + ":");
        if (at == std::string::npos) return std::string();
        auto line = info.out.substr(at + name.size() + 1, info.out.find('\n', at) - at - name.size() - 1);
        return line.substr(line.find_first_not_of(' '));
    };
    Fixture f;
    f.open("tracemonkey.pdf", quorvant_testkit::read_file(path.string()));
    f.run(2);
    f.app->units = Unit::Points;
    show_tab(f, st::PropsTab::Advanced);
    EXPECT_TRUE(f.shows(Role::Label, field("PDF version"))) << field("PDF version");
    EXPECT_TRUE(f.shows(Role::Label, field("Pages")));
    const std::uint64_t bytes = std::stoull(field("File size"));
    EXPECT_TRUE(f.shows(Role::Label, d::file_size_text(bytes)));
    double w = 0, h = 0;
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
    ASSERT_FALSE(fonts.empty());
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.name);
        EXPECT_TRUE(f.shows(Role::Label, font.name));
        EXPECT_TRUE(f.shows(Role::Label, d::font_text(font)));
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
    auto& draft = f.app->custom_draft->draft;
    ASSERT_EQ(draft.entries.size(), 1u);
    struct Row {
        const char* name;
        std::string key, value;
        bool add, update, del;
    };
    const Row rows[] = {
        {"new key", "Code", "7", true, false, false},
        {"blank value", "Code", "   ", false, false, false},
        {"existing, same value", "Dept", " Sales ", false, false, true},
        {"existing, new value", "Dept", "Audit", false, true, true},
        {"standard key", "Title", "x", false, false, false},
        {"replacement character", "Bad\xEF\xBF\xBDKey", "x", false, false, false},
    };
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
    auto& draft = f.app->custom_draft->draft;
    draft.key = "Code";
    draft.value = "  7 ";
    f.run(2);
    f.h->click_node(Role::Button, "Add");
    f.run(2);
    ASSERT_EQ(draft.entries.size(), 2u);
    EXPECT_EQ(draft.entries[1], (std::pair<std::string, std::string>{"Code", "7"}));
    EXPECT_TRUE(draft.key.empty() && draft.value.empty());
    // A click on a key fills the fields; Delete then removes it.
    f.h->click_node(Role::Button, "Dept");
    f.run(2);
    EXPECT_EQ(draft.key, "Dept");
    EXPECT_EQ(draft.value, "Sales");
    f.h->click_node(Role::Button, "Delete");
    f.run(2);
    ASSERT_EQ(draft.entries.size(), 1u);
    EXPECT_EQ(draft.entries[0].first, "Code");
    EXPECT_TRUE(f.app->tab_document(0)->info.info.size() == 1) << "nothing reached the document";
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    const auto& info = f.app->tab_document(0)->info.info;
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
    EXPECT_EQ(f.app->view_draft->view.lang, std::optional<std::string>("fr"));
    EXPECT_TRUE(f.shows(Role::Button, "OK"));
    f.h->click_node(Role::RadioButton, "Right Edge");
    f.run(2);
    EXPECT_TRUE(f.app->view_draft->view.right_to_left);
    f.h->click_node(Role::RadioButton, "Left Edge");
    f.run(2);
    EXPECT_FALSE(f.app->view_draft->view.right_to_left);
}

}  // namespace
