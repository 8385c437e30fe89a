// The page dialogs (Number pages, Rotate pages, Replace pages, Extract pages, Split document)
// through the real host: what they show for their drafts, what OK asks for, and real edits
// saved and read back with qpdf.

#include "dialogs_fixture.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_organize/import/combine_item.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_ui/dialogs/page_dialogs.hpp"

#include "quorvant_core/json.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace page_dialogs_test {

// Has to be a macro: FAIL and GTEST_SKIP both return from the function they stand in, so a helper
// function would end only itself and the test would run on. The do/while makes it a single
// statement. With CI set in the environment a missing qpdf fails the test, so a build machine
// can't quietly skip the checks on saved files; elsewhere it skips.
#define REQUIRE_QPDF()                                                \
    do {                                                              \
        if (!quorvant_testkit::tool_exists("qpdf")) {                 \
            if (std::getenv("CI")) FAIL() << "qpdf missing";          \
            GTEST_SKIP() << "qpdf missing";                           \
        }                                                             \
    } while (false)

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
using quorvant_ui::workflows::files::SplitMode;
namespace e = quorvant_engine::edit;

// A PDF whose pages have these media boxes (width, height).
std::string pdf_of_sizes(const std::vector<std::pair<int, int>>& sizes) {
    // Object 1 is the catalog and object 2 the page tree, so page i becomes object 3 + i: two
    // sizes give "3 0 R 4 0 R " in /Kids. The {{xref}}, {{size}} and {{startxref}} marks stay in
    // the text passed to build_pdf, since they depend on the finished objects.
    std::string objs, kids;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string n = std::to_string(3 + i);
        kids += n + " 0 R ";
        objs += n + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                std::to_string(sizes[i].first) + " " + std::to_string(sizes[i].second) +
                "] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) +
        " >> endobj\n" + objs +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// 612 x 792 points is US Letter upright, so these pages count as portrait wherever a dialog
// filters by orientation.
std::string portrait_pages(std::size_t n) {
    return pdf_of_sizes(std::vector<std::pair<int, int>>(n, {612, 792}));
}

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that can't
// be opened gives an empty string, so callers check that it exists first.
std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Copies the characters into a new immutable buffer, so the result doesn't depend on how long the
// string lives.
quorvant_engine::doc_state::Bytes shared(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Saves the document of the active tab, so a tab must be open: `active` is dereferenced unchecked.
// A failed save is recorded with EXPECT, because ASSERT can't be used in a function that returns a
// value; the caller then gets an empty string and goes on.
std::string saved(Fixture& f) {
    auto bytes = f.app->session.save_bytes(f.app->docs[*f.app->active].doc);
    EXPECT_TRUE(bytes) << bytes.error().message();
    if (!bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

// qpdf reads from a path, so the bytes go through a temporary file. Its exit code is nonzero for
// mere warnings too, so a saved file that qpdf has to repair also fails here. The `false` turns
// parse exceptions off: bad output gives a discarded value instead of a throw.
nlohmann::json qpdf_json(const std::string& pdf) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("a.pdf"), pdf);
    auto r = quorvant_testkit::run_tool({"qpdf", "--json", dir.file("a.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
}

// The label texts of the line "Labels: … Later pages keep their labels.".
std::string preview_line(Fixture& f) {
    // The first label with the prefix wins. When no such line is shown the result is empty, which
    // fails the callers' comparison with the expected text.
    for (const auto& n : f.h->tree().nodes()) {
        if (n.role == Role::Label && n.label.starts_with("Labels: ")) return n.label;
    }
    return {};
}

// Sets the value through the accessibility action, not in the draft, so the dialog's own change
// handling runs: clamping, carrying `to` along, marking the range as edited. The run afterwards
// lets the tree catch up before a test reads it.
void set_number(Fixture& f, std::string_view label, double v) {
    f.h->act(f.h->get(Role::SpinButton, label).id, qt::AccessAction::SetValue, v);
    f.run(2);
}

// Button state as the accessibility tree reports it, so run the host after changing a draft and
// before asking.
bool disabled(Fixture& f, std::string_view label) {
    return f.h->get(Role::Button, label).disabled;
}

// ---- Number pages ----

TEST(NumberPagesDialog, PreviewFollowsTheDraftAndOkCarriesWhatIsShown) {
    // In the tests here, a fixture made with `false` is the one whose requests are read back from
    // `edits`, `calls` or `extracted`; the tests that look at the changed document itself use the
    // default.
    Fixture f(false);
    f.open("ten.pdf", portrait_pages(10));
    // `from` and `to` are page numbers starting at 1, as the dialog shows them; the edit checked
    // below counts from 0.
    struct Row {
        std::uint64_t from, to;
        std::uint8_t style;
        std::string prefix;
        std::uint32_t start;
        std::string preview;
    };
    // The preview gives the first two labels and the last. Pages 2 to 5 make four labels, so "A-i,
    // A-ii … A-iv"; two pages need no ellipsis, three already get one. Style 5 shows the prefix
    // alone, so the start of 7 leaves no trace. With 1 to 30 on ten pages the last label is the
    // tenth letter, J.
    const std::vector<Row> rows{
        {2, 5, 2, "A-", 1, "Labels: A-i, A-ii \u2026 A-iv. Later pages keep their labels."},
        {1, 2, 0, "", 1, "Labels: 1, 2. Later pages keep their labels."},
        {1, 3, 0, "", 1, "Labels: 1, 2 \u2026 3. Later pages keep their labels."},
        {4, 4, 5, "Appendix", 7, "Labels: Appendix. Later pages keep their labels."},
        {1, 1, 9, "", 3, "Labels: 3. Later pages keep their labels."},  // unknown style: decimal
        {1, 30, 3, "", 1, "Labels: A, B \u2026 J. Later pages keep their labels."},  // to clamped
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.preview);
        // The draft's order is prefix, from, to, start, style, which differs from the order of
        // Row.
        f.app->number_draft = {row.prefix, row.from, row.to, row.start, row.style};
        f.app->dialog = st::Dialog(K::NumberPages);
        f.run(3);
        ASSERT_TRUE(f.shows(Role::Label, "Number pages"));
        EXPECT_EQ(preview_line(f), row.preview);
        // One fixture serves all the rows, so the edit of the row before must go or the count of
        // one below fails.
        f.edits.clear();
        f.h->click_node(Role::Button, "OK");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
        ASSERT_EQ(f.edits.size(), 1u);
        const auto& edit = std::get<e::NumberPages>(f.edits[0].value);
        EXPECT_EQ(edit.first, row.from - 1);
        // The clamp is in the request too, not just in the preview: 1 to 30 on ten pages asks for
        // last = 9.
        EXPECT_EQ(edit.last, std::min<std::uint64_t>(row.to, 10) - 1);
        EXPECT_EQ(edit.prefix, row.prefix);
        // The unknown style 9 is passed on as it is, although the preview shows it as decimal.
        EXPECT_EQ(edit.style, row.style);
        EXPECT_EQ(edit.start, row.start);
    }
    // The style combo lists the six styles in the table's order.
    f.app->number_draft = {"", 1, 1, 1, 1};
    f.app->dialog = st::Dialog(K::NumberPages);
    f.run(3);
    // Style codes are not list positions: code 1 is "I, II, III", the third entry, and code 2 is
    // "i, ii, iii", the second. Code that maps between the combo and the draft has to go through
    // the table.
    EXPECT_EQ(f.h->get(Role::ComboBox, "Style").value_text, "I, II, III");
    f.h->click_node(Role::ComboBox, "Style");
    f.run(2);
    // The window's own menu bar comes first in the tree.
    std::vector<std::string> listed;
    // Collecting starts at "1, 2, 3" and then takes each further menu item, which leaves out the
    // menu bar's items before it. An extra or missing style therefore shows up as a different
    // list.
    for (const auto& n : f.h->tree().nodes()) {
        if (n.role == Role::MenuItem && (!listed.empty() || n.label == "1, 2, 3")) {
            listed.push_back(n.label);
        }
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1, 2, 3", "i, ii, iii", "I, II, III", "a, b, c",
                                                "A, B, C", "None (prefix only)"}));
    f.h->act(f.h->get(Role::MenuItem, "a, b, c").id, qt::AccessAction::Click);
    f.run(2);
    // The fourth entry, at index 3, stores code 4.
    EXPECT_EQ(f.app->number_draft.style, 4);
    // Cancel applies nothing and keeps the draft.
    f.edits.clear();
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.edits.empty());
    // The combo writes to the draft at once, so Cancel has nothing to undo there: the choice made
    // before it is still the one the next opening starts from.
    EXPECT_EQ(f.app->number_draft.style, 4);
}

TEST(NumberPagesDialog, MovingFromPastToCarriesTo) {
    Fixture f(false);
    f.open("ten.pdf", portrait_pages(10));
    f.app->number_draft = {"", 2, 4, 1, 0};
    f.app->dialog = st::Dialog(K::NumberPages);
    f.run(3);
    // From 7 is past the old `to` of 4, so `to` moves up to 7 and the range is never reversed. It
    // is then one page long, hence the single label "1".
    set_number(f, "Pages", 7);
    EXPECT_EQ(f.app->number_draft.from, 7u);
    EXPECT_EQ(f.app->number_draft.to, 7u);
    EXPECT_EQ(preview_line(f), "Labels: 1. Later pages keep their labels.");
}

// The range the command presets (the handlers' tests) shows with the kept prefix, start and style.
TEST(NumberPagesDialog, ShowsThePresetRangeWithTheKeptChoices) {
    Fixture f(false);
    f.open("ten.pdf", portrait_pages(10));
    // Pages 3 to 7 are five labels counted from 4 in lower-case roman: iv, v, vi, vii, viii. The
    // preview shows the first two and the last.
    f.app->number_draft = {"B-", 3, 7, 4, 2};
    f.app->dialog = st::Dialog(K::NumberPages);
    f.run(3);
    EXPECT_EQ(f.h->get(Role::SpinButton, "Pages").value, 3.0);
    EXPECT_EQ(f.h->get(Role::SpinButton, "to").value, 7.0);
    EXPECT_TRUE(f.shows(Role::Label, "of 10"));
    EXPECT_EQ(preview_line(f), "Labels: B-iv, B-v \u2026 B-viii. Later pages keep their labels.");
}

// Pages 2 to 5 of a real manual as "i, ii, iii" after "A-": the label tree qpdf reads holds that
// range and the page after it keeps its own numbering.
TEST(NumberPagesDialog, RealEditWritesTheLabelRanges) {
    REQUIRE_QPDF();
    const auto path = quorvant_testkit::corpus_dir() / "perf" / "abuild-manual-1-100.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    Fixture f;
    f.open("abuild.pdf", read_bytes(path));
    const auto before = qpdf_json(read_bytes(path));
    f.app->number_draft = {"A-", 2, 5, 1, 2};
    f.app->dialog = st::Dialog(K::NumberPages);
    f.run(3);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    const auto j = qpdf_json(saved(f));
    // Fatal on purpose: `j` is const, and reading a missing key of a const json object with [] is
    // undefined.
    ASSERT_TRUE(j.contains("pagelabels"));
    const auto& labels = j["pagelabels"];
    bool found_range = false, found_after = false;
    for (const auto& l : labels) {
        // Label ranges are keyed by page index from 0, so index 1 is page 2, where the new range
        // starts, and index 5 is page 6, the first page after it.
        const int index = l["index"].get<int>();
        const auto& label = l["label"];
        if (index == 1) {
            found_range = true;
            // /r is the PDF name for lower-case roman numbering. qpdf's JSON writes text strings
            // with a leading "u:", so the prefix reads "u:A-".
            EXPECT_EQ(label["/S"], "/r");
            EXPECT_EQ(label["/P"], "u:A-");
            // /St may be left out when numbering starts at 1, so a missing key counts as 1.
            EXPECT_EQ(label.value("/St", 1), 1);
        }
        // An entry must start here, or the new range would run on over the later pages. Just its
        // presence is checked, as its content depends on the manual.
        if (index == 5) found_after = true;
    }
    EXPECT_TRUE(found_range) << labels.dump();
    EXPECT_TRUE(found_after) << labels.dump();
    (void)before;
}

// A prefix past the library's limit fails as an edit: the document keeps its labels.
TEST(NumberPagesDialog, AnOverlongPrefixChangesNothing) {
    Fixture f;
    f.open("ten.pdf", portrait_pages(10));
    // The prefix is 1100 characters long. OK still closes the dialog although the edit fails, so
    // the proof that nothing happened is the document's `modified` flag.
    f.app->number_draft = {std::string(1100, 'x'), 1, 2, 1, 0};
    f.app->dialog = st::Dialog(K::NumberPages);
    f.run(3);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->modified);
}

// ---- Rotate pages ----

TEST(RotatePagesDialog, ChoicesPickThePagesAndEmptyChoicesSaySo) {
    // `from` and `to` are page numbers from 1; `selected`, `current` and `turned` are indices from
    // 0. Scope is 0 for all, 1 for the selection, 2 for the range; parity 0 for both, 1 for even,
    // 2 for odd; orientation 0 for both, 1 for landscape, 2 for portrait.
    struct Row {
        std::string name;
        std::vector<std::pair<int, int>> sizes;
        std::uint8_t scope, parity, orientation;
        std::uint64_t from, to;
        std::vector<std::uint64_t> selected;
        std::uint64_t current;
        std::vector<std::uint64_t> turned;  // empty: "No pages match those choices"
    };
    const std::pair<int, int> P{612, 792}, L{792, 612}, S{600, 600};
    // Parity goes by page number, not index: even pages of five are 2 and 4, so indices 1 and 3. A
    // selection given as 3, 1 comes out ascending. A range of 2 to 9 on three pages is cut to
    // pages 2 and 3, while 5 to 9 matches nothing. Square pages count as portrait, so S, L, S, L
    // gives indices 0 and 2.
    const std::vector<Row> rows{
        {"all", {P, L, P}, 0, 0, 0, 1, 1, {}, 0, {0, 1, 2}},
        {"even of mixed", {P, L, P, L, P}, 0, 1, 0, 1, 1, {}, 0, {1, 3}},
        {"odd", {P, L, P, L, P}, 0, 2, 0, 1, 1, {}, 0, {0, 2, 4}},
        {"selection empty: current", {P, P, P, P}, 1, 0, 0, 1, 1, {}, 2, {2}},
        {"selection", {P, P, P, P}, 1, 0, 0, 1, 1, {3, 1}, 0, {1, 3}},
        {"range", {P, P, P, P, P}, 2, 0, 0, 2, 4, {}, 0, {1, 2, 3}},
        {"range past end", {P, P, P}, 2, 0, 0, 2, 9, {}, 0, {1, 2}},
        {"range beyond", {P, P, P}, 2, 0, 0, 5, 9, {}, 0, {}},
        {"even of one page", {P}, 0, 1, 0, 1, 1, {}, 0, {}},
        {"landscape of portraits", {P, P}, 0, 0, 1, 1, 1, {}, 0, {}},
        {"portrait of squares and landscapes", {S, L, S, L}, 0, 0, 2, 1, 1, {}, 0, {0, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(false);
        // OK reaches the app through this service slot. Pointing it at the app's own method makes
        // the real choice of pages run, up to the edit that the fixture records.
        f.services().rotate_with_draft = [](QuorvantApp& a) { a.rotate_with_draft(); };
        f.open("p.pdf", pdf_of_sizes(row.sizes));
        // The current page stands in when scope 1 finds no selection, as in the row with current 2
        // and turned {2}.
        f.app->docs[0].go_to_page(row.current);
        f.run(2);
        f.app->docs[0].select_pages(row.selected);
        // Degrees come first here, then from, to, scope, parity and orientation.
        f.app->rotate_draft = {180, row.from, row.to, row.scope, row.parity, row.orientation};
        f.app->dialog = st::Dialog(K::RotatePages);
        f.run(3);
        ASSERT_TRUE(f.shows(Role::Label, "Rotate Pages"));
        // Clears older messages, so that a toast found below comes from this OK.
        f.app->toast.reset();
        f.h->click_node(Role::Button, "OK");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
        if (row.turned.empty()) {
            EXPECT_TRUE(f.edits.empty());
            EXPECT_EQ(f.app->toast.value_or(""), "No pages match those choices");
        } else {
            ASSERT_EQ(f.edits.size(), 1u);
            const auto& edit = std::get<e::RotatePages>(f.edits[0].value);
            EXPECT_EQ(edit.pages, row.turned);
            EXPECT_EQ(edit.degrees, 180);
        }
    }
}

TEST(RotatePagesDialog, CombosFollowTheirValuesAndTheRangeCarriesTo) {
    Fixture f(false);
    f.open("p.pdf", portrait_pages(6));
    // Parity 7 and orientation 9 are no known codes. The combos still show an entry for them: "Odd
    // Pages Only" for the parity and both orientations for the other. 270 degrees clockwise is
    // offered as 90 counterclockwise.
    f.app->rotate_draft = {270, 1, 6, 2, 7, 9};
    f.app->dialog = st::Dialog(K::RotatePages);
    f.run(3);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Direction:").value_text, "Counterclockwise 90 degrees");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Rotate:").value_text, "Odd Pages Only");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Orientation").value_text, "Landscape and Portrait Pages");
    EXPECT_TRUE(f.shows(Role::Label, "of 6"));
    // Lowering `to` to 2 leaves the range valid, as `from` is 1. The next step puts `from` at 5,
    // past it, and so pulls `to` up to 5.
    set_number(f, "to", 2);
    EXPECT_EQ(f.app->rotate_draft.to, 2u);
    set_number(f, "From", 5);
    EXPECT_EQ(f.app->rotate_draft.from, 5u);
    EXPECT_EQ(f.app->rotate_draft.to, 5u);
    // The range fields are off unless the range is chosen.
    f.h->click_node(Role::RadioButton, "All");
    f.run(2);
    EXPECT_EQ(f.app->rotate_draft.scope, 0);
    EXPECT_TRUE(f.h->get(Role::SpinButton, "From").disabled);
    // Cancel leaves the document alone.
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.edits.empty());
}

// The kept direction, filters and range show as chosen (the command's presets of `to` and the
// scope are the handlers' tests).
TEST(RotatePagesDialog, ShowsTheKeptChoices) {
    Fixture f(false);
    f.open("p.pdf", portrait_pages(7));
    f.app->rotate_draft = {180, 3, 7, 0, 1, 2};
    f.app->dialog = st::Dialog(K::RotatePages);
    f.run(3);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Direction:").value_text, "180 degrees");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Rotate:").value_text, "Even Pages Only");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Orientation").value_text, "Portrait Pages");
    EXPECT_TRUE(f.h->get(Role::RadioButton, "All").toggled.value_or(false));
    // The kept start of the range is shown even though the scope is "All" and the range isn't in
    // use.
    EXPECT_EQ(f.h->get(Role::SpinButton, "From").value, 3.0);
}

// 90° of the even pages of a mixed file, saved: qpdf reads /Rotate 90 on exactly those pages.
TEST(RotatePagesDialog, RealEditTurnsExactlyTheEvenPages) {
    REQUIRE_QPDF();
    Fixture f;
    f.services().rotate_with_draft = [](QuorvantApp& a) { a.rotate_with_draft(); };
    f.open("mixed.pdf", pdf_of_sizes({{612, 792}, {792, 612}, {612, 792}, {792, 612}, {600, 600}}));
    f.app->rotate_draft = {90, 1, 5, 0, 1, 0};
    f.app->dialog = st::Dialog(K::RotatePages);
    f.run(3);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    const auto j = qpdf_json(saved(f));
    // In qpdf's JSON the second element of "qpdf" maps objects by keys such as "obj:3 0 R", while
    // "pages" holds bare references such as "3 0 R"; hence the "obj:" put in front.
    const auto& objects = j["qpdf"][1];
    std::vector<int> rot;
    for (const auto& p : j["pages"]) {
        const auto& page = objects["obj:" + p["object"].get<std::string>()]["value"];
        // A page without /Rotate is unturned. Looking at the page's own dictionary is enough,
        // because the page tree that pdf_of_sizes writes has no /Rotate to inherit.
        rot.push_back(page.contains("/Rotate") ? page["/Rotate"].get<int>() : 0);
    }
    EXPECT_EQ(rot, (std::vector<int>{0, 90, 0, 90, 0}));
}

// ---- Replace pages ----

quorvant_ui::app::ReplaceDraft replace_draft(Fixture& f, std::vector<std::uint64_t> targets,
                                             std::uint64_t m, quorvant_engine::doc_state::Bytes src = {}) {
    // Builds the draft as it stands once a source file is chosen. `targets` must not be empty and
    // should ascend, since the shown range comes from its ends: {2, 6} gives 3 to 7. When `src` is
    // given, `m` has to be its real page count; nothing here checks that.
    quorvant_ui::app::ReplaceDraft d;
    d.doc = f.app->docs[*f.app->active].doc;
    // Remembers the document's change counter now. An edit made after this call makes the draft
    // out of date, which the test with an edit in between relies on.
    d.revision = f.app->tab_document(*f.app->active)->changes;
    d.name = "five.pdf";
    d.source = src ? src : shared(portrait_pages(m));
    d.source_page_count = m;
    d.targets = std::move(targets);
    d.from = d.targets.front() + 1;
    d.to = d.targets.back() + 1;
    return d;
}

TEST(ReplacePagesDialog, CountsComeFromTheSelectionUntilTheRangeIsEdited) {
    Fixture f(false);
    f.services().replace_pages = [](QuorvantApp& a) { a.replace_with_draft(); };
    f.open("ten.pdf", portrait_pages(10));
    // Two separate pages are targeted, although the fields show the whole span 3 to 7.
    f.app->replace_draft = replace_draft(f, {2, 6}, 5);
    f.app->dialog = st::Dialog(K::ReplacePages);
    f.run(3);
    ASSERT_TRUE(f.shows(Role::Label, "Replace Pages"));
    EXPECT_EQ(f.h->get(Role::SpinButton, "Original: replace pages").value, 3.0);
    EXPECT_EQ(f.h->get(Role::SpinButton, "to").value, 7.0);
    EXPECT_TRUE(f.shows(Role::Label, "of 10"));
    const auto& first = f.h->get(Role::SpinButton, "Replacement: pages of five.pdf");
    // With two targets and five source pages the last possible start is 5 - 2 + 1 = 4. Counting
    // the shown range, five pages, would leave only 1.
    EXPECT_EQ(first.max, 4.0);
    EXPECT_TRUE(f.shows(Role::Label, "to 2"));
    EXPECT_TRUE(f.shows(Role::Label, "of 5"));
    EXPECT_FALSE(disabled(f, "OK"));

    // `to` edited to 6: four pages (3 to 6), and `first` at most 2.
    f.app->replace_draft->first = 4;
    set_number(f, "to", 6);
    // From here the range counts, not the selection: 3 to 6 is four pages, so the start is at most
    // 5 - 4 + 1 = 2 and the source pages run from 2 to 5.
    EXPECT_TRUE(f.app->replace_draft->range_edited);
    EXPECT_EQ(f.app->replace_draft->first, 2u);
    EXPECT_EQ(f.h->get(Role::SpinButton, "Replacement: pages of five.pdf").max, 2.0);
    EXPECT_TRUE(f.shows(Role::Label, "to 5"));
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    // OK lets go of the draft, and with it the app's hold on the source bytes; Cancel, in the next
    // test, keeps it.
    EXPECT_FALSE(f.app->replace_draft);
    ASSERT_EQ(f.edits.size(), 1u);
    const auto& edit = std::get<e::ReplacePages>(f.edits[0].value);
    // Indices 3 to 5 are now included and 6 is gone, though the selection was 2 and 6. The lists
    // pair up one to one: page 3 gets source page 2, and so on to page 6 with source page 5.
    EXPECT_EQ(edit.pages, (std::vector<std::uint64_t>{2, 3, 4, 5}));
    EXPECT_EQ(edit.source_pages, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(edit.source_name, "five.pdf");
}

TEST(ReplacePagesDialog, TooShortAFileDisablesOkAndCancelKeepsTheDraft) {
    Fixture f(false);
    f.services().replace_pages = [](QuorvantApp& a) { a.replace_with_draft(); };
    f.open("ten.pdf", portrait_pages(10));
    // Three targets against a source of one page: no start fits.
    f.app->replace_draft = replace_draft(f, {0, 1, 2}, 1);
    f.app->dialog = st::Dialog(K::ReplacePages);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "The replacement file doesn't have that many pages."));
    EXPECT_TRUE(disabled(f, "OK"));
    // Clicking the disabled button must do nothing at all, so the dialog has to be still there
    // afterwards.
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_TRUE(f.app->dialog);
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.app->replace_draft);
    EXPECT_TRUE(f.edits.empty());
}

// Pages 3 and 7 of the manual replaced by the two pages of a form: the page count stays, the
// replaced pages draw like the source's pages; another edit in between makes OK change nothing.
TEST(ReplacePagesDialog, RealReplacementAndTheDocumentChangedNotice) {
    REQUIRE_QPDF();
    const auto manual = quorvant_testkit::corpus_dir() / "perf" / "abuild-manual-1-100.pdf";
    const auto form = quorvant_testkit::corpus_dir() / "pdfjs" / "form_two_pages.pdf";
    if (!std::filesystem::exists(manual) || !std::filesystem::exists(form)) {
        GTEST_SKIP() << "corpus missing";
    }
    const std::string source = read_bytes(form);
    // A new fixture for each pass, so the edited document of the first can't reach the second.
    for (const bool edit_between : {false, true}) {
        SCOPED_TRACE(edit_between);
        Fixture f;
        f.services().replace_pages = [](QuorvantApp& a) { a.replace_with_draft(); };
        f.open("abuild.pdf", read_bytes(manual));
        const std::uint64_t pages = f.app->tab_document(0)->info.pages.size();
        // The draft has to be made before the edit below, or it would hold the newer revision and
        // nothing would look changed.
        f.app->replace_draft = replace_draft(f, {2, 6}, 2, shared(source));
        f.app->replace_draft->name = "form_two_pages.pdf";
        if (edit_between) {
            // Turns page 1, which is not a target, so the texts compared below differ only if the
            // replacement ran.
            ASSERT_TRUE(f.app->services().commands.apply_edit(*f.app, e::RotatePages{{0}, 90}));
        }
        f.app->dialog = st::Dialog(K::ReplacePages);
        f.run(3);
        f.app->toast.reset();
        f.h->click_node(Role::Button, "OK");
        f.run(3);
        const std::string out = saved(f);
        const auto j = qpdf_json(out);
        // Replacing is one page for one, so the count holds in both passes, whether the edit ran
        // or was refused.
        EXPECT_EQ(j["pages"].size(), pages);
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("out.pdf"), out);
        // Text of a single page, written to standard output by the "-". Comparing it tells which
        // file a page came from without rendering.
        auto text = [&](const std::string& file, int page) {
            return quorvant_testkit::run_tool(
                       {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"})
                .out;
        };
        if (edit_between) {
            EXPECT_EQ(f.app->toast.value_or(""),
                      "The document changed while you were choosing a file, so nothing was "
                      "changed.");
            EXPECT_EQ(text(dir.file("out.pdf"), 3), text(manual.string(), 3));
        } else {
            EXPECT_EQ(text(dir.file("out.pdf"), 3), text(form.string(), 1));
            EXPECT_EQ(text(dir.file("out.pdf"), 7), text(form.string(), 2));
            // Page 4 lies inside the shown span 3 to 7 but was not selected, so it must keep the
            // manual's text.
            EXPECT_EQ(text(dir.file("out.pdf"), 4), text(manual.string(), 4));
        }
    }
}

// ---- Extract pages ----

TEST(ExtractPagesDialog, HintResultLineAndExtractFollowThePages) {
    Fixture f(false);
    f.open("ten.pdf", portrait_pages(10));
    f.run(2);
    // Index 3 is page 4, the page the hint falls back to when nothing is selected.
    f.app->docs[0].go_to_page(3);
    f.run(2);
    f.app->extract_draft = {"ten", "", false, false};
    f.app->dialog = st::Dialog(K::Extract);
    f.run(3);
    ASSERT_TRUE(f.shows(Role::Label, "Extract pages"));
    // The hint is exposed as the field's description, apart from its typed text, which is still
    // empty.
    EXPECT_EQ(f.h->get(Role::TextField, "Pages").description, "4");
    // Two selected pages give their range as the hint.
    const std::vector<std::uint64_t> sel{5, 6};
    f.app->docs[0].select_pages(sel);
    f.run(2);
    EXPECT_EQ(f.h->get(Role::TextField, "Pages").description, "6-7");
    EXPECT_TRUE(f.shows(Role::Label, "2 pages selected."));
    f.app->docs[0].select_pages({});
    f.app->docs[0].go_to_page(3);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "1 page selected."));
    EXPECT_FALSE(disabled(f, "Extract"));
    struct Row {
        std::string typed, line;
        bool ok;
    };
    // Pages 2, 3, 4 and 9 make four. "12" is past the ten pages and "x" is no number; for both the
    // test looks just at the button, which must be off.
    const std::vector<Row> rows{
        {"2-4, 9", "4 pages selected.", true},
        {"12", "", false},
        {"x", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        f.app->extract_draft.pages = row.typed;
        f.run(2);
        if (row.ok) {
            EXPECT_TRUE(f.shows(Role::Label, row.line));
        }
        EXPECT_EQ(disabled(f, "Extract"), !row.ok);
    }
    // Back to an empty field, so the current page applies again and Extract can be clicked after
    // the bad "x".
    f.app->extract_draft.pages = "";
    f.run(2);
    f.h->click_node(Role::CheckBox, "Delete pages after extracting");
    f.run(2);
    EXPECT_TRUE(f.app->extract_draft.delete_after);
    f.h->click_node(Role::Button, "Extract");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"extract"}));
    // The choice outlives the dialog, as the draft isn't reset by extracting.
    EXPECT_TRUE(f.app->extract_draft.delete_after);
}

TEST(ExtractPagesDialog, PagesToExtract) {
    quorvant_ui::app::ExtractDraft d;
    // Turns a failed result into the impossible page list {999}, so a wrong failure shows up as a
    // plain mismatch instead of reading a value that isn't there.
    auto ok = [](auto r) { return r ? *r : std::vector<std::uint64_t>{999}; };
    // With nothing typed the passed selection is used, sorted and without repeats. An empty
    // selection, or an index past the end such as 5 in three pages, is an error.
    EXPECT_EQ(ok(d.pages_to_extract(10, {4, 1, 4})), (std::vector<std::uint64_t>{1, 4}));
    EXPECT_FALSE(d.pages_to_extract(10, {}));
    EXPECT_FALSE(d.pages_to_extract(3, {5}));
    // Typed pages keep their order and lose their repeats.
    d.pages = " 5-3, 8, 4 ";
    // "5-3" counts down to 5, 4, 3, then comes 8, and the final 4 is dropped as a repeat. The
    // selection {0} plays no part once something is typed.
    EXPECT_EQ(ok(d.pages_to_extract(10, {0})), (std::vector<std::uint64_t>{4, 3, 2, 7}));
    d.pages = "0";
    EXPECT_EQ(d.pages_to_extract(10, {0}).error(), "page 0 is out of range (1\u201310)");
    d.pages = " , ;";
    // Separators alone count as typed input without pages: an error, not a return to the selection
    // {0}.
    EXPECT_EQ(d.pages_to_extract(10, {0}).error(), "No pages selected");
}

// A real file: the typed range decides the order of the extracted pages.
TEST(ExtractPagesDialog, TypedOrderOfARealFile) {
    const auto path = quorvant_testkit::corpus_dir() / "perf" / "pdf-spec-1-100.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    {
        // The inner block ends the fixture before the wait below, so the wait covers the workers
        // it leaves behind.
        Fixture f(false);
        f.open("spec.pdf", read_bytes(path));
        f.run(2);
        f.app->extract_draft = {"spec", "5-3, 3", false, false};
        f.app->dialog = st::Dialog(K::Extract);
        f.run(3);
        // "5-3, 3" names page 3 twice but it counts once, so three pages and the order 5, 4, 3.
        EXPECT_TRUE(f.shows(Role::Label, "3 pages selected."));
        f.h->click_node(Role::Button, "Extract");
        f.run(3);
        EXPECT_EQ(f.calls, (std::vector<std::string>{"extract"}));
        EXPECT_EQ(f.extracted, (std::vector<std::uint64_t>{4, 3, 2}));
    }
    // As in the split test below: the long file's render workers finish before the process
    // may exit.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

TEST(RangeOf, RunsUpAndDown) {
    using quorvant_ui::workflows::combine_ui::parts::range_of;
    // Indices from 0 become page numbers from 1. Neighbours join in either direction, so 4, 3, 2
    // reads "5-3", but steps of two don't join, and a repeat is kept: 1, 1 gives "2, 2". The order
    // of the list survives, which the extraction order depends on.
    const std::vector<std::pair<std::vector<std::uint64_t>, std::string>> rows{
        {{}, ""},
        {{3}, "4"},
        {{2, 3, 4, 7}, "3-5, 8"},
        {{4, 3, 2, 7}, "5-3, 8"},
        {{0, 2, 4}, "1, 3, 5"},
        {{1, 1}, "2, 2"},
    };
    for (const auto& [pages, text] : rows) EXPECT_EQ(range_of(pages), text);
}

// ---- Split document ----

TEST(SplitDialog, PreviewAndOfferFollowTheMode) {
    Fixture f(false);
    f.open("ten.pdf", portrait_pages(10));
    struct Row {
        std::string name;
        SplitMode mode;
        std::uint64_t per_file;
        std::vector<std::uint64_t> selected;
        std::string line;
        bool offered;
    };
    // Ten pages by three give 3, 3, 3 and 1, so four files. Ten per file would give back the same
    // document, so it isn't offered. Indices 3 and 7 cut before pages 4 and 8: 1-3, 4-7, 8-10. By
    // size, the line promises no count.
    const std::vector<Row> rows{
        {"3 per file", SplitMode::PagesPerFile, 3, {}, "Creates 4 files from 10 pages.", true},
        {"10 per file", SplitMode::PagesPerFile, 10, {}, "Creates 1 file from 10 pages.", false},
        {"before selected", SplitMode::BeforeSelected, 1, {3, 7}, "Creates 3 files from 10 pages.", true},
        {"fallback", SplitMode::BeforeSelected, 5, {}, "Creates 2 files from 10 pages.", true},
        {"by size", SplitMode::FileSize, 1, {}, "Each file holds as many of the 10 pages as fit.", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        f.app->split_mode = row.mode;
        f.app->pages_per_file = row.per_file;
        f.app->docs[0].select_pages(row.selected);
        f.app->dialog = st::Dialog(K::Split);
        f.run(3);
        ASSERT_TRUE(f.shows(Role::Label, "Split document"));
        EXPECT_TRUE(f.shows(Role::Label, row.line));
        EXPECT_EQ(disabled(f, "Split"), !row.offered);
        if (row.name == "fallback") {
            // Showing the dialog rewrites the app's mode: "before selected" without a selection
            // turns into pages per file, here five each.
            EXPECT_EQ(f.app->split_mode, SplitMode::PagesPerFile);
            EXPECT_TRUE(f.h->get(Role::RadioButton, "Number of pages").toggled.value_or(false));
        }
        // No bookmarks: the radio counts none and cannot be chosen.
        EXPECT_TRUE(f.h->get(Role::RadioButton, "Top-level bookmarks (0)").disabled);
        EXPECT_EQ(f.h->get(Role::RadioButton,
                           "Before each selected page (select pages in Organize)").disabled,
                  row.selected.empty());
        f.h->click_node(Role::Button, "Cancel");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
    }
    // Each row was cancelled, so nothing may have been asked for yet.
    EXPECT_TRUE(f.calls.empty());
    // Split hands the request on.
    f.app->split_mode = SplitMode::PagesPerFile;
    f.app->pages_per_file = 3;
    f.app->dialog = st::Dialog(K::Split);
    f.run(3);
    f.h->click_node(Role::Button, "Split");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"split(3)"}));
}

TEST(SplitDialog, BySizeOnOnePageIsOffered) {
    Fixture f(false);
    f.open("one.pdf", portrait_pages(1));
    // One page can't be cut by count, yet this mode stays on offer because it isn't judged by a
    // number of files.
    f.app->split_mode = SplitMode::FileSize;
    f.app->dialog = st::Dialog(K::Split);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "Each file holds as many of the 1 pages as fit."));
    EXPECT_FALSE(disabled(f, "Split"));
}

TEST(SplitPlan, MaxBytesTruncatesAndSaturates) {
    // A megabyte is 1048576 bytes here. 0.05 of it is 52428.8 and loses its fraction; 1/1048576
    // gives exactly one byte. Negative values and NaN give 0 and 1e300 the largest value, because
    // converting such doubles to an unsigned integer directly is undefined.
    const std::vector<std::pair<double, std::uint64_t>> rows{
        {2.0, 2097152},          {0.05, 52428},       {-1.0, 0},
        {0.0, 0},                {1e300, UINT64_MAX}, {std::nan(""), 0},
        {1.0 / 1048576.0, 1},
    };
    for (const auto& [mb, bytes] : rows) {
        quorvant_ui::dialogs::SplitPlan p;
        p.megabytes = mb;
        EXPECT_EQ(p.max_bytes(), bytes) << mb;
    }
}

}  // namespace

namespace {

// A bookmarked manual: the radio counts the top-level bookmarks' split points and, chosen,
// offers the bookmark split with its part count.
TEST(SplitDialog, BookmarksOfARealFile) {
    const auto path = quorvant_testkit::corpus_dir() / "perf" / "pdf-spec-1-100.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    {
        Fixture f(false);
        f.open("spec.pdf", read_bytes(path));
        // The expected count is asked of the engine, so the test doesn't fix the number of
        // bookmarks in the corpus file. At least two cuts are needed for the split to mean
        // anything.
        const auto cuts = quorvant_engine::splitting::bookmark_splits(f.app->session, f.app->docs[0].doc);
        ASSERT_GE(cuts.size(), 2u);
        f.app->split_mode = SplitMode::Bookmarks;
        f.app->dialog = st::Dialog(K::Split);
        f.run(3);
        const std::string radio = "Top-level bookmarks (" + std::to_string(cuts.size()) + ")";
        EXPECT_FALSE(f.h->get(Role::RadioButton, radio).disabled);
        EXPECT_TRUE(f.h->get(Role::RadioButton, radio).toggled.value_or(false));
        std::vector<std::uint64_t> at;
        for (const auto& c : cuts) at.push_back(c.first);
        // Works out the parts from the cuts with the organizer's own rule, so the dialog's line
        // has to agree with it. The 100 is the file's page count and must match the one in the
        // label.
        const auto parts = quorvant_organize::import::combine::split_ranges(
            100, quorvant_organize::SplitRule{at});
        EXPECT_TRUE(f.shows(Role::Label, "Creates " + std::to_string(parts.size()) +
                                             " files from 100 pages."));
        f.h->click_node(Role::Button, "Split");
        f.run(3);
        EXPECT_EQ(f.calls.size(), 1u);
    }
    // The render workers of the long file, let go of with the window, finish before the
    // process may exit: one still running then would outlive the render pool's statics.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

}  // namespace

}  // namespace page_dialogs_test

#undef REQUIRE_QPDF
