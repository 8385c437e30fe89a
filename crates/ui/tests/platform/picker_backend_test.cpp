// What shows the file dialogs: zenity's argument lists, the zenity back-end's reading of a
// program's outcome (a stand-in program, so nothing waits for a user), and the "file-picker"
// thread with its guard over fake back-ends.

#include "app/app_fixture.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <system_error>

namespace picker_backend_test {

namespace {

using namespace app_test;
namespace pk = quorvant_ui::platform::pickers;
using testing::ElementsAre;
using testing::HasSubstr;

// Whole lists are compared, so the order of the arguments counts and an extra flag fails the row.
// A value is joined to its option with "=" in one argument; that is why a title holding "--" or a
// file named "--help.pdf" can't be read as an option.
TEST(ZenityArguments, OneListPerKind) {
    struct Row {
        const char* name;
        pk::Ask ask;
        std::vector<std::string> want;
    };
    // Extensions become patterns that match either case letter by letter: "tif" gives
    // *.[tT][iI][fF], while the digit in "j2k" stays bare. A start folder gets a closing slash
    // unless it has one, so "/tmp/x/" with "A.pdf" gives /tmp/x/A.pdf.
    const Row rows[] = {
        {"bare open", {}, {"--file-selection"}},
        {"several files with a title and two filters",
         {pk::AskKind::PickFiles,
          "Open -- files",
          {{"PDF documents", {"pdf"}}, {"Images", {"png", "jpeg", "tif"}}},
          std::nullopt,
          std::nullopt},
         {"--file-selection", "--multiple", "--separator=\n", "--title=Open -- files",
          "--file-filter=PDF documents | *.[pP][dD][fF]",
          "--file-filter=Images | *.[pP][nN][gG] *.[jJ][pP][eE][gG] *.[tT][iI][fF]"}},
        {"folder, starting inside a folder",
         {pk::AskKind::PickFolder, std::nullopt, {}, "/home/u/Documents", std::nullopt},
         {"--file-selection", "--directory", "--filename=/home/u/Documents/"}},
        {"save with a folder and a suggested name",
         {pk::AskKind::SaveFile, "Save As", {{"PDF", {"pdf"}}}, "/tmp/x/", "A.pdf"},
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
          "--filename=/tmp/x/A.pdf", "--file-filter=PDF | *.[pP][dD][fF]"}},
        {"save with a name only",
         {pk::AskKind::SaveFile, std::nullopt, {}, std::nullopt, "--help.pdf"},
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=--help.pdf"}},
        // Folder bytes that are not UTF-8 stay as they are.
        {"Latin-1 folder",
         {pk::AskKind::PickFile, std::nullopt, {}, "/tmp/caf\xe9", std::nullopt},
         {"--file-selection", "--filename=/tmp/caf\xe9/"}},
        // A filter name with zenity's bar, digits kept, and extensions that would be patterns
        // of their own dropped (a filter left with none is not offered).
        {"filter syntax kept out",
         {pk::AskKind::PickFile,
          std::nullopt,
          {{"A|B", {"j2k", "*", "p df"}}, {"Nothing", {"[a]", ""}}},
          std::nullopt,
          std::nullopt},
         {"--file-selection", "--file-filter=A/B | *.[jJ]2[kK]"}},
    };
    for (const auto& r : rows) {
        // Names the row in a failure message, since the rows share one EXPECT line.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pk::zenity_arguments(r.ask), r.want);
    }
}

// A stand-in for zenity: a shell script in a temporary folder.
std::string script(const quorvant_testkit::TempDir& dir, const std::string& name,
                   const std::string& body) {
    const std::string path = dir.file(name);
    // The "#!/bin/sh" line lets the file be started by its path like a real program, and the
    // script's exit status is that of the body. Calling this again with the same name replaces the
    // earlier script.
    quorvant_testkit::write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0700);
    return path;
}

// Each row plays one outcome of the program through its exit status, standard output and standard
// error. A cancel and a failure must stay apart: status 1 is a cancel even with text on standard
// error, and other non-zero statuses or a signal are failures that carry a reason.
TEST(ZenityBackend, ExitStatusAndOutputDecideTheAnswer) {
    quorvant_testkit::TempDir dir;
    struct Row {
        const char* name;
        std::string body;
        pk::Answer::Kind kind;
        std::vector<std::string> paths;
        std::string error;  // part of the failure text
    };
    // The doubled backslashes leave \n and \351 for the shell's printf to expand; octal 351 is the
    // byte 0xe9 expected in the second path. In the last row $$ is the shell's own process number,
    // so the script kills itself.
    const Row rows[] = {
        {"two paths, the second with a space and a Latin-1 byte",
         "printf '/tmp/a.pdf\\n/tmp/b c\\351.pdf\\n'", pk::Answer::Kind::Chosen,
         {"/tmp/a.pdf", "/tmp/b c\xe9.pdf"}, ""},
        {"status 1 is a cancel", "echo 'Gtk-Message: mapped' >&2; exit 1",
         pk::Answer::Kind::Cancelled, {}, ""},
        {"nothing chosen with status 0", "exit 0", pk::Answer::Kind::Cancelled, {}, ""},
        {"another status is a failure with the last line of its errors",
         "echo 'Gtk-Message: mapped' >&2; echo 'cannot open display' >&2; exit 255",
         pk::Answer::Kind::Failed, {}, "status 255 (cannot open display)"},
        {"ended by a signal", "kill -KILL $$", pk::Answer::Kind::Failed, {}, "signal 9"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto backend = pk::zenity_backend(script(dir, "zenity", r.body));
        const pk::Answer a = backend->show(pk::Ask{});
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.paths, r.paths);
        // An empty r.error is part of every string, so the rows for chosen and cancelled leave the
        // error text unchecked.
        EXPECT_THAT(a.error, HasSubstr(r.error));
    }
    // A program that can't be started is reported as a failed answer, not as an exception or a
    // cancel.
    const pk::Answer missing = pk::zenity_backend(dir.file("no-such-program"))->show(pk::Ask{});
    EXPECT_EQ(missing.kind, pk::Answer::Kind::Failed);
    EXPECT_THAT(missing.error, HasSubstr("couldn't start"));
}

// The program blocks its quit signals in every thread; a dialog started from such a thread
// still ends when asked, and no process is left behind.
TEST(ZenityBackend, EndStopsTheDialogStartedWithQuitSignalsBlocked) {
    quorvant_testkit::TempDir dir;
    const std::string pid_file = dir.file("pid");
    // exec puts sleep in the place of the shell under the same process number, so the number in
    // the file belongs to the very process that end() has to stop.
    auto backend = pk::zenity_backend(script(dir, "zenity", "echo $$ > " + pid_file +
                                                                "; exec sleep 60"));
    // show() blocks until the program ends, so it needs a thread of its own. std::launch::async
    // forces one; a deferred call would not start before get().
    auto shown = std::async(std::launch::async, [&] {
        sigset_t quit;
        sigemptyset(&quit);
        for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, s);
        // A signal mask belongs to one thread, so blocking here leaves the test's own thread
        // alone. A child process inherits the mask through fork and exec, and a SIGTERM blocked in
        // the dialog would stay pending instead of ending it.
        pthread_sigmask(SIG_BLOCK, &quit, nullptr);
        return backend->show(pk::Ask{});
    });
    std::string pid;
    // Waits up to 500 times 10 ms, about 5 seconds. The shell creates the file before echo writes
    // into it, so the loop looks for text and not merely for the file.
    for (int i = 0; i < 500 && pid.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = quorvant_testkit::read_file(pid_file);
    }
    ASSERT_FALSE(pid.empty()) << "the stand-in never started";
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    backend->end();
    // The limit of 30 seconds plus the 5 above stays under the 60 of the sleep, so a dialog that
    // simply ran out can't pass for one that was ended.
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const pk::Answer a = shown.get();
    // Signal 15 is SIGTERM. A dialog stopped by end() counts as failed, not as cancelled.
    EXPECT_EQ(a.kind, pk::Answer::Kind::Failed);
    EXPECT_THAT(a.error, HasSubstr("signal 15"));
    // An ended process keeps its /proc entry until its parent has waited for it, so this also
    // checks that show() collected the child. The newline had to be stripped from pid, or the path
    // would not exist in any case.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid)) << "the dialog's process is left";
    backend->end();  // nothing on screen: nothing happens
}

// A back-end whose answer the test sets.
struct Scripted final : pk::Backend {
    // Must be set before a request is made: calling an empty std::function throws.
    std::function<pk::Answer(const pk::Ask&)> answer;
    std::string thread;
    pk::Answer show(const pk::Ask& ask) override {
        // Noted before answer runs, so the name is there even when answer throws.
        thread = std::string(quorvant_core::log::thread_name());
        return answer(ask);
    }
    void end() override {}
    const char* name() const override { return "scripted"; }
};

// Puts the default show_picker back in place, so requests pass through a real Runner and a real
// thread and only the back-end is scripted.
struct RunnerFixture : Fixture {
    std::shared_ptr<Scripted> backend = std::make_shared<Scripted>();
    std::vector<std::vector<std::string>> delivered;

    // With an empty start the runner uses its own way to start a thread; a test passes one to make
    // the start fail.
    explicit RunnerFixture(pk::ThreadStart start = {}) {
        app->services().show_picker = quorvant_ui::app::FrameServices::defaults().show_picker;
        // The lambda holds its own share of the back-end, so the runner can use it independently
        // of the fixture's member.
        app->picker_runner = std::make_shared<pk::Runner>([b = backend] { return b; },
                                                          std::move(start));
        settle();
    }
    void ask(std::string title) {
        pk::Ask a;
        a.title = std::move(title);
        // No document is named, so the document guard can't turn an answer away. Cancels and
        // failures add nothing to delivered.
        app->ask(a, std::nullopt, [this](QuorvantApp&, const std::vector<std::string>& p) {
            delivered.push_back(p);
        });
    }
    // Frames until the dialog's thread has let go of the flag and its answer was delivered.
    void until_idle() {
        // At most 2000 times 2 ms, about 4 seconds. No frame runs in this loop, so the answer is
        // still undelivered when it ends.
        for (int i = 0; i < 2000 && app->pickers.showing->load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_FALSE(app->pickers.showing->load()) << "the dialog's thread never ended";
        step();
        step();
    }
};

TEST(PickerRunner, AnswersArriveFromTheFilePickerThreadAndFailuresEndAsCancels) {
    struct Row {
        const char* name;
        std::function<pk::Answer(const pk::Ask&)> answer;
        std::vector<std::vector<std::string>> delivered;
        const char* logged;
    };
    // A default Answer is a cancel. A reported failure and an exception both deliver nothing, like
    // a cancel, but each leaves its own text in the log.
    const Row rows[] = {
        {"chosen", [](const pk::Ask& a) { return pk::Answer::chosen({"/tmp/" + *a.title}); },
         {{"/tmp/one"}}, nullptr},
        {"cancelled", [](const pk::Ask&) { return pk::Answer{}; }, {}, nullptr},
        {"failed", [](const pk::Ask&) { return pk::Answer::failed("no display"); }, {},
         "the file dialog (scripted) failed: no display"},
        {"throws", [](const pk::Ask&) -> pk::Answer { throw std::runtime_error("broken"); }, {},
         "the file dialog stopped unexpectedly: broken"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before the fixture, so it is destroyed after it and covers the fixture's whole
        // life.
        quorvant_core::log::Capture log;
        RunnerFixture f;
        f.backend->answer = r.answer;
        f.ask("one");
        f.until_idle();
        EXPECT_EQ(f.delivered, r.delivered);
        EXPECT_EQ(f.backend->thread, "file-picker");
        if (r.logged) {
            EXPECT_TRUE(log.contains(r.logged)) << testing::PrintToString(log.messages());
        }
        // The slot is free again: the next request shows at once, with no waiting toast.
        f.backend->answer = [](const pk::Ask& a) { return pk::Answer::chosen({*a.title}); };
        // Clears what the first request may have left, so the check below sees only a toast set by
        // the second.
        f.app->toast.reset();
        f.ask("two");
        EXPECT_FALSE(f.app->toast);
        f.until_idle();
        // In the "chosen" row delivered already holds the first answer, so only the last entry is
        // compared.
        EXPECT_EQ(f.delivered.back(), std::vector<std::string>{"two"});
    }
}

TEST(PickerRunner, AThreadThatCannotStartFreesTheSlotAndSaysSo) {
    int starts = 0;
    // The first start throws the error std::thread gives when the system has no thread to spare;
    // later starts make a real thread.
    RunnerFixture f([&](std::function<void()> body) {
        if (++starts == 1) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    });
    f.backend->answer = [](const pk::Ask& a) { return pk::Answer::chosen({*a.title}); };
    f.ask("lost");
    // No frame has run since ask(), so the flag must be cleared within that call. Left set, it
    // would keep the next request waiting for a dialog that doesn't exist.
    EXPECT_FALSE(f.app->pickers.showing->load());
    EXPECT_EQ(f.app->toast, "Couldn't show the file picker. Please try again.");
    f.ask("next");
    f.until_idle();
    // The lost request is dropped, not kept for a retry: its title is missing from the answers.
    EXPECT_THAT(f.delivered, ElementsAre(ElementsAre("next")));
}

}  // namespace

}  // namespace picker_backend_test
