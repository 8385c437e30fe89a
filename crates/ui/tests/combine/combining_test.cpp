// Combining the staged list in the application: a real combine of a PDF, an unlocked PDF, an
// image and a text file checked with qpdf and pdftotext; a file split around another; the
// collision report against the engine's and against the result, with a counter of opened
// sources; failures that leave everything as it was; the blockers on real files; the combine on
// a job of its own (actions, cancel and closing meanwhile); and closing the tab through the tab
// strip, with the control channel's accessors after it.

#include "app/app_fixture.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/combine_ui/combining.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace combining_test {

namespace {

namespace qa = quorvant_ui::app;
namespace files = quorvant_ui::workflows::combine_ui::files;
namespace row = files::row;
namespace combining = quorvant_ui::workflows::combine_ui::combining;
namespace qt = quorvant_toolkit;
using qa::QuorvantApp;
using testing::_;
using testing::NiceMock;
using Ids = std::vector<std::uint64_t>;
using Renames = std::vector<std::pair<std::string, std::string>>;

// Copies the text into a buffer that staged entries can share without copying it again.
files::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}
// Builds the path without looking whether the file exists, so tests that use it first skip when
// there is no corpus.
std::string corpus_path(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}
files::Incoming from_path(const std::string& path) {
    files::Incoming in;
    in.read_from = path;
    return in;
}
files::Incoming in_memory(std::string name, files::Bytes bytes) {
    files::Incoming in;
    in.name = std::move(name);
    in.bytes = std::move(bytes);
    return in;
}

// An application whose file jobs wait in `queued` until `run_jobs` (or run at once when
// `immediate`), so that a test sees the list while a job is queued.
struct App {
    // Declared before `app`, so the queue is destroyed after the application whose jobs it holds.
    std::deque<std::function<void()>> queued;
    bool immediate = true;
    std::unique_ptr<QuorvantApp> app;

    App() {
        qa::FrameServices s;
        // The callback keeps a pointer to this object, so an App has to stay where it was made.
        // `immediate` is read when a job arrives, which lets a test switch it after construction.
        s.run_file_job = [this](std::function<void()> work) {
            if (immediate) {
                work();
            } else {
                queued.push_back(std::move(work));
            }
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }
    QuorvantApp* operator->() { return app.get(); }
    void run_jobs() {
        while (!queued.empty()) {
            // The job is taken off the queue before it runs, so a job that queues another doesn't
            // disturb the one being run; the loop goes on until those have run as well.
            auto w = std::move(queued.front());
            queued.pop_front();
            w();
        }
        // Running a job only produces its answer; the poll is what brings it into the
        // application's state.
        app->poll_file_jobs(nullptr);
    }
    void stage(std::vector<files::Incoming> in) {
        // Works in both modes: with `immediate` the jobs have run by the time the queue is looked
        // at, otherwise they are drained here. Either way the test goes on with the files staged.
        app->stage_combine_with(std::move(in));
        run_jobs();
        app->poll_file_jobs(nullptr);
    }
    void stage_corpus(std::initializer_list<const char*> rels) {
        std::vector<files::Incoming> in;
        for (const char* r : rels) in.push_back(from_path(corpus_path(r)));
        stage(std::move(in));
    }
    Ids ids() const {
        Ids out;
        for (const auto& f : app->combine_files) out.push_back(f.id);
        return out;
    }
    std::string notice() const { return app->toast.value_or(""); }
    // The open document's bytes, as saving them would write them.
    std::string document_bytes(std::size_t tab) {
        const auto* doc = app->tab_document(tab);
        // A missing tab and a document without bytes both give an empty string, which then fails
        // in the tools that read the written file.
        if (!doc || !doc->display_bytes) return {};
        return std::string(doc->display_bytes->begin(), doc->display_bytes->end());
    }
    // Swaps the organize library for a fake from now on (the jobs started later use it).
    void use_organize(std::shared_ptr<quorvant_organize::Service> organize) {
        quorvant_engine::Services services = quorvant_engine::Services::defaults();
        services.organize = std::move(organize);
        // The whole session is replaced, since the services are handed over when it is made. Call
        // this after staging if the staging should still use the real library.
        app->session = quorvant_engine::Session(std::move(services));
    }
};

std::string tool_out(const std::vector<std::string>& argv) {
    auto r = quorvant_testkit::run_tool(argv);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the caller still gets whatever the tool printed.
    EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
    return r.out;
}

std::vector<std::string> field_names(const std::string& path) {
    const auto json = nlohmann::json::parse(
        tool_out({"qpdf", "--json", "--json-key=acroform", path}));
    std::vector<std::string> out;
    // The full name includes the names of the parent fields, which is the form the collision
    // report is compared in.
    for (const auto& f : json["acroform"]["fields"]) out.push_back(f["fullname"].get<std::string>());
    return out;
}

// What the tab holds that a failure must leave alone.
struct Kept {
    // Undo and redo are kept as lengths only, so equality says that no step was added or taken,
    // not that the steps hold the same contents. The expanded files aren't covered; a test that
    // cares checks them itself.
    Ids ids;
    std::set<std::uint64_t> selected;
    std::size_t undo = 0;
    std::size_t redo = 0;
    std::vector<std::string> ranges;
    // Takes a non-const App because its arrow operator isn't const.
    static Kept of(App& a) {
        Kept k{a.ids(), a->combine_tab.selected, a->combine_tab.undo.size(),
               a->combine_tab.redo.size(), {}};
        for (const auto& f : a->combine_files) k.ranges.push_back(f.range);
        return k;
    }
    friend bool operator==(const Kept&, const Kept&) = default;
};

TEST(CombineLabels, ExtensionsTheTabAcceptsAreDropped) {
    // Only the last extension goes, in either case of letters: "notes.final.txt" keeps ".final".
    // ".pdf" stays whole, as dropping it would leave no label, and ".gz" isn't a type the tab
    // takes.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"scan.tiff", "scan"},          {"notes.final.txt", "notes.final"},
        {"README", "README"},           {".pdf", ".pdf"},
        {"Report.PDF", "Report"},       {"archive.tar.gz", "archive.tar.gz"},
        {"trailing.", "trailing."},     {"photo.jpeg", "photo"},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(combining::label_of(name), label) << name;
}

TEST(CombineStaged, FourKindsOfFileBecomeOneUnsavedTab) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    quorvant_testkit::TempDir dir;
    // With -singlefile pdftoppm adds no page number to the name, so the output is exactly
    // freeculture-1.png, the name read back below.
    auto png = quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "40", "-f", "1", "-l", "1",
                                           "-singlefile", corpus_path("pdfjs/freeculture.pdf"),
                                           dir.file("freeculture-1")});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    std::string text;
    // Two hundred lines are more than one page holds, so the text file adds several pages to the
    // count checked at the end.
    for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + " of the notes\n";
    App a;
    a.stage_corpus({"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf"});
    std::vector<files::Incoming> more;
    more.push_back(in_memory("freeculture-1.png",
                             bytes_of(quorvant_testkit::read_file(dir.file("freeculture-1.png")))));
    more.push_back(in_memory("notes.final.txt", bytes_of(text)));
    a.stage(std::move(more));
    ASSERT_EQ(a->combine_files.size(), 4u);
    // A descending range: the pages come out as 3, 2, 1, which is why the first page of the result
    // is compared with page 3 of the source.
    a->combine_files[0].range = "3-1";
    // Locked until unlocked.
    EXPECT_EQ(a->combine_checks().blocker, "20-pages.pdf can't be combined: Password-protected");
    // The return value only says that the unlock was started; the entry becomes Ready when the
    // poll takes in the job's answer.
    ASSERT_TRUE(a->combine_unlock({a->combine_files[1].id}, "user"));
    a->poll_file_jobs(nullptr);
    ASSERT_EQ(a->combine_files[1].lock, files::Lock::Ready);
    const auto checks = a->combine_checks();
    ASSERT_FALSE(checks.blocker) << *checks.blocker;
    // Read before combining, because a successful combine empties the list.
    const std::uint64_t text_pages = a->combine_files[3].page_count;
    ASSERT_GT(text_pages, 1u);

    a->combine_staged();
    a->poll_file_jobs(nullptr);
    EXPECT_EQ(a.notice(), "Combined 4 files");
    ASSERT_EQ(a->docs.size(), 1u);
    EXPECT_EQ(a->active, 0u) << "the result is the current tab";
    EXPECT_EQ(a->tab_document(0)->name, "Combined.pdf");
    EXPECT_TRUE(a->has_unsaved_work(0)) << "closing it asks to save";
    EXPECT_FALSE(a->tab_document(0)->path);
    EXPECT_TRUE(a->combine_files.empty());
    EXPECT_FALSE(a->combine_tab.open);

    const std::string out = dir.file("Combined.pdf");
    quorvant_testkit::write_file(out, a.document_bytes(0));
    // Three pages from the range, all 20 of the unlocked file, one for the image and those of the
    // text. qpdf ends its number with a line break.
    EXPECT_EQ(tool_out({"qpdf", "--show-npages", out}),
              std::to_string(3 + 20 + 1 + text_pages) + "\n");
    EXPECT_EQ(tool_out({"pdftotext", "-f", "1", "-l", "1", out, "-"}),
              tool_out({"pdftotext", "-f", "3", "-l", "3", corpus_path("pdfjs/tracemonkey.pdf"), "-"}));
    // Page 4 is the first after the three reversed ones, so it must be page 1 of the second file.
    // The source still needs its password here; the result is read without one.
    EXPECT_EQ(tool_out({"pdftotext", "-f", "4", "-l", "4", out, "-"}),
              tool_out({"pdftotext", "-upw", "user", "-f", "1", "-l", "1",
                        corpus_path("qpdf/20-pages.pdf"), "-"}));
    EXPECT_NE(tool_out({"qpdf", "--show-encryption", out}).find("File is not encrypted"),
              std::string::npos);
    const auto outline = nlohmann::json::parse(tool_out({"qpdf", "--json", "--json-key=outlines", out}));
    std::vector<std::string> titles;
    for (const auto& o : outline["outlines"]) titles.push_back(o["title"].get<std::string>());
    // One top-level item for each file, in list order, titled with its name less the extension.
    EXPECT_EQ(titles, (std::vector<std::string>{"tracemonkey", "20-pages", "freeculture-1",
                                                "notes.final"}));
    // qpdf exits with 3 for warnings alone, so a result that only draws warnings fails here too.
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", out}).exit_code, 0);
}

// Every outline item of qpdf's JSON, depth first, with the page it leads to (0: none).
void outline_pages(const nlohmann::json& items, std::vector<std::pair<std::string, int>>& out) {
    // A parent is added before its children, so the list follows the reading order of the outline.
    // A destination that is no number, such as that of a web link, becomes 0.
    for (const auto& o : items) {
        const auto& page = o["destpageposfrom1"];
        out.emplace_back(o["title"].get<std::string>(), page.is_number() ? page.get<int>() : 0);
        outline_pages(o["kids"], out);
    }
}

TEST(CombineStaged, ThreePagesOfTheSpecCarryOnlyTheBookmarksThatLeadIntoThem) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    quorvant_testkit::TempDir dir;
    App a;
    a.stage_corpus({"perf/pdf-spec-1-100.pdf", "pdfjs/tracemonkey.pdf", "pdfjs/freeculture.pdf"});
    ASSERT_EQ(a->combine_files.size(), 3u);
    // These three pages open the list, so they become pages 1-3 of the result, the bounds for the
    // spec's bookmarks below.
    a->combine_files[0].range = "10-12";
    const auto checks = a->combine_checks();
    ASSERT_FALSE(checks.blocker) << *checks.blocker;
    a->combine_staged();
    a->poll_file_jobs(nullptr);
    ASSERT_EQ(a.notice(), "Combined 3 files");
    const std::string out = dir.file("Combined.pdf");
    quorvant_testkit::write_file(out, a.document_bytes(0));
    // Set the variable to a path to keep the result after the temporary folder is gone. The copy
    // throws if that file already exists.
    if (const char* keep = std::getenv("QV_KEEP_COMBINED")) std::filesystem::copy_file(out, keep);
    const int pages = std::stoi(tool_out({"qpdf", "--show-npages", out}));
    const auto json =
        nlohmann::json::parse(tool_out({"qpdf", "--json", "--json-key=outlines", out}));
    std::vector<std::pair<std::string, int>> items;
    outline_pages(json["outlines"], items);
    // Once 826 items, 821 of them leading nowhere. Each file has its item, the spec's first;
    // beneath it every bookmark leads into pages 1-3 of the result (a kept parent leads where
    // its first kept child does). The other files come whole, their web links included.
    ASSERT_FALSE(json["outlines"].empty());
    EXPECT_EQ(json["outlines"][0]["title"], "pdf-spec-1-100");
    std::vector<std::pair<std::string, int>> spec;
    // Only what lies beneath the spec's own item is collected: the other two files bring their
    // whole outlines, with items that may lead to later pages or to none.
    outline_pages(json["outlines"][0]["kids"], spec);
    ASSERT_FALSE(spec.empty());
    for (const auto& [title, page] : spec)
        EXPECT_TRUE(page >= 1 && page <= 3) << title << " leads to page " << page;
    EXPECT_LT(items.size(), 826u);
    EXPECT_GT(pages, 3);
    // Goes into the test report as a number to compare between runs; nothing is checked against
    // it.
    RecordProperty("outline_items", static_cast<int>(items.size()));
}

TEST(CombineStaged, AFileSplitAroundAnotherIsOneCallWithTwoGroups) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a;
    a.stage_corpus({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    ASSERT_EQ(a->combine_files.size(), 2u);
    const std::uint64_t t = a->combine_files[0].id, f = a->combine_files[1].id;
    // Both pages of the form dropped after page 5 of tracemonkey.
    a->combine_tab.selected_pages = {{f, 0}, {f, 1}};
    // The drag names just the form's first page, but that page is in the selection, so both
    // selected pages move. The action carries the revision of the list it was aimed at.
    a->combine_apply_once(row::MovePages{a->combine_tab.revision, 5, f, 0});
    ASSERT_EQ(a->combine_files.size(), 3u);
    std::vector<std::string> ranges;
    for (const auto& x : a->combine_files) ranges.push_back(x.range);
    // The drop falls inside tracemonkey, so its entry is cut in two around the form: 1-5 before
    // and 6-14 after. The form moves whole and keeps its empty range.
    EXPECT_EQ(ranges, (std::vector<std::string>{"1-5", "", "6-14"}));
    // The second half is a new entry of the same source, while the first half keeps the old id.
    // The shared source is what puts the two in one group when they are combined.
    EXPECT_EQ(a->combine_files[2].source, a->combine_files[0].source);
    EXPECT_EQ(a->combine_files[0].id, t);

    // The real library, watched: one call, three items, two groups.
    auto real = quorvant_engine::Services::defaults().organize;
    auto fake = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    std::vector<std::vector<std::uint64_t>> calls;
    // The fake forwards to the real library, so the combine gives a real document and the test
    // merely looks on. NiceMock keeps calls without a set behaviour from printing warnings.
    ON_CALL(*fake, page_count(_)).WillByDefault([real](const auto& d) { return real->page_count(d); });
    ON_CALL(*fake, combine_grouped_with(_, _))
        .WillByDefault([&](const std::vector<quorvant_organize::CombineItem>& items, bool keep) {
            std::vector<std::uint64_t> groups;
            for (const auto& i : items) groups.push_back(i.group);
            // Recorded before the call is passed on, so it would count even if the real library
            // failed.
            calls.push_back(groups);
            return real->combine_grouped_with(items, keep);
        });
    a.use_organize(fake);
    a->combine_staged();
    // The job has already run inside `combine_staged`, as `immediate` is on. Putting the real
    // library back first means that the poll, which opens the result, works without the fake.
    a.use_organize(real);
    a->poll_file_jobs(nullptr);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 3u);
    // Only equality matters, not the numbers: the first and third items are the two halves of
    // tracemonkey and the second is the form.
    EXPECT_EQ(calls[0][0], calls[0][2]);
    EXPECT_NE(calls[0][0], calls[0][1]);
    // Counts sources, not entries: three rows, but two files.
    EXPECT_EQ(a.notice(), "Combined 2 files");
    ASSERT_EQ(a->docs.size(), 1u);
    quorvant_testkit::TempDir dir;
    const std::string out = dir.file("out.pdf");
    quorvant_testkit::write_file(out, a.document_bytes(0));
    // 14 pages of tracemonkey and 2 of the form.
    EXPECT_EQ(tool_out({"qpdf", "--show-npages", out}), "16\n");
    const std::string tm = corpus_path("pdfjs/tracemonkey.pdf");
    const std::string form = corpus_path("pdfjs/form_two_pages.pdf");
    auto page = [](const std::string& file, int n) {
        const std::string p = std::to_string(n);
        return tool_out({"pdftotext", "-f", p, "-l", p, file, "-"});
    };
    // The pages on both sides of each seam: 5 ends the first half, 6 and 7 are the form, and from
    // 8 on a page is two later than in its source, so 16 is page 14.
    EXPECT_EQ(page(out, 5), page(tm, 5));
    EXPECT_EQ(page(out, 6), page(form, 1));
    EXPECT_EQ(page(out, 7), page(form, 2));
    EXPECT_EQ(page(out, 8), page(tm, 6));
    EXPECT_EQ(page(out, 16), page(tm, 14));
}

TEST(CombineConflicts, TheReportMatchesTheEngineAndTheResultAndReordersOpenNothing) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a;
    // The same form twice makes every field name collide, and the locked file stands for a source
    // whose fields can't be read yet.
    a.stage_corpus({"pdfjs/form_two_pages.pdf", "pdfjs/form_two_pages.pdf", "qpdf/20-pages.pdf"});
    ASSERT_EQ(a->combine_files.size(), 3u);
    // The counter isn't tied to an application, so other tests may have moved it. Only differences
    // from a reading taken here mean anything.
    const std::uint64_t opened_by_jobs = combining::sources_opened();
    auto r = a->combine_checks();
    EXPECT_EQ(combining::sources_opened(), opened_by_jobs) << "the frame opens no source";
    ASSERT_TRUE(r.duplicates);
    EXPECT_EQ(*r.duplicates, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(r.renames.size(), 3u);
    // The first file to use a name keeps it and later ones are renamed, so the list of the first
    // form is empty and that of the second is not.
    EXPECT_TRUE(r.renames[0].empty());
    EXPECT_FALSE(r.renames[1].empty());
    EXPECT_TRUE(r.renames[2].empty()) << "locked: it does not open";
    // Asks the engine directly, from the list as it is at the moment of the call, so the same
    // helper serves again after the reorder and the unlock. Its own opening of files must not move
    // the counter compared below.
    auto engine = [&] {
        std::vector<quorvant_engine::sources::CombineItem> items;
        std::vector<std::optional<std::string>> passwords;
        for (const auto& f : a->combine_files) {
            items.push_back({f.name, f.bytes, std::nullopt});
            // A file without a password is passed as no value, which isn't the same as an empty
            // password.
            passwords.push_back(f.password ? std::optional<std::string>(std::string(f.password->text()))
                                           : std::nullopt);
        }
        return quorvant_engine::sources::combine_field_conflicts(a->session, items, passwords);
    };
    EXPECT_EQ(r.renames, engine());

    // A drag reorder refreshes the report from what the jobs opened.
    const Ids before = a.ids();
    // Gap 3 of a three-row list lies after the last row, so the first form goes to the end and the
    // order becomes second form, locked file, first form.
    a->combine_apply_once(row::DropAtGap{before[0], a->combine_tab.revision, 3});
    ASSERT_EQ(a.ids(), (Ids{before[1], before[2], before[0]}));
    r = a->combine_checks();
    // The report remembers the order it was made for, which is how a later check can tell whether
    // it still fits the list.
    EXPECT_EQ(a->combine_conflicts.ids, a.ids());
    // Renames are held by row, not by file: row 2 is now the form that stood first and had none
    // before.
    EXPECT_FALSE(r.renames[2].empty()) << "now the later one is renamed";
    EXPECT_TRUE(r.renames[0].empty());
    EXPECT_EQ(r.renames, engine());
    EXPECT_EQ(combining::sources_opened(), opened_by_jobs) << "a reorder opens nothing";

    // A new password state: the unlock job opens the source, the report follows.
    ASSERT_TRUE(a->combine_unlock({a->combine_files[1].id}, "user"));
    a->poll_file_jobs(nullptr);
    const std::uint64_t after_unlock = combining::sources_opened();
    // The unlocked bytes are a new state of the source, so it has to be opened again, and that
    // happens in the job; the check that follows must not add to the count.
    EXPECT_GT(after_unlock, opened_by_jobs);
    r = a->combine_checks();
    // By row as well: after the reorder the file that was unlocked is in row 1.
    EXPECT_EQ(a->combine_conflicts.with_password, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(r.renames, engine());
    EXPECT_EQ(combining::sources_opened(), after_unlock);
    // An unchanged list keeps its report.
    a->combine_conflicts.renames[0] = {{"kept", "as is"}};
    EXPECT_EQ(a->combine_checks().renames[0], (Renames{{"kept", "as is"}}));
    // Row 0 had no renames, so clearing it puts the true report back.
    a->combine_conflicts.renames[0].clear();

    // The result's fields carry the renamed names the report listed.
    const Renames listed = r.renames[2];
    a->combine_staged();
    a->poll_file_jobs(nullptr);
    ASSERT_EQ(a.notice(), "Combined 3 files");
    quorvant_testkit::TempDir dir;
    const std::string out = dir.file("out.pdf");
    quorvant_testkit::write_file(out, a.document_bytes(0));
    // The expected fields are the form's names as they stand, then the same names once more with
    // those in the report replaced. The unlocked file is expected to add none.
    std::vector<std::string> want = field_names(corpus_path("pdfjs/form_two_pages.pdf"));
    const std::map<std::string, std::string> renamed(listed.begin(), listed.end());
    for (const auto& name : field_names(corpus_path("pdfjs/form_two_pages.pdf"))) {
        const auto it = renamed.find(name);
        want.push_back(it == renamed.end() ? name : it->second);
    }
    auto got = field_names(out);
    // Both lists are sorted because only the set of names, with repeats, is in question and not
    // the order in the file.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (const auto& [old_name, new_name] : listed) EXPECT_NE(old_name, new_name);
}

TEST(CombineConflicts, AnOpenedSourceGoesWithTheLastEntryThatNamesIt) {
    App a;
    // These files are made in memory, so the test needs no corpus.
    a.stage({in_memory("a.pdf", bytes_of(app_test::pdf_with_pages(2))),
             in_memory("b.pdf", bytes_of(app_test::pdf_with_pages(1))),
             in_memory("c.pdf", bytes_of(app_test::pdf_with_pages(1)))});
    ASSERT_EQ(a->combine_files.size(), 3u);
    const Ids ids = a.ids();
    auto cached = [&] {
        std::set<std::uint64_t> out;
        for (const auto& [key, doc] : a->combine_tab.field_sources) {
            EXPECT_TRUE(doc) << "the job opened it";
            // The first part of the key is the source, which for a newly staged file equals its
            // id. A source held under two keys still counts once.
            out.insert(key.first);
        }
        return out;
    };
    EXPECT_EQ(cached(), (std::set<std::uint64_t>(ids.begin(), ids.end())));
    (void)a->combine_checks();
    // The entry leaves the list but stays in the undo history, and that alone must keep its opened
    // source alive through the next check.
    a->combine_apply_once(row::Remove{ids[1]});
    (void)a->combine_checks();
    EXPECT_TRUE(cached().contains(ids[1])) << "undo can bring it back";
    a->combine_history_step(true);
    // Read after the undo and before the check, so an opening caused by the check would show as a
    // difference.
    const std::uint64_t opened = combining::sources_opened();
    (void)a->combine_checks();
    EXPECT_EQ(combining::sources_opened(), opened) << "back from the history without a new open";
    a->combine_apply_once(row::Remove{ids[1]});
    // With both histories emptied nothing names the middle file any more, and the next check drops
    // its source while the two that are still listed keep theirs.
    a->combine_tab.undo.clear();
    a->combine_tab.redo.clear();
    (void)a->combine_checks();
    EXPECT_EQ(cached(), (std::set<std::uint64_t>{ids[0], ids[2]}));
}

TEST(CombineStaged, FailuresLeaveEverythingAsItWas) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    auto real = quorvant_engine::Services::defaults().organize;
    struct Case {
        const char* what;
        // Stands in for the library's combine call, so each case chooses the stage at which it
        // goes wrong: the combine itself, or the opening of what it produced.
        std::function<quorvant_organize::Result<std::pair<quorvant_organize::Doc, quorvant_organize::Renames>>(
            const std::vector<quorvant_organize::CombineItem>&, bool)>
            combine;
        const char* notice_start;
    };
    const std::vector<Case> cases = {
        {"the library refuses",
         [](const auto&, bool) {
             // The result type is written out because a lambda would otherwise return a bare
             // `std::unexpected`.
             return quorvant_organize::Result<std::pair<quorvant_organize::Doc, quorvant_organize::Renames>>(
                 std::unexpected(quorvant_organize::OrganizeError::message_of("the disk is full")));
         },
         "Couldn't combine files: "},
        // A document without pages writes, but does not open as a tab.
        {"the result does not open", [real](const auto&, bool keep) {
             // Leaves out the given items and has the real library combine nothing, which yields a
             // document with no pages.
             return real->combine_grouped_with({}, keep);
         },
         "Couldn't open the result: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a;
        a.stage_corpus({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
        // Something of each kind is set up before the failure: a range, a selected row and a step
        // to redo, so that losing one of them would show in the comparison.
        a->combine_files[0].range = "2-4";
        a->combine_apply_once(row::Click{{}, 1});
        a->combine_apply_once(row::MoveUp{});
        // Undoes the move, which puts the rows back in their old order and moves the step to the
        // redo side.
        a->combine_history_step(true);  // something to redo as well
        const Kept kept = Kept::of(a);
        auto fake = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
        ON_CALL(*fake, page_count(_)).WillByDefault([real](const auto& d) { return real->page_count(d); });
        ON_CALL(*fake, combine_grouped_with(_, _)).WillByDefault(c.combine);
        // Installed after staging, so the files were counted and opened by the real library and
        // only the combine meets the failure.
        a.use_organize(fake);
        a->combine_staged();
        a->poll_file_jobs(nullptr);
        EXPECT_TRUE(a.notice().starts_with(c.notice_start)) << a.notice();
        // The notice has to go on after its fixed beginning, that is, give a reason, whatever the
        // library words it as.
        EXPECT_GT(a.notice().size(), std::string_view(c.notice_start).size());
        if (std::string_view(c.what) == "the library refuses") {
            EXPECT_NE(a.notice().find("the disk is full"), std::string::npos) << a.notice();
        }
        EXPECT_TRUE(a->docs.empty());
        EXPECT_TRUE(a->combine_tab.open);
        EXPECT_EQ(Kept::of(a), kept);
        // The combine must count as over, otherwise the tab would go on refusing actions after the
        // failure.
        EXPECT_FALSE(a->combine_combining());
    }
}

TEST(CombineStaged, BlockersOnRealFiles) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    std::string noise;
    // The bytes are the same on every run and can't contain a PDF header: neighbours differ by 53
    // modulo 256, while "P" (80) comes 43 after "%" (37).
    for (int i = 0; i < 200; ++i) noise.push_back(static_cast<char>((i * 53 + 11) & 0xff));
    {
        App a;
        EXPECT_EQ(a->combine_checks().blocker, "Add at least two files");
        a->combine_staged();
        // Calling the action despite the blocker must do nothing, so the refusal doesn't depend on
        // a disabled button.
        EXPECT_TRUE(a->file_jobs.empty()) << "nothing to combine starts nothing";
    }
    {
        App a;
        a.stage_corpus({"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf"});
        EXPECT_EQ(a->combine_checks().blocker, "20-pages.pdf can't be combined: Password-protected");
    }
    {
        App a;
        a.stage_corpus({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
        // Beyond the 14 pages of tracemonkey; the message must also repeat the number that was
        // typed.
        a->combine_files[0].range = "99";
        const auto blocker = a->combine_checks().blocker;
        ASSERT_TRUE(blocker);
        EXPECT_TRUE(blocker->starts_with("Check the pages of tracemonkey.pdf: ")) << *blocker;
        EXPECT_NE(blocker->find("99"), std::string::npos) << *blocker;
    }
    {
        App a;
        a.stage_corpus({"pdfjs/tracemonkey.pdf"});
        std::vector<files::Incoming> in;
        // The name ends in .pdf although the contents don't match, so the entry is judged by its
        // bytes.
        in.push_back(in_memory("noise.pdf", bytes_of(noise)));
        a.stage(std::move(in));
        const auto blocker = a->combine_checks().blocker;
        ASSERT_TRUE(blocker);
        EXPECT_TRUE(blocker->starts_with("noise.pdf can't be combined: Can't be read: ")) << *blocker;
        // With a second readable file the noise is left out of the combine.
        a.stage_corpus({"pdfjs/form_two_pages.pdf"});
        EXPECT_FALSE(a->combine_checks().blocker);
        a->combine_staged();
        a->poll_file_jobs(nullptr);
        // The notice counts the files that went in, two of the three rows.
        EXPECT_EQ(a.notice(), "Combined 2 files");
    }
    {
        // Busy work comes first.
        App a;
        // With jobs held back, the states "adding" and "combining" last long enough to be looked
        // at.
        a.immediate = false;
        a->stage_combine_with([&] {
            std::vector<files::Incoming> in;
            in.push_back(from_path(corpus_path("pdfjs/tracemonkey.pdf")));
            return in;
        }());
        EXPECT_EQ(a->combine_checks().blocker, "Adding files…");
        a.run_jobs();
        // `stage` drains the queue itself, so the second file is fully added and the next thing
        // queued is the combine.
        a.stage_corpus({"pdfjs/form_two_pages.pdf"});
        a->combine_staged();
        EXPECT_EQ(a->combine_checks().blocker, "Combining…");
        a.run_jobs();
        EXPECT_EQ(a.notice(), "Combined 2 files");
    }
}

TEST(CombineStaged, WhileItRunsTheListStaysAndACancelOrACloseDropsTheAnswer) {
    App a;
    a.immediate = false;
    a.stage({in_memory("a.pdf", bytes_of(app_test::pdf_with_pages(3))),
             in_memory("b.pdf", bytes_of(app_test::pdf_with_pages(2)))});
    ASSERT_EQ(a->combine_files.size(), 2u);
    // Gives the list a selection, so that the comparison below would show a change to it.
    a->combine_apply_once(row::Click{{}, 0});
    const Kept kept = Kept::of(a);
    a->combine_staged();
    ASSERT_TRUE(a->combine_combining());
    ASSERT_EQ(a->file_jobs.size(), 1u);
    EXPECT_EQ(a->file_jobs[0].title, "Combining 2 files…");
    // Actions, staging, unlocking and undo all wait.
    for (const files::RowAction& action :
         std::vector<files::RowAction>{row::SelectAll{}, row::MoveDown{}, row::RemoveSelected{},
                                       row::Sort{files::SortKey::Pages}, row::Remove{kept.ids[1]},
                                       row::ExpandAll{true}}) {
        a->combine_apply_once(action);
    }
    a->stage_combine_with({in_memory("c.pdf", bytes_of(app_test::pdf_with_pages(1)))});
    // False means that no unlock was started.
    EXPECT_FALSE(a->combine_unlock(kept.ids, "pw"));
    a->combine_history_step(true);
    a->combine_staged();
    EXPECT_EQ(a->file_jobs.size(), 1u) << "one combine at a time, nothing else queued";
    EXPECT_EQ(Kept::of(a), kept);
    // Checked apart from the rest because Kept doesn't hold the expanded files; it covers the last
    // action of the loop.
    EXPECT_TRUE(a->combine_tab.expanded.empty());

    // The progress line's cancel.
    a->cancel_file_jobs();
    // The job is still in the queue after the cancel and runs to its end here. What counts is that
    // its answer is thrown away when it is polled.
    a.run_jobs();
    EXPECT_FALSE(a->combine_combining());
    EXPECT_TRUE(a->docs.empty());
    EXPECT_EQ(Kept::of(a), kept);

    // Closing the tab meanwhile.
    a->combine_staged();
    ASSERT_TRUE(a->combine_combining());
    a->close_combine_tab();
    // The state ends with the close itself, before the queued job has run.
    EXPECT_FALSE(a->combine_combining());
    a.run_jobs();
    EXPECT_TRUE(a->docs.empty()) << "the answer of a closed tab opens nothing";
    EXPECT_TRUE(a->combine_files.empty());
    EXPECT_FALSE(a->combine_tab.open);
}

TEST(CombineStaged, AThousandFilesOnTheJobThread) {
    // No callback is set, so unlike in App the jobs run beside this thread and the loop below
    // takes the part of the window's frames.
    qa::FrameServices s;  // the application's own file-job thread
    QuorvantApp app(std::move(s));
    // One buffer shared by all the entries. They still count as a thousand files because each has
    // a source number of its own.
    const auto pdf = bytes_of(app_test::pdf_with_pages(1));
    for (std::uint64_t i = 0; i < 1000; ++i) {
        files::CombineFile f;
        f.id = f.source = i;
        f.name = "copy" + std::to_string(i) + ".pdf";
        f.bytes = f.file_bytes = pdf;
        f.page_count = 1;
        app.combine_files.push_back(std::move(f));
    }
    // The entries were put in by hand with ids 0 to 999, so the next id has to start behind them.
    app.combine_tab.next_id = 1000;
    app.combine_tab.open = app.combine_tab.active = true;
    // Without a selected row the removal in the loop would have nothing to do, and its refusal
    // would prove nothing.
    app.combine_tab.selected = {3};
    const std::uint64_t revision = app.combine_tab.revision;
    app.combine_staged();
    ASSERT_TRUE(app.combine_combining());
    EXPECT_EQ(app.file_jobs.at(0).title, "Combining 1000 files…");
    int passes = 0;
    // The bound ends a combine that hangs: 60,000 passes of at least 10 ms are ten minutes or
    // more.
    for (; passes < 60000 && app.combine_combining(); ++passes) {
        app.combine_apply_once(row::RemoveSelected{});
        // Carries the current revision, so it is refused because a combine is running and not
        // because it is out of date.
        app.combine_apply_once(row::DropAtGap{5, app.combine_tab.revision, 0});
        EXPECT_EQ(app.combine_checks().blocker, "Combining…");
        app.poll_file_jobs(nullptr);
        // A pass every 10 ms, as a window's frames come: each pass's refused actions walk the
        // thousand rows, and a pass a millisecond took a core beside the combining thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(passes, 1) << "the frame kept running while it combined";
    app.poll_file_jobs(nullptr);
    EXPECT_EQ(app.toast, "Combined 1000 files");
    ASSERT_EQ(app.docs.size(), 1u);
    EXPECT_EQ(app.docs[0].page_count, 1000u);
    EXPECT_TRUE(app.combine_files.empty());
    // One step for the whole combine: the refused actions of all those passes must not have raised
    // the revision.
    EXPECT_EQ(app.combine_tab.revision, revision + 1);
}

// The Combine tab's close button: the tab strip's own control, found in the access tree.
void click_combine_close(app_test::Fixture& f) {
    // Draws a frame first, so that the tree shows the state the test has just set up.
    f.step();
    const auto* tab = f.h->tree().find(qt::Role::Tab, "Combine files");
    ASSERT_TRUE(tab);
    const qt::AccessNode* close = nullptr;
    for (const auto* n : f.h->tree().find_all(qt::Role::Button)) {
        // Document tabs have a button with the same label, so the right one is found by place: its
        // centre must lie within the Combine tab.
        if (n->label == "Close Tab" && tab->bounds.contains(n->bounds.center())) close = n;
    }
    // A failed ASSERT leaves only this helper and not the test that called it, so the checks after
    // the call would still run.
    ASSERT_TRUE(close) << "the Combine tab has its close control";
    f.h->click(close->bounds.center());
    f.step();
}

TEST(CombineClose, TheTabStripsCloseLetsGoOfEverything) {
    struct Case {
        const char* what;
        int documents;
        bool combine_shown;
        std::optional<std::size_t> want_active;
    };
    const std::vector<Case> cases = {
        {"a document tab current stays current", 2, false, 0},
        {"shown: the last document tab", 2, true, 1},
        {"shown with no document: none", 0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_test::Fixture f;
        f.settle();
        for (int i = 0; i < c.documents; ++i) f.open("doc" + std::to_string(i) + ".pdf");
        if (c.documents > 0) f.app->active = 0;
        auto& app = *f.app;
        // The entries have no bytes, which is enough here because nothing is combined or opened.
        for (std::uint64_t i = 0; i < 3; ++i) {
            files::CombineFile e;
            e.id = e.source = i;
            e.name = "f" + std::to_string(i) + ".pdf";
            e.page_count = 4;
            app.combine_files.push_back(e);
        }
        app.combine_tab.next_id = 3;
        app.combine_tab.open = true;
        app.combine_tab.active = c.combine_shown;
        // A shown Combine page and a current document exclude each other, so the test clears the
        // one when it sets the other.
        if (c.combine_shown) app.active.reset();
        app.combine_tab.selected = {0, 2};
        app.combine_tab.expanded = {1};
        app.combine_tab.preview.emplace().file = 1;
        app.combine_tab.preview->page = 0;
        // Puts a step into the undo history, so that the check for an empty one after the close
        // means something.
        app.combine_record();
        app.combine_view = quorvant_ui::persist::settings::CombineView::List;
        app.combine_zoom = 1.5f;
        app.combine_conflicts.ids = {0, 1, 2};
        const std::uint64_t revision = app.combine_tab.revision;
        // The accessors answer with rows and the tab holds ids. The numbers agree here only
        // because the ids were given out from 0 in list order.
        EXPECT_EQ(app.combine_selection(), (std::vector<std::size_t>{0, 2}));
        EXPECT_EQ(app.combine_expanded(), (std::vector<std::size_t>{1}));
        EXPECT_TRUE(app.combine_preview());
        // Where the page is shown its preview is a modal over the whole window, strip
        // included: a person closes it before reaching the strip.
        if (c.combine_shown) app.combine_tab.preview.reset();

        click_combine_close(f);
        EXPECT_FALSE(app.combine_tab.open);
        EXPECT_FALSE(app.combine_tab.active);
        EXPECT_EQ(app.active, c.want_active);
        EXPECT_TRUE(app.combine_files.empty());
        EXPECT_TRUE(app.combine_tab.undo.empty());
        EXPECT_TRUE(app.combine_tab.selected.empty());
        EXPECT_FALSE(app.combine_tab.preview);
        EXPECT_EQ(app.combine_tab.revision, revision + 1);
        EXPECT_EQ(app.docs.size(), static_cast<std::size_t>(c.documents));
        // View and zoom are settings and not part of the staged work, so closing the tab leaves
        // them.
        EXPECT_EQ(app.combine_view, quorvant_ui::persist::settings::CombineView::List);
        EXPECT_EQ(app.combine_zoom, 1.5f);
        EXPECT_EQ(app.combine_conflicts.ids, (Ids{0, 1, 2})) << "the last report stays";
        // The accessors must give empty answers for a closed tab, without looking up rows that are
        // gone.
        EXPECT_TRUE(app.combine_selection().empty());
        EXPECT_TRUE(app.combine_expanded().empty());
        EXPECT_TRUE(app.combine_thumbnails().empty());
        EXPECT_FALSE(app.combine_preview());
    }
}

TEST(CombineClose, AStagingAnswerAfterTheCloseIsDropped) {
    App a;
    // Holds the staging job back, so the tab can be closed between the request and its answer.
    a.immediate = false;
    a->stage_combine_with({in_memory("a.pdf", bytes_of(app_test::pdf_with_pages(1)))});
    ASSERT_TRUE(a->combine_busy());
    a->close_combine_tab();
    EXPECT_FALSE(a->combine_busy());
    a.run_jobs();
    EXPECT_TRUE(a->combine_files.empty());
    // The job may have opened the file for its fields; that has to go with the rest of the answer,
    // or a closed tab would keep the document in memory.
    EXPECT_TRUE(a->combine_tab.field_sources.empty());
    EXPECT_FALSE(a->combine_tab.open);
}

}  // namespace

}  // namespace combining_test
