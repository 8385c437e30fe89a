// Batch actions: the stored form of the user's actions, the names results are written under,
// and whole runs over corpus files with the pickers answered by the test.

#include "dialogs_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"

#include "quorvant_core/json.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace actions_run_test {

namespace {

using namespace dialogs_test;
namespace tk = quorvant_testkit;
namespace au = quorvant_ui::workflows::actions_ui;
namespace fs = std::filesystem;
using quorvant_engine::actions::Action;
using quorvant_engine::actions::Step;
using Json = nlohmann::json;

Action action_of(std::string name, std::vector<std::pair<std::string, std::string>> steps) {
    Action a;
    a.name = std::move(name);
    for (const auto& [id, text] : steps) a.steps.push_back(*Step::from_id(id, text));
    return a;
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

std::string info_title(const std::string& pdf) {
    const auto r = tk::run_tool({"pdfinfo", pdf});
    const auto at = r.out.find("Title:");
    if (at == std::string::npos) return {};
    auto end = r.out.find('\n', at);
    std::string v = r.out.substr(at + 6, end - at - 6);
    v.erase(0, v.find_first_not_of(' '));
    return v;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A drawn form without its form: the catalog's /AcroForm and the pages' annotations removed
// through the store, so that only the page's drawing is left to find fields in.
std::string without_its_form(const std::string& path) {
    using Store = quorvant_cos::document::Document;
    const auto text = tk::read_file(path);
    auto store = Store::open_as(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                                {}, Store::kMaxDecodeLimit);
    EXPECT_TRUE(store);
    if (!store) return {};
    const auto root = store->root();
    EXPECT_TRUE(store->update_dict(root->num, root->generation,
                                   [](quorvant_cos::Dict& d) { d.remove("AcroForm"); }));
    for (const auto& page : quorvant_model::pages(*store)) {
        const auto dict = store->dict(quorvant_cos::Object(page.id));
        if (!dict || !dict->get("Annots")) continue;
        EXPECT_TRUE(store->update_dict(page.id.num, page.id.generation,
                                       [](quorvant_cos::Dict& d) { d.remove("Annots"); }));
    }
    const auto written = quorvant_cos::writer::write_full(*store, {});
    EXPECT_TRUE(written);
    return written ? std::string(written->begin(), written->end()) : std::string();
}

std::size_t fields_listed(const std::string& pdf) {
    const auto json = Json::parse(
        tk::run_tool({"qpdf", "--json=2", "--json-key=acroform", pdf}).out, nullptr, false);
    if (json.is_discarded() || !json.contains("acroform")) return 0;
    return json["acroform"]["fields"].size();
}

// Bytes the program holds allocated now: the sanitizer's count where one runs (freed memory it
// holds back is not counted), else the C library's.
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t live_bytes() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// Holds the run's thread before one file until released, so that a test sees the run midway.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::size_t at = 0;
    void release() {
        {
            const std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

// The application, a folder of inputs copied from the corpus and an output folder; the hooks
// are cleared and a held run let go when it ends.
struct RunFixture : Fixture {
    tk::TempDir dir;
    std::string in = dir.file("in"), out = dir.file("out");
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    RunFixture() {
        fs::create_directories(in);
        fs::create_directories(out);
    }
    ~RunFixture() {
        gate->release();
        wait_done();
        au::run_hooks() = {};
    }
    // Holds the run's thread before file `at` until the gate opens.
    void hold_before(std::size_t at) {
        au::run_hooks().before_file = [g = gate, at](std::size_t i) {
            if (i != at) return;
            std::unique_lock lock(g->m);
            g->cv.wait(lock, [&] { return g->open; });
        };
    }
    std::string input(const std::string& rel) {
        const std::string to = in + "/" + fs::path(rel).filename().string();
        fs::copy_file(corpus(rel), to);
        return to;
    }
    std::string toast() const { return app->toast.value_or(""); }
    // Answers the file dialog with `files` and the folder dialog with `folder`, and takes the
    // reading job's answer in.
    void start(const Action& a, const std::vector<std::string>& files, const std::string& folder) {
        const auto shown = app->notices_shown;
        app->pickers.preset = files;
        app->start_selected_action(a);
        run(1);
        app->pickers.preset = std::vector<std::string>{folder};
        for (int i = 0; i < 200 && !app->action_run && app->notices_shown == shown; ++i) {
            app->poll_file_jobs(nullptr);
            run(1);
            if (!app->action_run) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Frames until the run's outcome has been shown, collecting every progress text seen.
    std::vector<std::string> wait_done() {
        std::vector<std::string> seen;
        for (int i = 0; i < 6000 && app->action_run; ++i) {
            app->poll_action(nullptr);
            if (app->action_run) {
                seen.push_back(toast());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return seen;
    }
};

// ---- the stored form ----

TEST(ActionsStored, DecodeTakesOnlyWhatThePreferencesWrite) {
    struct Case {
        const char* what;
        const char* stored;
        std::vector<Action> expected;
    };
    const Case cases[] = {
        {"an object", R"({"name":"A","steps":[]})", {}},
        {"a string", R"("actions")", {}},
        {"missing", "null", {}},
        {"a numeric name is dropped", R"([{"name":7,"steps":[]},{"name":"B","steps":[]}])",
         {action_of("B", {})}},
        {"steps must be an array", R"([{"name":"A"},{"name":"B","steps":{}},{"name":"C","steps":[]}])",
         {action_of("C", {})}},
        {"a step with only an id has an empty text", R"([{"name":"A","steps":[["set_title"]]}])",
         {action_of("A", {{"set_title", ""}})}},
        {"ids match exactly; string steps are dropped; the action stays",
         R"([{"name":"A","steps":[["Set_Title","x"],"sanitize",["sanitize "]]}])", {action_of("A", {})}},
        {"a kind without a text drops the one given; further elements are ignored",
         R"([{"name":" A ","description":3,"steps":[["sanitize","x"],["add_footer","F",1],["set_title",5]]}])",
         {action_of(" A ", {{"sanitize", ""}, {"add_footer", "F"}, {"set_title", ""}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(au::decode(Json::parse(c.stored)), c.expected);
    }
    auto described = au::decode(Json::parse(R"([{"name":"A","description":"d","steps":[]}])"));
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0].description, "d");
    EXPECT_FALSE(described[0].builtin);
}

TEST(ActionsStored, WritingAfterReadingKeepsEveryStepAsAPair) {
    Fixture f;
    std::vector<std::pair<std::string, std::string>> every;
    for (const auto& s : Step::all()) every.emplace_back(std::string(s.id()), s.carries_text() ? "t" : "");
    const std::vector<Action> actions = {action_of("All", every), action_of("None", {})};
    f.app->saved_actions = actions;
    f.app->saved_actions[1].description = "nothing";
    const Json j = Json::parse(f.app->persist());
    ASSERT_EQ(j["actions"].size(), 2u);
    for (const auto& step : j["actions"][0]["steps"]) {
        ASSERT_TRUE(step.is_array());
        EXPECT_EQ(step.size(), 2u);
        EXPECT_TRUE(step[1].is_string());
    }
    Fixture g;
    g.app->restore(f.app->persist());
    EXPECT_EQ(g.app->saved_actions, f.app->saved_actions);
    // The built-ins come first in every list, then the user's, which never count as built in.
    const auto all = g.app->all_actions();
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].name, "Prepare for Distribution");
    EXPECT_TRUE(all[4].builtin);
    EXPECT_EQ(all[5].name, "All");
    EXPECT_FALSE(all[6].builtin);
}

// ---- output names ----

TEST(ActionNames, CandidatesSplitAtTheLastDotThatIsNotTheFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "report (2).pdf"}, {"notes", "notes (2)"},     {".profile", ".profile (2)"},
        {"file.", "file (2)."},           {"a.b.pdf", "a.b (2).pdf"}, {"in/x.pdf", "x (2).pdf"},
    };
    for (const auto& [name, second] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(au::candidate(name, 2), second);
    }
    EXPECT_EQ(au::candidate("a.pdf", 1), "a.pdf");
    EXPECT_EQ(au::candidate("a.pdf", 10000), "a (10000).pdf");
    for (const char* bad : {"", ".", "..", "in/"}) EXPECT_FALSE(au::candidate(bad, 1)) << bad;
    tk::TempDir dir;
    const std::vector<std::uint8_t> bytes{'x'};
    const auto refused = au::write_result(dir.path(), "..", bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid argument");
    // A results folder typed into the folder dialog that is not there yet is made; a file of
    // that name is not a folder, and is left alone.
    const auto typed = au::write_result(dir.file("typed/results"), "a.pdf", bytes);
    ASSERT_TRUE(typed) << typed.error();
    EXPECT_EQ(*typed, fs::path(dir.file("typed/results/a.pdf")));
    tk::write_file(dir.file("plain"), "kept");
    const auto over_a_file = au::write_result(dir.file("plain"), "a.pdf", bytes);
    ASSERT_FALSE(over_a_file);
    EXPECT_EQ(over_a_file.error(), "Not a directory");
    EXPECT_EQ(tk::read_file(dir.file("plain")), "kept");
}

TEST(ActionNames, AResultNeverReplacesAFileOrALinkPutThereMeanwhile) {
    tk::TempDir dir;
    const std::string folder = dir.file("out");
    fs::create_directories(folder);
    fs::create_directories(dir.file("elsewhere"));
    tk::write_file(folder + "/a.pdf", "one");
    tk::write_file(folder + "/a (2).pdf", "two");
    tk::write_file(dir.file("elsewhere/theirs.pdf"), "theirs");
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};

    auto first = au::write_result(folder, "a.pdf", bytes);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->filename(), "a (3).pdf");

    // Another program puts a link to its own file under the name just found free.
    au::run_hooks().before_write = [&](const fs::path& p) {
        if (p.filename() == "a (4).pdf") {
            ASSERT_EQ(::symlink(dir.file("elsewhere/theirs.pdf").c_str(), p.c_str()), 0);
        }
    };
    auto second = au::write_result(folder, "a.pdf", bytes);
    au::run_hooks() = {};
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->filename(), "a (5).pdf");
    EXPECT_EQ(tk::read_file(dir.file("elsewhere/theirs.pdf")), "theirs");
    EXPECT_TRUE(fs::is_symlink(folder + "/a (4).pdf"));
    EXPECT_EQ(tk::read_file(folder + "/a (5).pdf"), "new");
    EXPECT_EQ(tk::read_file(folder + "/a.pdf"), "one");
    EXPECT_EQ(tk::read_file(folder + "/a (2).pdf"), "two");
}

// ---- whole runs ----

TEST(ActionRun, TitlesEachFileKeepsTheSignatureAndReportsThePasswordFailure) {
    if (!tk::tool_exists("pdfinfo") || !tk::tool_exists("qpdf")) GTEST_SKIP();
    RunFixture f;
    const std::vector<std::string> files = {f.input("pdfjs/tracemonkey.pdf"),
                                            f.input("qpdf/20-pages.pdf"),
                                            f.input("pdfjs/bug854315.pdf")};
    std::vector<std::string> before;
    for (const auto& p : files) before.push_back(tk::read_file(p));

    // Held before the first file, so the start frame's toast and the thread can be looked at.
    f.hold_before(0);
    f.start(action_of("Quarterly title", {{"set_title", "Quarterly"}}), files, f.out);
    ASSERT_TRUE(f.app->action_run);
    EXPECT_EQ(f.toast(), "Running action… file 1 of 3");
    bool named = false;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named = named || name == "quorvant-action";
    }
    EXPECT_TRUE(named);
    f.gate->release();

    for (const auto& text : f.wait_done()) {
        EXPECT_TRUE(text == "Running action… file 1 of 3" || text == "Running action… file 2 of 3" ||
                    text == "Running action… file 3 of 3")
            << text;
    }
    EXPECT_EQ(f.toast(), "Quarterly title: 2 files done; failed: 20-pages.pdf: the document is "
                         "protected by a password");
    EXPECT_EQ(names_in(f.out), (std::set<std::string>{"tracemonkey.pdf", "bug854315.pdf"}));
    const std::string titled = f.out + "/tracemonkey.pdf";
    EXPECT_EQ(info_title(titled), "Quarterly");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", titled}).exit_code, 0);
    const std::string signed_out = f.out + "/bug854315.pdf";
    const std::string result = tk::read_file(signed_out);
    EXPECT_TRUE(result.starts_with(before[2])) << "not an incremental update";
    EXPECT_GT(result.size(), before[2].size());
    EXPECT_EQ(info_title(signed_out), "Quarterly");
    if (tk::tool_exists("pdfsig")) {
        EXPECT_NE(tk::run_tool({"pdfsig", signed_out}).out.find("Signature is Valid."), std::string::npos);
    }
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(tk::read_file(files[i]), before[i]) << i;
}

TEST(ActionRun, WithoutStepsEachFileIsCopiedAndTheCountsAreWorded) {
    RunFixture f;
    const std::string plain = f.input("pdfjs/tracemonkey.pdf"), sealed = f.input("pdfjs/bug854315.pdf");
    tk::write_file(f.out + "/tracemonkey.pdf", "already here");
    f.start(action_of("Copy", {}), {plain, sealed}, f.out);
    f.wait_done();
    EXPECT_EQ(f.toast(), "Copy: 2 files done");
    EXPECT_EQ(tk::read_file(f.out + "/tracemonkey.pdf"), "already here");
    const std::string copy = tk::read_file(f.out + "/tracemonkey (2).pdf");
    EXPECT_TRUE(copy.starts_with("%PDF-"));
    EXPECT_FALSE(copy.starts_with(tk::read_file(plain))) << "a full rewrite was expected";
    EXPECT_TRUE(tk::read_file(f.out + "/bug854315.pdf").starts_with(tk::read_file(sealed)));

    // One file of one; then none of two, each failure listed.
    const std::string out2 = f.dir.file("out2");
    fs::create_directories(out2);
    f.start(action_of("Copy", {}), {plain}, out2);
    f.wait_done();
    EXPECT_EQ(f.toast(), "Copy: 1 file done");
    tk::write_file(f.in + "/x.pdf", "not a PDF at all");
    f.start(action_of("Copy", {{"set_title", "T"}}), {f.in + "/x.pdf", f.in + "/x.pdf"}, out2);
    f.wait_done();
    const std::string t = f.toast();
    EXPECT_TRUE(t.starts_with("Copy: 0 files done; failed: x.pdf: the file is not a readable PDF: ")) << t;
    EXPECT_NE(t.find("; x.pdf: the file is not a readable PDF: "), std::string::npos) << t;
    EXPECT_EQ(names_in(out2), (std::set<std::string>{"tracemonkey.pdf"}));
}

TEST(ActionRun, TheBuiltInPageNumbersGoAtTheFootOfEveryPage) {
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP();
    RunFixture f;
    const auto all = f.app->all_actions();
    const auto numbers = std::find_if(all.begin(), all.end(),
                                      [](const Action& a) { return a.name == "Add Page Numbers"; });
    ASSERT_NE(numbers, all.end());
    f.start(*numbers, {f.input("pdfjs/tracemonkey.pdf")}, f.out);
    f.wait_done();
    EXPECT_EQ(f.toast(), "Add Page Numbers: 1 file done");
    const auto text = tk::run_tool({"pdftotext", "-f", "1", "-l", "1", f.out + "/tracemonkey.pdf", "-"});
    EXPECT_NE(text.out.find("Page 1 of 14"), std::string::npos) << text.out;
}

TEST(ActionRun, DetectingFormFieldsWritesAResultThatListsThem) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP();
    RunFixture f;
    const std::string bare = f.in + "/form.pdf";
    tk::write_file(bare, without_its_form(corpus("pdfjs/prefilled_f1040.pdf")));
    ASSERT_EQ(fields_listed(bare), 0u);
    f.start(action_of("Find fields", {{"detect_form_fields", ""}}), {bare}, f.out);
    f.wait_done();
    EXPECT_EQ(f.toast(), "Find fields: 1 file done");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", f.out + "/form.pdf"}).exit_code, 0);
    EXPECT_GT(fields_listed(f.out + "/form.pdf"), 20u);
}

TEST(ActionRun, OneDocumentIsOpenAtATime) {
    RunFixture f;
    std::vector<std::string> files;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        files.push_back(f.in + "/" + name);
        fs::copy_file(corpus("pdfjs/freeculture.pdf"), files.back());
    }
    // What the program holds as each file's result is about to be written: that file's document
    // is open then, and the earlier ones should be gone.
    auto held = std::make_shared<std::vector<std::size_t>>();
    auto m = std::make_shared<std::mutex>();
    au::run_hooks().before_write = [held, m](const fs::path&) {
        const std::lock_guard lock(*m);
        held->push_back(live_bytes());
    };
    f.start(action_of("Copy", {}), files, f.out);
    f.wait_done();
    EXPECT_EQ(f.toast(), "Copy: 3 files done");
    const std::lock_guard lock(*m);
    ASSERT_EQ(held->size(), 3u);
    const std::size_t one_file = fs::file_size(files[0]);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_LT((*held)[i], (*held)[0] + one_file) << "file " << i + 1 << " of 3";
}

TEST(ActionRun, OneRunAtATime) {
    RunFixture f;
    f.hold_before(0);
    const Action a = action_of("Held", {});
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'%'});

    // A folder dialog asked for while another dialog is open waits its turn; a run starts
    // meanwhile; once the dialog answers, the second start is refused.
    f.app->pickers.showing->store(true);
    f.app->run_action_on(a, {{"late.pdf", bytes}});
    EXPECT_EQ(f.toast(), "Another file dialog is still open. This one will open when it closes.");
    f.app->run_action_into(a, {{"tracemonkey.pdf", bytes}}, f.out);
    ASSERT_TRUE(f.app->action_run);
    const auto running = f.app->action_run;
    f.app->pickers.preset = std::vector<std::string>{f.out};
    f.app->pickers.showing->store(false);
    // The refusal is the toast of the frame the dialog answers in; the next frame's poll puts
    // the running action's progress back.
    std::vector<std::string> toasts;
    for (int i = 0; i < 3; ++i) {
        f.step();
        toasts.push_back(f.toast());
    }
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "An action is already running"), toasts.end());
    EXPECT_EQ(f.app->action_run, running);
    EXPECT_TRUE(f.app->pickers.waiting.empty());

    // A second start before the folder dialog: refused, no dialog asked.
    f.app->pickers.preset.reset();
    f.app->run_action_on(a, {{"again.pdf", bytes}});
    EXPECT_EQ(f.toast(), "An action is already running");
    EXPECT_TRUE(f.app->pickers.waiting.empty());
    EXPECT_FALSE(f.app->pickers.showing->load());

    f.gate->release();
    f.wait_done();
    // The one run there was: its single file was no PDF.
    EXPECT_TRUE(f.toast().starts_with("Held: 0 files done; failed: tracemonkey.pdf: ")) << f.toast();
    EXPECT_TRUE(names_in(f.out).empty());
}

TEST(ActionRun, AFileThatCannotBeReadStartsNoRun) {
    RunFixture f;
    const std::string one = f.input("pdfjs/tracemonkey.pdf");
    f.start(action_of("Read", {}), {one, f.in + "/missing.pdf"}, f.out);
    EXPECT_FALSE(f.app->action_run);
    EXPECT_TRUE(f.toast().starts_with("Couldn't read missing.pdf: ")) << f.toast();
    EXPECT_TRUE(names_in(f.out).empty());
    // An empty answer does nothing at all.
    f.app->toast.reset();
    f.start(action_of("Read", {}), {}, f.out);
    EXPECT_FALSE(f.app->action_run);
    EXPECT_FALSE(f.app->toast);
}

}  // namespace

}  // namespace actions_run_test
