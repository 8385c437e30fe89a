// The export screen through the real dialog host, its page range chooser, and the export job
// writing real files from corpus documents: page pictures beside mutool's, text beside
// pdftotext's, embedded images beside pdfimages' list, write failures, and the notice's count
// and sentence while the job runs on its own thread.

#include "dialogs_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/page_range.hpp"
#include "quorvant_ui/workflows/export_ui.hpp"
#include "quorvant_ui/workflows/files.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sstream>

namespace export_test {

namespace {

using namespace dialogs_test;
namespace eu = quorvant_ui::workflows::export_ui;
namespace ej = quorvant_engine::export_job;
namespace fs = std::filesystem;
using quorvant_ui::dialogs::marks_ui::PageRange;
using Parity = PageRange::PageParity;
using st::ExportKind;

// Used as an upper end it means "up to the last page". Used as both ends and as the count, it
// checks the arithmetic at the top of the type: kMax to kMax of kMax pages must give the single
// index kMax - 1, with no wrap and no walk up from page 1.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::string corpus(const std::string& rel) { return (quorvant_testkit::corpus_dir() / rel).string(); }

// Callers return early on false, so on a developer's machine a missing tool lets the test pass
// without its comparison. With CI set in the environment, to whatever value, the same gap is
// recorded as a failure.
bool have(const std::string& tool) {
    if (quorvant_testkit::tool_exists(tool)) return true;
    if (std::getenv("CI")) ADD_FAILURE() << tool << " missing";
    return false;
}

// ---- the page range ----

TEST(PageRange, PagesOfEveryChoice) {
    // The range's two numbers are page numbers counted from 1, both ends included, while the
    // expected lists hold indexes counted from 0. Even and odd go by the page number: odd within 2
    // to 7 means pages 3, 5 and 7, so indexes 2, 4 and 6. The last member of the range, when true,
    // makes the two numbers irrelevant but still applies the parity.
    struct Row {
        const char* what;
        PageRange range;
        std::uint64_t count;
        std::vector<std::uint64_t> pages;
    } rows[] = {
        {"all pages", {1, kMax, Parity::All, true}, 5, {0, 1, 2, 3, 4}},
        {"all pages, even", {1, kMax, Parity::Even, true}, 5, {1, 3}},
        {"all pages, odd", {1, kMax, Parity::Odd, true}, 5, {0, 2, 4}},
        {"2 to 4 of 10", {2, 4, Parity::All, false}, 10, {1, 2, 3}},
        {"from 0 counts as 1", {0, 3, Parity::All, false}, 10, {0, 1, 2}},
        {"to past the end", {8, 40, Parity::All, false}, 10, {7, 8, 9}},
        {"to at its start value", {9, kMax, Parity::All, false}, 10, {8, 9}},
        {"7 to 3", {7, 3, Parity::All, false}, 10, {}},
        {"no pages, all", {1, kMax, Parity::All, true}, 0, {}},
        {"no pages, from 1", {1, 1, Parity::All, false}, 0, {}},
        {"even of one page", {1, kMax, Parity::Even, true}, 1, {}},
        {"odd within 2 to 7", {2, 7, Parity::Odd, false}, 10, {2, 4, 6}},
        {"the range ignored for all pages", {7, 3, Parity::All, true}, 3, {0, 1, 2}},
        {"the last page of a huge count", {kMax, kMax, Parity::All, false}, kMax, {kMax - 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.range.pages(r.count), r.pages);
    }
}

// Drawing the row brings the numbers within the document's pages, enabled or not.
TEST(PageRange, DrawingHoldsTheNumbersWithinThePages) {
    PageRange range;
    // The drawing callback captures the count by reference, so assigning a new value below changes
    // the limits the next frame applies.
    std::uint64_t count = 10;
    qt::Harness h([&](qt::Ui& ui) { range.ui(ui, count); }, {900, 200});
    h.step();
    EXPECT_EQ(range.to, 10u);
    EXPECT_EQ(range.from, 1u);
    // All pages: the number fields are disabled and keep their values.
    const auto& from_field = h.get(Role::SpinButton, "Pages from");
    EXPECT_TRUE(from_field.disabled);
    EXPECT_EQ(from_field.value, 1.0);

    // A longer document keeps the end chosen for the first until the user changes it.
    range.all_pages = false;
    // The limit only brings numbers down to the page count. 10 already lies within 20 pages, so it
    // stays, and the range still gives 10 pages.
    count = 20;
    h.step();
    EXPECT_FALSE(h.get(Role::SpinButton, "to").disabled);
    EXPECT_EQ(range.pages(20).size(), 10u);
    EXPECT_EQ(range.to, 10u);

    // No document: both fields accept only 1.
    range.from = 5;
    // With no pages the fields' upper limit is 1, not 0, which pulls 5 down to 1. The range stays
    // empty all the same, because pages() goes by the count it is given.
    count = 0;
    h.step();
    EXPECT_EQ(range.from, 1u);
    EXPECT_EQ(range.to, 1u);
    EXPECT_TRUE(range.pages(0).empty());

    // The subset drop-down: the three entries, the chosen one closing it.
    count = 10;
    h.step();
    EXPECT_EQ(h.get(Role::ComboBox, "Subset").value_text, "All pages in range");
    h.click_node(Role::ComboBox, "Subset");
    // The menu entries can be looked up only once the opened drop-down has been drawn, so frames
    // have to run between the two clicks.
    h.run(2);
    h.act(h.get(Role::MenuItem, "Odd pages only").id, qt::AccessAction::Click);
    h.run(2);
    EXPECT_EQ(range.subset, Parity::Odd);
    EXPECT_EQ(h.get(Role::ComboBox, "Subset").value_text, "Odd pages only");
    // Going back to all pages leaves the subset alone, so the result is the odd pages 1, 3, 5, 7
    // and 9 of the ten, not all of them.
    h.click_node(Role::RadioButton, "All pages");
    h.run(2);
    EXPECT_TRUE(range.all_pages);
    EXPECT_EQ(range.pages(10), (std::vector<std::uint64_t>{0, 2, 4, 6, 8}));
}

// ---- names and the resolution note ----

TEST(ExportNames, ByKindAndPageCount) {
    // The page argument here is the number as printed in the name. embedded_image_name below takes
    // an index from 0 instead, so its 2 becomes "Page_3"; mixing the two shifts names by one page.
    EXPECT_EQ(eu::page_image_name("report", 7, eu::kPng), "report_page_7.png");
    EXPECT_EQ(eu::page_image_name("report", 3, eu::kTiff), "report_page_3.tif");
    EXPECT_EQ(eu::page_image_name("report", 12, eu::kJpeg), "report_page_12.jpg");
    EXPECT_EQ(eu::text_name("report"), "report.txt");
    // The page number is padded to the digits of the page count: 9 pages give "3", 12 give "03"
    // and 250 give "007". The image number has at least four digits and grows past that, so 12345
    // isn't cut.
    struct Row {
        std::uint64_t page, count, number;
        const char* name;
    } rows[] = {
        {2, 9, 1, "report_Page_3_Image_0001.png"},
        {2, 12, 1, "report_Page_03_Image_0001.png"},
        {6, 250, 12, "report_Page_007_Image_0012.png"},
        {0, 1, 12345, "report_Page_1_Image_12345.png"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(eu::embedded_image_name("report", r.page, r.count, r.number, "png"), r.name);
    }
}

// Sizes are in points, 72 to the inch. A4 at 600 dpi is about 4961 by 7016 pixels and gets no
// note, however many such pages there are. A0 would be about 19866 by 28087 pixels, which is drawn
// at a lower resolution and has to be mentioned.
TEST(ExportNames, ResolutionNoteOnlyForReducedPages) {
    const std::pair<float, float> a4{595.276f, 841.89f}, a0{2383.94f, 3370.39f};
    const std::vector<std::pair<float, float>> sizes(200, a4), large(3, a0);
    std::vector<std::uint64_t> pages(200);
    for (std::uint64_t i = 0; i < pages.size(); ++i) pages[i] = i;
    EXPECT_EQ(eu::resolution_note(sizes, pages, 600), "");
    const std::vector<std::uint64_t> three{0, 1, 2};
    // The expected figure comes from the same function that sets the reduced resolution, so the
    // test follows a change of the size limit. Rounding down keeps the note from promising more
    // than the page gets.
    const double lowest = ej::effective_dpi(a0, 600);
    EXPECT_EQ(eu::resolution_note(large, three, 600),
              " (3 at " + std::to_string(static_cast<int>(std::floor(lowest))) +
                  " dpi, the largest size they can be drawn at)");
    // A whole resolution is written without decimals, and a fractional one keeps its fraction.
    EXPECT_EQ(eu::resolution_text(150), "150 pixels/inch");
    EXPECT_EQ(eu::resolution_text(72.5), "72.5 pixels/inch");
}

// ---- the screen ----

// Clicks a drop-down's face and then one of its entries.
void choose(Fixture& f, std::string_view combo, std::string_view entry) {
    f.h->click_node(Role::ComboBox, combo);
    // These frames draw the opened menu so its entry can be found. The two after the second click
    // let the choice reach the settings, which callers read straight away.
    f.run(2);
    f.h->act(f.h->get(Role::MenuItem, entry).id, qt::AccessAction::Click);
    f.run(2);
}

// The widget of this role and label inside the open dialog: the window around it has buttons
// of the same names.
const qt::AccessNode& in_dialog(Fixture& f, Role role, std::string_view label) {
    const auto& tree = f.h->tree();
    // Several nodes may share the role and label, so each match is followed up through its parents
    // until a dialog is met. A match outside the dialog is passed over and the search goes on.
    for (const auto& n : tree.nodes()) {
        if (n.role != role || n.label != label) continue;
        for (const auto* up = tree.get(n.parent); up; up = tree.get(up->parent)) {
            if (up->role == Role::Dialog) return n;
            // A node that is its own parent ends the climb; without this stop the loop would stay
            // on it forever.
            if (up->parent == up->id) break;
        }
    }
    // Throwing fails the test with the missing label in the message, and leaves callers free to
    // use the returned reference without a check.
    throw std::runtime_error("no " + std::string(label) + " in the dialog");
}

// Goes through in_dialog and an accessibility click on that node's id, since a search by role and
// label alone could land on the window's button of the same name.
void press(Fixture& f, std::string_view label) {
    f.h->act(in_dialog(f, Role::Button, label).id, qt::AccessAction::Click);
    f.run(2);
}

std::string tracemonkey() { return quorvant_testkit::read_file(corpus("pdfjs/tracemonkey.pdf")); }

TEST(ExportScreen, ImageOptionsAndQuality) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    f.open("tracemonkey.pdf", tracemonkey());
    f.app->dialog = st::Dialog::export_of(ExportKind::Image);
    f.run(4);
    // The reference sees the same settings object the drop-downs write to, so each choice can be
    // checked while the dialog is still open.
    auto& s = *f.app->export_settings;
    EXPECT_TRUE(f.shows(Role::Label, "Export to Image"));
    EXPECT_EQ(f.h->get(Role::ComboBox, "Resolution").value_text, "150 pixels/inch");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Format").value_text, "PNG");
    EXPECT_FALSE(f.shows(Role::Slider, "Quality"));
    EXPECT_TRUE(f.shows(Role::Label, "One PNG file per page, named after the document."));

    choose(f, "Resolution", "300 pixels/inch");
    EXPECT_EQ(s.resolution, 300);
    choose(f, "Format", "JPEG");
    EXPECT_EQ(s.format, eu::kJpeg);
    EXPECT_EQ(s.quality, 85);
    EXPECT_TRUE(f.shows(Role::Slider, "Quality"));
    EXPECT_TRUE(f.shows(Role::Label, "One JPEG file per page, named after the document."));
    // Choosing JPEG again keeps the quality; PNG and back to JPEG starts it over.
    s.quality = 40;
    choose(f, "Format", "JPEG");
    EXPECT_EQ(s.quality, 40);
    choose(f, "Format", "PNG");
    EXPECT_FALSE(f.shows(Role::Slider, "Quality"));
    choose(f, "Format", "JPEG");
    EXPECT_EQ(s.quality, 85);

    // "Export" asks the host to export and close; the settings stay for the next opening.
    press(f, "Export");
    // The fixture's host only records the request as a line here and writes no file. The last
    // notice test puts the default start_export back to get a real export.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"export(0)"}));
    EXPECT_FALSE(f.app->dialog);
    f.app->dialog = st::Dialog::export_of(ExportKind::Image);
    f.run(2);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Resolution").value_text, "300 pixels/inch");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Format").value_text, "JPEG");
}

TEST(ExportScreen, SmallestImageSizeAndTextNote) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    f.open("tracemonkey.pdf", tracemonkey());
    f.app->dialog = st::Dialog::export_of(ExportKind::AllImages);
    f.run(4);
    EXPECT_TRUE(f.shows(Role::Label, "Export All Images"));
    EXPECT_EQ(f.h->get(Role::ComboBox, "Exclude images smaller than").value_text, "No limit");
    choose(f, "Exclude images smaller than", "16 pixels");
    EXPECT_EQ(f.app->export_settings->minimum_size, 16u);
    // "No limit" is stored as 0, the same value the image listing takes for leaving nothing out by
    // size.
    choose(f, "Exclude images smaller than", "No limit");
    EXPECT_EQ(f.app->export_settings->minimum_size, 0u);
    press(f, "Cancel");
    EXPECT_TRUE(f.calls.empty());

    f.app->dialog = st::Dialog::export_of(ExportKind::Text);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "Export to Text"));
    EXPECT_TRUE(f.shows(Role::Label, "Plain text in reading order; pages are separated by form feeds."));
}

TEST(ExportScreen, ExportDisabledWithoutPages) {
    QV_REQUIRE_CORPUS();
    {
        SCOPED_TRACE("no document");
        Fixture f;
        f.app->dialog = st::Dialog::export_of(ExportKind::Text);
        f.run(2);
        EXPECT_TRUE(in_dialog(f, Role::Button, "Export").disabled);
    }
    SCOPED_TRACE("an empty range");
    Fixture f;
    f.open("tracemonkey.pdf", tracemonkey());
    // The settings belong to the app and not to the dialog, so the range can be set before the
    // dialog opens.
    auto& range = f.app->export_settings->range;
    range.all_pages = false;
    // Both numbers lie within the document's 14 pages, so drawing the dialog leaves them as they
    // are and doesn't swap them. 7 to 3 holds no page and disables the button; changing the end to
    // 9 gives three pages and enables it again in the same open dialog.
    range.from = 7;
    range.to = 3;
    f.app->dialog = st::Dialog::export_of(ExportKind::Image);
    f.run(2);
    EXPECT_TRUE(in_dialog(f, Role::Button, "Export").disabled);
    range.to = 9;
    f.run(2);
    EXPECT_FALSE(in_dialog(f, Role::Button, "Export").disabled);
}

// ---- real exports ----

// A job over a corpus file opened in a session of its own, writing into a temporary folder.
struct JobFixture {
    // Declared first, so it is destroyed last: the session is gone before the folder object is.
    quorvant_testkit::TempDir dir;
    quorvant_engine::Session session;
    std::optional<quorvant_engine::doc_state::DocId> id;

    // A failed open is recorded with EXPECT, because ASSERT can't return from a constructor. The
    // id then stays empty.
    explicit JobFixture(const std::string& rel) {
        const auto text = quorvant_testkit::read_file(corpus(rel));
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
        auto opened = session.open(fs::path(rel).filename().string(), {}, bytes, std::nullopt);
        EXPECT_TRUE(opened);
        if (opened) id = *opened;
    }
    // Requires that the open in the constructor succeeded, since it dereferences both the id and
    // the result of the lookup.
    const quorvant_engine::document::Document& doc() { return **session.find(*id); }

    // Leaves resolution, format, quality and smallest image size at the job's own defaults; tests
    // set what they need before running it. Page values are indexes from 0.
    eu::ExportJob job(ExportKind kind, std::vector<std::uint64_t> pages) {
        eu::ExportJob j;
        j.source = ej::export_source(doc());
        j.stem = quorvant_ui::workflows::files::export_stem(doc().name);
        // Has to come before the progress record is made, which takes its total from j.pages; the
        // parameter itself is empty after the move.
        j.pages = std::move(pages);
        j.kind = kind;
        j.folder = dir.path();
        j.folder_text = dir.path();
        j.progress = std::make_shared<eu::ProgressRecord>(
            eu::ExportProgress{0, j.pages.size(), std::nullopt});
        // The job shares the session's export service, which is also the one the image tests ask
        // for the listing and bytes they expect.
        j.images = session.services().exporting;
        return j;
    }
    // Returns bare names without descending into folders, and a folder counts as an entry too. The
    // set makes comparisons independent of the order in which the file system lists them.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    }
};

std::vector<std::uint64_t> first_pages(std::uint64_t n) {
    std::vector<std::uint64_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

TEST(ExportJob, PngPagesMatchMutool) {
    QV_REQUIRE_CORPUS();
    if (!have("mutool")) return;
    JobFixture f("pdfjs/tracemonkey.pdf");
    // No format or resolution is set, so this also pins the defaults: PNG, and 150 dpi to match
    // the "-r 150" given to mutool. Otherwise the sizes compared below would differ.
    auto job = f.job(ExportKind::Image, {0, 1, 2});
    EXPECT_EQ(eu::run(job), "Exported 3 images");
    // Checked before mutool runs, because its picture goes into the same folder and would show up
    // in the list.
    EXPECT_EQ(f.files(), (std::set<std::string>{"tracemonkey_page_1.png", "tracemonkey_page_2.png",
                                                "tracemonkey_page_3.png"}));
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const std::string theirs_path = f.dir.file("mutool.png");
        auto r = quorvant_testkit::run_tool({"mutool", "draw", "-q", "-r", "150", "-o", theirs_path,
                                             corpus("pdfjs/tracemonkey.pdf"), std::to_string(page)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto ours = quorvant_render::raster::read_image(
            f.dir.file("tracemonkey_page_" + std::to_string(page) + ".png"));
        auto theirs = quorvant_render::raster::read_image(theirs_path);
        ASSERT_TRUE(ours && theirs);
        ASSERT_EQ(ours->width, theirs->width);
        ASSERT_EQ(ours->height, theirs->height);
        // Widened before multiplying, so that large pictures don't overflow the narrower type of
        // the width.
        const std::size_t n = std::size_t{ours->width} * ours->height;
        std::size_t close = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // A pixel counts as close when red, green and blue each differ by at most 2; the
            // fourth byte isn't compared. The channels are widened to int so a difference can be
            // negative before abs. At 1275 by 1650 pixels, 0.999 allows 2103 of 2103750 pixels to
            // be further off.
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(int{ours->rgba[i * 4 + c]} - int{theirs->rgba[i * 4 + c]}) <= 2;
            close += ok ? 1 : 0;
        }
        EXPECT_GE(static_cast<double>(close) / static_cast<double>(n), 0.999);
        // Removed so that the next page can't be compared with this page's picture.
        fs::remove(theirs_path);
    }
}

TEST(ExportJob, JpegAndTiffCarryTheResolution) {
    QV_REQUIRE_CORPUS();
    if (!have("identify")) return;
    JobFixture f("pdfjs/tracemonkey.pdf");
    struct Row {
        std::uint8_t format;
        const char* name;
        const char* magick;
    } rows[] = {{eu::kJpeg, "tracemonkey_page_2.jpg", "JPEG"}, {eu::kTiff, "tracemonkey_page_2.tif", "TIFF"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Index 1 is the second page, hence "page_2" in the names.
        auto job = f.job(ExportKind::Image, {1});
        job.format = r.format;
        job.quality = 40;
        EXPECT_EQ(eu::run(job), "Exported 1 image");
        // Asking for pixels per inch makes the answer independent of the unit the file stores. A
        // JPEG should print "JPEG 150 150".
        auto id = quorvant_testkit::run_tool(
            {"identify", "-units", "PixelsPerInch", "-format", "%m %x %y", f.dir.file(r.name)});
        ASSERT_EQ(id.exit_code, 0) << id.err;
        EXPECT_EQ(id.out, std::string(r.magick) + " 150 150") << id.out;
    }
    // A JPEG at quality 40 is smaller than one at 85 of the same page.
    auto low = fs::file_size(f.dir.file("tracemonkey_page_2.jpg"));
    // This run writes over the quality 40 file of the same name, so that file's size had to be
    // taken first.
    auto job = f.job(ExportKind::Image, {1});
    job.format = eu::kJpeg;
    job.quality = 85;
    (void)eu::run(job);
    EXPECT_LT(low, fs::file_size(f.dir.file("tracemonkey_page_2.jpg")));
}

// Splits text into runs of letters and keeps those of four or more, so differences in digits,
// punctuation and short fragments don't count. "don't trace JIT-compiled" gives "trace" and
// "compiled".
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (const char c : text) {
        // The cast is needed because isalpha is undefined for negative values, which bytes of
        // UTF-8 text can be where char is signed.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            w += c;
        } else {
            if (w.size() >= 4) out.push_back(w);
            w.clear();
        }
    }
    // A word that ends with the text has no separator after it to push it out.
    if (w.size() >= 4) out.push_back(w);
    return out;
}

TEST(ExportJob, TextOfAllPagesBesidePdftotext) {
    QV_REQUIRE_CORPUS();
    if (!have("pdftotext")) return;
    JobFixture f("pdfjs/tracemonkey.pdf");
    const auto pages = first_pages(14);
    auto job = f.job(ExportKind::Text, pages);
    EXPECT_EQ(eu::run(job), "Exported the text of 14 pages");
    const std::string ours = quorvant_testkit::read_file(f.dir.file("tracemonkey.txt"));
    // A second exporter over the same source gives the expected text, so the file must match it
    // byte for byte before the looser comparison with pdftotext starts.
    auto exporter = ej::Exporter::from_source(ej::export_source(f.doc()));
    auto expected = exporter.text_of(pages);
    ASSERT_TRUE(expected);
    EXPECT_EQ(ours, *expected);
    // Form feeds stand between pages and not after the last one, so 14 pages have 13.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\f'), 13);

    // Page by page, pdftotext's words in order: the longest run they share with ours, in
    // order, covers nearly all of them.
    std::vector<std::string> page_texts;
    // Cuts at each form feed and takes the rest as the last page. A blank page gives an empty
    // string and keeps its place, so page_texts[p] still belongs to page p + 1.
    for (std::size_t start = 0;;) {
        const auto ff = ours.find('\f', start);
        page_texts.push_back(ours.substr(start, ff == std::string::npos ? std::string::npos : ff - start));
        if (ff == std::string::npos) break;
        start = ff + 1;
    }
    ASSERT_EQ(page_texts.size(), 14u);
    std::size_t theirs_total = 0, shared = 0;
    for (std::size_t p = 0; p < page_texts.size(); ++p) {
        const std::string n = std::to_string(p + 1);
        auto r = quorvant_testkit::run_tool(
            {"pdftotext", "-q", "-enc", "UTF-8", "-f", n, "-l", n, corpus("pdfjs/tracemonkey.pdf"), "-"});
        ASSERT_EQ(r.exit_code, 0);
        const auto theirs = words_of(r.out), mine = words_of(page_texts[p]);
        // Longest common subsequence with two rows in place of a full table: row[j] is the longest
        // shared run between their words so far and our first j words. For theirs alpha, beta,
        // gamma and ours alpha, gamma, the rows go 0 1 1, then 0 1 1, then 0 1 2, so 2 of 3 are
        // shared. Column 0 is never written and stays 0.
        std::vector<std::size_t> row(mine.size() + 1, 0), next(mine.size() + 1, 0);
        for (const auto& w : theirs) {
            for (std::size_t j = 0; j < mine.size(); ++j)
                next[j + 1] = w == mine[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
            // The finished row becomes the previous one. After the loop the result is therefore in
            // row, and row.back() is 0 if either side has no words.
            std::swap(row, next);
        }
        theirs_total += theirs.size();
        shared += row.back();
    }
    // Keeps the ratio meaningful: it rules out a division by zero and a good share of only a
    // handful of words.
    ASSERT_GT(theirs_total, 5000u);
    EXPECT_GE(static_cast<double>(shared) / static_cast<double>(theirs_total), 0.9);

    // A single page has its own wording, "1 page" and not "1 pages".
    auto one = f.job(ExportKind::Text, {4});
    EXPECT_EQ(eu::run(one), "Exported the text of 1 page");
}

// The image objects pdfimages lists for the pages, each once (soft masks are not images of
// their own).
std::set<std::string> listed_objects(const std::string& file) {
    // The exit code isn't looked at here: a failed run gives an empty set, which can't match the
    // caller's listing, already required to be non-empty.
    auto r = quorvant_testkit::run_tool({"pdfimages", "-list", file});
    std::set<std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i) {
        // The first two lines are the column headings and the rule under them.
        if (i < 2) continue;
        std::istringstream cols(line);
        std::vector<std::string> c;
        for (std::string s; cols >> s;) c.push_back(s);
        // Column 2 is the type, and columns 10 and 11 are the object number and generation. Joined
        // as "12 0" they identify the object, so an image drawn on several pages goes into the set
        // once.
        if (c.size() > 12 && c[2] == "image") out.insert(c[10] + " " + c[11]);
    }
    return out;
}

TEST(ExportJob, AllImagesOncePerObjectWithTheirFileBytes) {
    QV_REQUIRE_CORPUS();
    if (!have("pdfimages")) return;
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "qpdf/encrypted-with-images.pdf"}) {
        SCOPED_TRACE(rel);
        JobFixture f(rel);
        const auto pages = first_pages(f.doc().info.pages.size());
        auto job = f.job(ExportKind::AllImages, pages);
        const std::string msg = eu::run(job);
        auto doc = quorvant_cos::document::Document::open_as(ej::export_source(f.doc()).bytes, {}, 1ULL << 30);
        ASSERT_TRUE(doc);
        auto& service = *f.session.services().exporting;
        const auto listing = service.extract_images(*doc, pages, 0);
        ASSERT_FALSE(listing.images.empty());
        // Compares the number of images with a tool that reads the file independently; the names
        // and bytes are then checked against the service's own listing.
        EXPECT_EQ(listing.images.size(), listed_objects(corpus(rel)).size());
        EXPECT_EQ(msg, "Exported " + std::to_string(listing.images.size()) + " images");
        EXPECT_EQ(f.files().size(), listing.images.size());
        const std::uint64_t count = f.doc().info.pages.size();
        for (std::size_t i = 0; i < listing.images.size(); ++i) {
            const auto& image = listing.images[i];
            // The name drops the four characters of ".pdf". The image number runs through the
            // whole listing and doesn't start again on each page, so the third image overall is
            // 0003 whichever page it is on.
            const std::string name = eu::embedded_image_name(f.doc().name.substr(0, f.doc().name.size() - 4),
                                                             image.page, count, i + 1, image.kind);
            SCOPED_TRACE(name);
            auto file = service.image_file(*doc, image.num, image.generation);
            ASSERT_TRUE(file);
            const std::string written = quorvant_testkit::read_file(f.dir.file(name));
            // Must stop the test on a mismatch, because std::equal below takes its length from the
            // written file alone and would read past the end of shorter expected bytes.
            ASSERT_EQ(written.size(), file->bytes.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), file->bytes.begin(),
                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
        }
        if (std::string_view(rel) == "pdfjs/tracemonkey.pdf") {
            // The document has 14 pages, so the page number has two digits. Number 0001 on page 2
            // also shows that page 1 has no image to export.
            EXPECT_TRUE(f.files().contains("tracemonkey_Page_02_Image_0001.png"));
        } else {
            // The image both pages share is written once, under the first page's name.
            EXPECT_EQ(f.files(), (std::set<std::string>{"encrypted-with-images_Page_1_Image_0001.jpg",
                                                        "encrypted-with-images_Page_1_Image_0002.jpg"}));
        }
    }
}

TEST(ExportJob, SmallImagesLeftOutGiveZero) {
    QV_REQUIRE_CORPUS();
    JobFixture f("pdfjs/tracemonkey.pdf");
    auto job = f.job(ExportKind::AllImages, first_pages(14));
    job.minimum_size = 256;
    auto doc = quorvant_cos::document::Document::open_as(job.source.bytes, {}, 1ULL << 30);
    ASSERT_TRUE(doc);
    // The listing gets the same minimum as the job, so the expected count follows the service's
    // own rule for what is too small.
    const auto listing = f.session.services().exporting->extract_images(*doc, first_pages(14), 256);
    EXPECT_EQ(eu::run(job), "Exported " + std::to_string(listing.images.size()) + " images");
    // A minimum no picture reaches.
    auto none = f.job(ExportKind::AllImages, first_pages(14));
    // Finding nothing to write is a normal end with a count of 0, not a stopped export.
    none.minimum_size = 100000;
    EXPECT_EQ(eu::run(none), "Exported 0 images");
}

TEST(ExportJob, WriteFailuresNameTheFileAndKeepWhatWasWritten) {
    QV_REQUIRE_CORPUS();
    JobFixture f("pdfjs/tracemonkey.pdf");
    {
        SCOPED_TRACE("a folder standing at the fourth page's name");
        // A folder can't be replaced by a picture, so the write of page 4 fails while the pages
        // before it succeed. The job stops there: pages 1 to 3 stay on disk, and 5 and 6 don't
        // appear.
        fs::create_directory(f.dir.file("tracemonkey_page_4.png"));
        auto job = f.job(ExportKind::Image, first_pages(6));
        // One pixel per point keeps the pictures small, as only the writing matters here.
        job.resolution = 72;
        const std::string msg = eu::run(job);
        EXPECT_TRUE(msg.starts_with("Export stopped: tracemonkey_page_4.png: ")) << msg;
        EXPECT_EQ(f.files(), (std::set<std::string>{"tracemonkey_page_1.png", "tracemonkey_page_2.png",
                                                    "tracemonkey_page_3.png", "tracemonkey_page_4.png"}));
        EXPECT_TRUE(fs::is_directory(f.dir.file("tracemonkey_page_4.png")));
    }
    {
        SCOPED_TRACE("a regular file in place of the folder");
        const std::string plain = f.dir.file("plain");
        quorvant_testkit::write_file(plain, "x");
        for (const ExportKind kind : {ExportKind::Text, ExportKind::AllImages, ExportKind::Image}) {
            // Index 1 is used because the second page has an embedded image. On the first page the
            // AllImages job would have nothing to write and so wouldn't fail.
            auto job = f.job(kind, {1});
            job.resolution = 72;
            // Only the folder to write to changes. Paths below a regular file fail with "Not a
            // directory", and the message must give the file's name without the temporary folder's
            // path.
            job.folder = plain;
            const std::string msg = eu::run(job);
            EXPECT_TRUE(msg.starts_with("Export stopped: tracemonkey")) << msg;
            EXPECT_EQ(msg.find(f.dir.path()), std::string::npos) << msg;
            EXPECT_NE(msg.find(": Not a directory"), std::string::npos) << msg;
        }
    }
    // Root may write in spite of the permission bits, so the failure could not be produced there.
    if (::geteuid() != 0) {
        SCOPED_TRACE("a folder that refuses the write");
        const std::string locked = f.dir.file("locked");
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        auto job = f.job(ExportKind::Text, {0});
        job.folder = locked;
        EXPECT_EQ(eu::run(job).rfind("Export stopped: tracemonkey.txt: ", 0), 0u);
        // The check above is an EXPECT, so this still runs after a mismatch and the folder ends up
        // writable again.
        fs::permissions(locked, fs::perms::owner_all);
    }
    {
        SCOPED_TRACE("a name that would leave the folder");
        auto job = f.job(ExportKind::Text, {0});
        // The name built from this stem is refused as it stands, not shortened to "escape.txt",
        // and nothing appears beside the temporary folder.
        job.stem = "../escape";
        EXPECT_EQ(eu::run(job), "Export stopped: ../escape.txt: the name is not a plain file name");
        EXPECT_FALSE(fs::exists(f.dir.file("../escape.txt")));
    }
}

// ---- the job on its thread and the notice ----

// The real page renderers, each holding its first request until the gate opens.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        {
            // The flag changes under the mutex the waiters use, so a renderer can't test it, miss
            // the notification and then sleep for good.
            std::lock_guard l(m);
            open = true;
        }
        // Several renderers may be waiting at once, and one release has to wake them all.
        cv.notify_all();
    }
    ej::RendererFactory renderers() {
        struct Held final : ej::ExportRenderer {
            // A plain pointer, so the gate has to outlive the renderers its factory makes.
            Gate* gate;
            std::unique_ptr<ej::ExportRenderer> real;
            quorvant_render::raster::RenderedPage render(
                const quorvant_render::raster::RenderRequest& r) override {
                std::unique_lock l(gate->m);
                // The condition is tested before sleeping, so a request that arrives after the
                // release passes straight through.
                gate->cv.wait(l, [&] { return gate->open; });
                // Drawing happens outside the lock; otherwise renderers on different threads would
                // take turns.
                l.unlock();
                return real->render(r);
            }
        };
        return [this](const quorvant_engine::doc_state::Bytes& b,
                      const quorvant_render::raster::RenderConfig& c) -> std::unique_ptr<ej::ExportRenderer> {
            auto h = std::make_unique<Held>();
            h->gate = this;
            h->real = ej::page_renderers()(b, c);
            return h;
        };
    }
};

// Nothing means that no notice is showing, which is different from a notice with an empty title.
std::optional<std::string> notice(Fixture& f) {
    if (!f.app->progress) return std::nullopt;
    return f.app->progress->title;
}

TEST(ExportNotice, TextCountStaysAtZeroUntilTheResult) {
    QV_REQUIRE_CORPUS();
    JobFixture jf("pdfjs/tracemonkey.pdf");
    Fixture f;
    Gate gate;
    // Shared with the thread's lambda, which keeps the job alive for as long as the thread uses
    // it.
    auto job = std::make_shared<eu::ExportJob>(jf.job(ExportKind::Text, first_pages(5)));
    job->renderers = gate.renderers();
    // The app and the job hold the same progress record: the thread writes to it and the frames
    // read it for the notice. Both this and the renderers are set before the thread starts.
    f.app->export_progress = job->progress;
    std::thread runner([job] { eu::finish(*job); });
    f.run(3);
    EXPECT_EQ(notice(f), "Exporting\u2026 0 of 5");
    gate.release();
    // The handle goes away once the app has taken the result, so the toast can be read after this.
    EXPECT_TRUE(f.until([&] { return !f.app->export_progress; }));
    // Joining comes before gate and jf go out of scope, since the job uses both. The checks while
    // the thread runs are EXPECTs, because an early return would destroy a thread still joinable
    // and end the program.
    runner.join();
    // run() gives the sentence without a destination; the folder is added on the way to the toast.
    EXPECT_EQ(f.app->toast, "Exported the text of 5 pages to " + jf.dir.path());
    EXPECT_FALSE(notice(f));
}

TEST(ExportNotice, OnePageShowsNoCountAndASecondExportTakesTheNoticeOver) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    f.services().start_export = d::Services::defaults().start_export;
    f.open("tracemonkey.pdf", tracemonkey());
    quorvant_testkit::TempDir first, second;

    // One page: no workers and no count, then the sentence with the folder.
    auto& s = *f.app->export_settings;
    s.range.all_pages = false;
    s.range.from = s.range.to = 2;
    // Answers the folder chooser in advance. It is set anew before each export below.
    f.app->pickers.preset = std::vector<std::string>{first.path()};
    f.app->dialog = st::Dialog::export_of(ExportKind::Image);
    f.run(2);
    press(f, "Export");
    bool counted = false;
    EXPECT_TRUE(f.until([&] {
        // Sampled on each pass, because a count that showed only briefly would be gone by the time
        // the export ends. "Exporting" and "Exported" differ only after "Export", so the longer
        // prefixes matter.
        counted = counted || (notice(f) && notice(f)->starts_with("Exporting"));
        return f.app->toast && f.app->toast->starts_with("Exported");
    }));
    EXPECT_FALSE(counted);
    EXPECT_EQ(f.app->toast, "Exported 1 image to " + first.path());
    EXPECT_TRUE(fs::exists(first.file("tracemonkey_page_2.png")));

    // A long export, then a short one: the second's handle replaces the first's, both run
    // to their end, and only the second's sentence shows.
    s.range.all_pages = true;
    // The higher resolution makes the first export slow enough to be still running when the second
    // one starts.
    s.resolution = 300;
    f.app->pickers.preset = std::vector<std::string>{first.path()};
    f.app->start_export(ExportKind::Image);
    f.run(2);
    // A copy of the handle, so the first export's record can still be watched after the app has
    // replaced its own.
    const auto long_one = f.app->export_progress;
    ASSERT_TRUE(long_one);
    f.app->pickers.preset = std::vector<std::string>{second.path()};
    f.app->start_export(ExportKind::Text);
    f.run(2);
    EXPECT_NE(f.app->export_progress, long_one);
    std::vector<std::string> toasts;
    EXPECT_TRUE(f.until([&] {
        // Keeps each change of the toast, since one sentence may replace another before the wait
        // ends.
        if (f.app->toast && (toasts.empty() || toasts.back() != *f.app->toast)) toasts.push_back(*f.app->toast);
        // Read under the record's lock because the export thread writes it. The wait is for the
        // first export, which the app no longer follows, so its final message stays in the record.
        return long_one->with_lock([](auto& p) { return p && p->final_message.has_value(); });
    }));
    // Gives the app a few more frames to show a sentence that arrived as the wait ended.
    f.run(3);
    if (f.app->toast && toasts.back() != *f.app->toast) toasts.push_back(*f.app->toast);
    EXPECT_TRUE(fs::exists(second.file("tracemonkey.txt")));
    for (int page = 1; page <= 14; ++page)
        EXPECT_TRUE(fs::exists(first.file("tracemonkey_page_" + std::to_string(page) + ".png"))) << page;
    const std::string shown = "Exported the text of 14 pages to " + second.path();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), shown), toasts.end())
        << ::testing::PrintToString(toasts);
    // The first export did write its 14 pictures, but its sentence must not appear, since its
    // handle was replaced before it finished.
    for (const auto& t : toasts) EXPECT_FALSE(t.starts_with("Exported 14 images")) << t;
}

}  // namespace
}  // namespace export_test
