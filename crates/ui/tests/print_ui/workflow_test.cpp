// The print workflow in a headless window: a fake printer listing, fake option reads, a fake
// spooler and a print step the test holds, over the real dialog host (with a body of the test's
// own for the Print dialog, which only keeps it open).

#include "quorvant_ui/platform/picker_backend.hpp"
#include "quorvant_ui/workflows/print_ui/tasks.hpp"

#include "dialogs/dialogs_fixture.hpp"
#include "print_fixture.hpp"

#include <gmock/gmock.h>

namespace workflow_test {

namespace {

using morvo_print::Printer;
using print_test::Gate;
using print_test::PrintFixture;
using print_test::QuorvantApp;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace st = quorvant_ui::state;

TEST(PrintWorkflow, OpeningWithoutADocumentDoesNothing) {
    PrintFixture f;
    f.printers = {{"Lab", "", true}};
    // With no tab open there is nothing to print, so the call has to give up before it touches the
    // dialog or starts a thread.
    f.app->open_print();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.listings, 0) << "no listing starts either";
}

TEST(PrintWorkflow, TheDialogOpensAtOnceAndTakesTheListingInWhenItComes) {
    PrintFixture f;
    f.open_document(10);
    // Holds the listing back on its own thread, which gives the test time to look at the dialog in
    // its waiting state.
    Gate listed;
    f.printers = {{"Office", "Front office", false}, {"Lab", "", true}};
    f.app->print_tasks.seams.list_printers = [&] {
        listed.wait();
        return f.printers;
    };
    f.app->open_print();
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, st::DialogKind::Print);
    EXPECT_TRUE(f.app->print_draft.looking_for_printers);
    EXPECT_EQ(f.app->print_draft.printer, std::nullopt);
    f.run(3);
    EXPECT_TRUE(f.app->print_draft.looking_for_printers) << "the frames run while it looks";
    listed.open();
    ASSERT_TRUE(f.until([&] { return !f.app->print_tasks.listing; }));
    EXPECT_FALSE(f.app->print_draft.looking_for_printers);
    EXPECT_EQ(f.app->print_draft.printers, f.printers);
    EXPECT_EQ(f.app->print_draft.printer, "Lab") << "the flagged default, not the first";
    // The flag tells a printer the program preselected from one the user picked; the next listing
    // treats the two differently.
    EXPECT_FALSE(f.app->print_draft.printer_chosen);

    // Opened again, the dialog shows the list it knows while the new one is made.
    f.app->dialog.reset();
    f.app->open_print();
    // A known list is enough to show at once, so the waiting state is for the first listing, when
    // there is nothing to show.
    EXPECT_FALSE(f.app->print_draft.looking_for_printers);
    EXPECT_EQ(f.app->print_draft.printers.size(), 2u);
    EXPECT_EQ(f.app->print_draft.printer, "Lab");
    listed.open();
    // The listing's closure refers to locals of this test, so it has to end before they go.
    ASSERT_TRUE(f.until([&] { return !f.app->print_tasks.listing; }));
}

// A listing that fails (the scheduler did not answer in time) leaves the list and the chosen
// printer as they were, and says so.
TEST(PrintWorkflow, AFailedListingKeepsTheListAndTheChoice) {
    PrintFixture f;
    f.open_document(4);
    f.printers = {{"Office", "", true}, {"Lab", "", false}};
    f.open_print_and_list();
    // Lab is deliberately not the default: if the failed listing made the draft choose afresh from
    // the flags, Office would appear here.
    f.app->print_draft.printer = "Lab";
    f.app->print_draft.printer_chosen = true;
    f.app->dialog.reset();
    f.app->print_tasks.seams.list_printers = [] {
        // An empty optional stands for failure. A listing that worked but found no printers is an
        // empty vector instead, and that one does replace the list.
        return std::optional<std::vector<morvo_print::Printer>>();
    };
    f.app->open_print();
    ASSERT_TRUE(f.until([&] { return !f.app->print_tasks.listing; }));
    EXPECT_EQ(f.app->print_draft.printers, f.printers);
    EXPECT_EQ(f.app->print_draft.printer, "Lab");
    EXPECT_FALSE(f.app->print_draft.looking_for_printers);
    EXPECT_EQ(f.app->toast, "Couldn't list the printers");
}

TEST(PrintWorkflow, DestinationsAcrossOpenings) {
    // One row is two openings of the dialog in the same window: the first list, what the user does
    // in between, the second list, and the destination expected after it. A printer of nullopt
    // means Save as PDF.
    struct Case {
        const char* name;
        std::vector<Printer> first;
        // Null when the user touches nothing between the openings.
        std::function<void(pd::PrintDraft&)> choose; // between the openings
        std::vector<Printer> second;
        std::optional<std::string> printer;
        bool chosen;
    };
    const Printer a{"A", "", false}, b{"B", "", false}, lab{"Lab", "", true};
    const Case cases[] = {
        {"no printers: Save as PDF, not chosen", {}, nullptr, {}, std::nullopt, false},
        {"the first printer without a default", {a, b}, nullptr, {a, b}, "A", false},
        {"B chosen and still listed",
         {a, b},
         [](pd::PrintDraft& d) {
             // B is kept although the second list flags Lab as the default: a choice that is still
             // listed outranks the default.
             d.printer = "B";
             d.printer_chosen = true;
         },
         {b, lab},
         "B",
         true},
        {"B chosen, then gone",
         {a, b, lab},
         [](pd::PrintDraft& d) {
             // With B gone the choice is dropped, and the flagged Lab is taken even though A comes
             // first in the list.
             d.printer = "B";
             d.printer_chosen = true;
         },
         {a, lab},
         "Lab",
         false},
        {"B chosen, a printer named b remains",
         {b},
         [](pd::PrintDraft& d) {
             // The names differ in case alone. They are compared exactly, so B counts as gone; b
             // is then taken as the first printer of a list without a default, and not as the
             // user's choice.
             d.printer = "B";
             d.printer_chosen = true;
         },
         {{"b", "", false}},
         "b",
         false},
        {"Save as PDF chosen stays whatever the list",
         {a, b},
         [](pd::PrintDraft& d) {
             // No printer but the chosen flag set: this is how a picked Save as PDF differs from
             // the one in the first row, which merely had no printers to offer.
             d.printer.reset();
             d.printer_chosen = true;
         },
         {lab},
         std::nullopt,
         true},
        {"the default moves when not chosen",
         {a, lab},
         nullptr,
         {{"Lab", "", false}, {"A", "", true}},
         "A",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, so no choice or list carries over from the row before.
        PrintFixture f;
        f.open_document(3);
        f.printers = c.first;
        f.open_print_and_list();
        // Calling an empty std::function would throw, and the rows without a choice leave it null.
        if (c.choose) c.choose(f.app->print_draft);
        f.app->dialog.reset();
        f.printers = c.second;
        f.open_print_and_list();
        EXPECT_EQ(f.app->print_draft.printer, c.printer);
        EXPECT_EQ(f.app->print_draft.printer_chosen, c.chosen);
    }
}

TEST(PrintWorkflow, OpeningTakesTheTabsPagesAndKeepsTheRest) {
    PrintFixture f;
    f.open_document(10);
    auto& view = f.app->docs.back();
    // Out of order on purpose: the draft is expected to hold the pages sorted, as 2 and 4.
    view.selected_pages = {4, 2};
    view.page = 6;
    f.app->units = quorvant_ui::persist::units::Unit::Centimetres;
    // A reference to the one draft that the window keeps across openings, so each check below sees
    // what the last opening did to it.
    auto& d = f.app->print_draft;
    d.range = pd::PageChoice::Pages;
    d.range_text = "2-4";
    d.copies = 3;
    d.mode = pd::PrintMode::Booklet;
    d.option_choices = {{"Resolution", "600dpi"}};
    // The label areas, the label pages and the preview sheet belong to one opening. They get
    // values other than their defaults here, so that the reset is visible.
    d.label_areas = {std::nullopt};
    d.label_pages = std::vector<std::uint64_t>{0};
    d.preview_sheet = 4;
    f.open_print_and_list();
    // A selection in the tab takes precedence over the earlier choice of typed pages, but the
    // typed text itself is kept for later.
    EXPECT_EQ(d.range, pd::PageChoice::SelectedPages);
    EXPECT_EQ(d.selected_pages, (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(d.current_page, 6u);
    EXPECT_EQ(d.unit, pd::LengthUnit::Cm);
    EXPECT_TRUE(d.label_areas.empty());
    EXPECT_EQ(d.label_pages, std::nullopt);
    EXPECT_EQ(d.preview_sheet, 0u);
    EXPECT_EQ(d.range_text, "2-4");
    EXPECT_EQ(d.copies, 3u);
    EXPECT_EQ(d.mode, pd::PrintMode::Booklet);
    EXPECT_EQ(d.option_choices.size(), 1u);

    // Without a selection the old choice comes back, a selection's as all pages.
    view.selected_pages.clear();
    f.app->dialog.reset();
    f.open_print_and_list();
    EXPECT_EQ(d.range, pd::PageChoice::All);
    d.range = pd::PageChoice::CurrentPage;
    // The Print dialog is still open here, so this also covers opening it over itself.
    f.open_print_and_list();
    EXPECT_EQ(d.range, pd::PageChoice::CurrentPage);
}

TEST(PrintWorkflow, PrintReplacesAnOpenDialog) {
    PrintFixture f;
    f.open_document(3);
    // Any dialog other than Print would do; what counts is that one is already open when the
    // command comes.
    f.app->dialog = st::Dialog(st::DialogKind::WordCount);
    // The one way in for the menu, the shortcut, form buttons and document scripts.
    f.app->services().commands.open_print(*f.app);
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, st::DialogKind::Print);
}

TEST(PrintWorkflow, TheSaveDialogProposesThePrintName) {
    // The rows fit two steps in a fixed order: endings of ".pdf" go first, then those of ".PDF",
    // and there is no return to the first step. "Scan.PDF.pdf" loses both and becomes "Scan";
    // "a.pdf.PDF" loses just the upper-case one and keeps "a.pdf". Mixed case such as ".Pdf" is
    // part of the name and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "report (print).pdf"},   {"Scan.PDF.pdf", "Scan (print).pdf"},
        {"notes", "notes (print).pdf"},         {".pdf", " (print).pdf"},
        {"a.pdf.PDF", "a.pdf (print).pdf"},     {"x.Pdf", "x.Pdf (print).pdf"},
        {"b.pdf.pdf.PDF.PDF", "b.pdf.pdf (print).pdf"},
    };
    PrintFixture f;
    for (const auto& [title, proposed] : cases) {
        SCOPED_TRACE(title);
        // Cleared for each title, so that the count of one below speaks for this title alone.
        f.asked.clear();
        EXPECT_TRUE(f.app->save_print_pdf(title, {1, 2, 3}));
        ASSERT_EQ(f.asked.size(), 1u);
        EXPECT_EQ(f.asked[0].ask.file_name, proposed);
        EXPECT_EQ(f.asked[0].ask.kind, quorvant_ui::platform::pickers::AskKind::SaveFile);
        EXPECT_EQ(f.asked[0].ask.filters,
                  (quorvant_ui::platform::pickers::Filters{{"PDF", {"pdf"}}}));
        // What the zenity dialog is told.
        EXPECT_THAT(
            quorvant_ui::platform::pickers::zenity_arguments(f.asked[0].ask),
            testing::IsSupersetOf({std::string("--save"),
                                   std::string("--file-filter=PDF | *.[pP][dD][fF]")}));
        // The proposed name, in the folder the dialog starts in.
        const std::string name = "/" + std::string(proposed);
        EXPECT_THAT(quorvant_ui::platform::pickers::zenity_arguments(f.asked[0].ask),
                    testing::Contains(testing::AllOf(testing::StartsWith("--filename="),
                                                     testing::EndsWith(name))));
        // The fake dialog never closes by itself. With the flag still up, the next title would be
        // queued behind it and asked would stay empty.
        f.app->pickers.showing->store(false);
    }
}

TEST(PrintWorkflow, ASaveBehindAnotherFileDialogWaits) {
    PrintFixture f;
    // Stands in for a file dialog that some other part of the window has opened.
    f.app->pickers.showing->store(true);
    // True, because a queued save counts as accepted: the bytes are kept with the waiting request
    // until its turn comes.
    EXPECT_TRUE(f.app->save_print_pdf("a.pdf", {1}));
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(f.app->pickers.waiting.size(), 1u);
    EXPECT_EQ(f.app->toast,
              "Another file dialog is still open. This one will open when it closes.");
}

TEST(PrintWorkflow, ASaveDialogThatCannotShowSaysSo) {
    PrintFixture f;
    // The exception must not leave save_print_pdf; it is turned into a false result and a toast.
    f.app->services().show_picker = [](QuorvantApp&, quorvant_ui::platform::pickers::Waiting) {
        throw std::runtime_error("no portal");
    };
    EXPECT_FALSE(f.app->save_print_pdf("a.pdf", {1}));
    EXPECT_EQ(f.app->toast, "Couldn't show the file picker. Please try again.");
}

TEST(PrintWorkflow, OneOptionsReadPerPrinterAndOnlyTheWantedAnswer) {
    PrintFixture f;
    // Separate gates let the test choose the order of the answers: B's comes first although A was
    // asked first.
    Gate a_done, b_done;
    // Atomic because the reader threads count here while the test thread goes on.
    std::atomic<int> reads_a{0}, reads_b{0};
    std::string language;
    f.app->print_tasks.seams.read_options = [&](const std::string& printer,
                                                const std::string& lang) {
        morvo_print::PrinterOption o;
        // The key carries the printer's name, so the options that end up in the draft show whose
        // read they came from.
        o.key = printer == "A" ? "ForA" : "ForB";
        if (printer == "A") {
            ++reads_a;
            language = lang;
            a_done.wait();
        } else {
            ++reads_b;
            b_done.wait();
        }
        return std::vector<morvo_print::PrinterOption>{o};
    };
    auto& d = f.app->print_draft;
    // Does what a change of printer in the dialog does: names the wanted printer, asks for a read,
    // and lets one poll take the request.
    auto ask = [&](const char* printer) {
        d.options_wanted = printer;
        d.options_request = printer;
        f.app->poll_print();
    };
    ask("A");
    ask("A"); // while A's read runs: no second one
    ask("B");
    ask("A");
    // Four requests, two reads: the second and the fourth find A's read still running and start
    // none. The fourth does make A the wanted printer again.
    EXPECT_EQ(f.app->print_tasks.option_reads.size(), 2u);
    EXPECT_FALSE(d.options_request) << "each request is taken";
    b_done.open();
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.option_reads.size() == 1; }));
    // B's read ended while A was wanted, so its answer is thrown away and the draft goes on
    // waiting for A.
    EXPECT_EQ(d.options, std::nullopt) << "B's answer came after A was asked for again";
    EXPECT_EQ(d.options_wanted, "A");
    a_done.open();
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.option_reads.empty(); }));
    ASSERT_TRUE(d.options);
    EXPECT_EQ(d.options->first, "A");
    ASSERT_EQ(d.options->second.size(), 1u);
    EXPECT_EQ(d.options->second[0].key, "ForA");
    // Cleared once the matching answer is in, which marks the wait as over.
    EXPECT_EQ(d.options_wanted, std::nullopt);
    EXPECT_EQ(reads_a.load(), 1);
    EXPECT_EQ(reads_b.load(), 1);
    // Safe to read without a lock now, since A's reader was the one writer and its read has ended.
    EXPECT_EQ(language, "en");
}

TEST(PrintWorkflow, AReadThatEndsWithoutAnAnswerGivesNoOptions) {
    PrintFixture f;
    f.app->print_tasks.seams.read_options =
        [](const std::string&, const std::string&) -> std::vector<morvo_print::PrinterOption> {
        // Thrown on the reader's thread, which therefore ends without handing over a result.
        throw std::runtime_error("the reader broke");
    };
    auto& d = f.app->print_draft;
    // Options of an earlier printer, so the test can see them replaced. Left in place, they would
    // be shown as if they were A's.
    d.options = std::pair{std::string("Old"), std::vector<morvo_print::PrinterOption>{{}}};
    d.options_wanted = "A";
    d.options_request = "A";
    // The list of reads is also empty before the request is taken, so the wait asks for the wanted
    // name to be cleared as well.
    ASSERT_TRUE(f.until([&] {
        f.app->poll_print();
        return f.app->print_tasks.option_reads.empty() && !d.options_wanted;
    }));
    ASSERT_TRUE(d.options);
    EXPECT_EQ(d.options->first, "A");
    EXPECT_TRUE(d.options->second.empty());

    // A read that cannot start answers at once, with nothing.
    f.app->print_tasks.seams.start_thread = [](std::string_view, std::function<void()>) {
        // Refuses each thread. No reader exists then, and the single poll below has to produce the
        // empty answer by itself.
        return false;
    };
    d.options_wanted = "B";
    d.options_request = "B";
    f.app->poll_print();
    ASSERT_TRUE(d.options);
    EXPECT_EQ(d.options->first, "B");
}

TEST(PrintWorkflow, TheOutcomeOfEachJobIsTheToast) {
    // What the fake spooler does with the job, and the exact toast that must follow from it.
    struct Case {
        const char* name;
        std::function<quorvant_core::Result<std::string, quorvant_print::PrintError>()> answer;
        std::string toast;
    };
    // Success puts "Sent to" and the printer in front, and adds a colon just when lp had something
    // to say. An error is shown in its own words, without that prefix.
    const Case cases[] = {
        {"a message", [] { return std::string("request id is Office-7 (1 file(s))"); },
         "Sent to Office: request id is Office-7 (1 file(s))"},
        {"no message", [] { return std::string(); }, "Sent to Office"},
        {"refused",
         []() -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
             return std::unexpected(quorvant_print::PrintError::spool("the print job was refused"));
         },
         "the print job was refused"},
        {"a thread that dies without news",
         []() -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
             // An exception on the job's thread must neither end the program nor leave the job in
             // the list for good; it becomes an outcome like the others.
             throw std::runtime_error("lost");
         },
         "the print job stopped unexpectedly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintFixture f;
        f.open_document(2);
        f.printers = {{"Office", "", true}};
        f.open_print_and_list();
        // Refers to the loop's row, which is fine because print_and_wait returns after the job has
        // ended.
        f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>,
                                              const morvo_print::Job&,
                                              const std::atomic<bool>&) { return c.answer(); };
        f.print_and_wait();
        EXPECT_EQ(f.app->toast, c.toast);
        EXPECT_FALSE(f.app->progress);
    }
}

TEST(PrintWorkflow, TheProgressLineFollowsTheOldestJob) {
    PrintFixture f;
    f.open_document(2);
    // One gate for each printer, so the test decides which of the two jobs ends first.
    Gate office, lab;
    f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>,
                                          const morvo_print::Job& job, const std::atomic<bool>&)
        -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
        (job.printer == "Office" ? office : lab).wait();
        return std::string();
    };
    f.printers = {{"Office", "", true}, {"Lab", "", false}};
    f.open_print_and_list();
    f.start_job();
    f.app->print_draft.printer = "Lab";
    // Without this flag the listing of the next opening would go back to Office, the default.
    f.app->print_draft.printer_chosen = true;
    // The first job is still held at its gate: a running job does not keep the dialog from opening
    // again or a second job from starting.
    f.open_print_and_list();
    EXPECT_EQ(f.app->print_draft.printer, "Lab");
    f.start_job();
    ASSERT_EQ(f.app->print_tasks.jobs.size(), 2u);
    ASSERT_TRUE(f.app->progress);
    // Lab's job is running too, but the line shows one job at a time and stays with the one
    // started first.
    EXPECT_EQ(f.app->progress->title, "Sending to Office\u2026");
    EXPECT_EQ(f.app->progress->fraction, 0.0f);
    EXPECT_TRUE(f.app->progress->cancellable) << "Cancel ends the oldest job's lp";
    office.open();
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.size() == 1; }));
    ASSERT_TRUE(f.app->progress);
    // The line passes on to the job that is now the oldest, while the toast reports the one that
    // has just ended.
    EXPECT_EQ(f.app->progress->title, "Sending to Lab\u2026");
    EXPECT_EQ(f.app->toast, "Sent to Office");
    lab.open();
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.empty(); }));
    EXPECT_FALSE(f.app->progress) << "gone in the frame the last job ended";
    EXPECT_FALSE(f.app->print_tasks.showing_progress);
}

TEST(PrintWorkflow, AnotherActivitysProgressLineStays) {
    PrintFixture f;
    f.open_document(2);
    Gate sent;
    f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>, const morvo_print::Job&,
                                          const std::atomic<bool>&)
        -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
        sent.wait();
        return std::string("done");
    };
    f.printers = {{"Office", "", true}};
    f.open_print_and_list();
    // Put there before the job starts, so the job finds the line taken and has to leave it alone
    // both while it runs and when it ends.
    f.app->progress = quorvant_ui::app::ProgressRecord{"Optimizing", 0.5f, true};
    f.start_job();
    f.run(3);
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Optimizing");
    sent.open();
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.empty(); }));
    ASSERT_TRUE(f.app->progress) << "the end of the job does not clear another's line";
    EXPECT_EQ(f.app->progress->title, "Optimizing");
    // The outcome is still told: giving up the line does not silence the toast.
    EXPECT_EQ(f.app->toast, "Sent to Office: done");
}

TEST(PrintWorkflow, CancelOnTheProgressLineEndsTheJob) {
    PrintFixture f;
    f.open_document(2);
    // Written on the job's thread and read by the test, hence atomic.
    std::atomic<bool> saw_stop{false};
    // A spooler that never answers: the job ends only when told to stop.
    f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>, const morvo_print::Job&,
                                          const std::atomic<bool>& stop)
        -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
        // Bounded to 3000 * 10 ms = 30 s, so the thread ends even if no stop comes; saw_stop is
        // then false and the test fails without hanging.
        for (int i = 0; i < 3000 && !stop.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        saw_stop = stop.load();
        return std::unexpected(
            quorvant_print::PrintError::spool(std::string(morvo_print::kLpCancelled)));
    };
    f.printers = {{"Office", "", true}};
    f.open_print_and_list();
    f.start_job();
    // The line appears in a frame after the job has started, so the test waits for it before it
    // cancels.
    ASSERT_TRUE(f.until([&] { return f.app->progress.has_value(); }));
    EXPECT_EQ(f.app->progress->title, "Sending to Office\u2026");
    EXPECT_TRUE(f.app->progress->cancellable) << "the line offers Cancel";
    // Raises the stop flag of the job that the line shows. The job stays in the list until its
    // submit has returned, so the end has to be waited for.
    quorvant_ui::workflows::print_ui::cancel_shown_job(f.app->print_tasks);
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.empty(); }));
    EXPECT_TRUE(saw_stop);
    EXPECT_FALSE(f.app->progress);
    EXPECT_EQ(f.app->toast, "the print job was cancelled");
}

TEST(PrintWorkflow, TheDialogWaitsWhileThePrintIsMade) {
    PrintFixture f;
    f.open_document(4);
    f.printers = {{"Office", "", true}};
    f.open_print_and_list();
    Gate made;
    // Has to come before print_now, which takes the print step as it finds it.
    f.hold_print_step(made);
    // Filled on the job's thread and read below after the list of jobs is empty, when that thread
    // is done with it.
    std::vector<morvo_print::Job> sent;
    f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t> pdf,
                                          const morvo_print::Job& job, const std::atomic<bool>&)
        -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
        EXPECT_FALSE(pdf.empty());
        sent.push_back(job);
        return std::string("request id is Office-1 (1 file(s))");
    };
    // The result is false although the print is under way: the preparing flag, not the return
    // value, tells that it started.
    EXPECT_FALSE(f.app->print_now());
    EXPECT_TRUE(f.app->print_draft.preparing);
    EXPECT_FALSE(f.app->print_now()) << "a second press starts nothing while it prepares";
    f.run(5);
    ASSERT_TRUE(f.app->dialog) << "the frames run while the PDF is made";
    EXPECT_TRUE(f.app->print_tasks.jobs.empty());
    made.open();
    // The dialog closes when the PDF is ready and the job is handed on, not when the spooler has
    // answered; that takes the second wait.
    ASSERT_TRUE(f.until([&] { return !f.app->dialog; }));
    EXPECT_FALSE(f.app->print_draft.preparing);
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.empty(); }));
    EXPECT_EQ(f.app->toast, "Sent to Office: request id is Office-1 (1 file(s))");
    // Two presses of Print, one job.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].printer, "Office");
    EXPECT_EQ(sent[0].title, "doc.pdf");
}

TEST(PrintWorkflow, AFailedPrintLeavesTheDialogAsTyped) {
    PrintFixture f;
    f.open_document(4);
    f.open_print_and_list();
    f.app->print_draft.range = pd::PageChoice::Pages;
    // Valid for a document of 4 pages, so the settings pass and the failure comes from the print
    // step.
    f.app->print_draft.range_text = "1-2";
    f.app->print_tasks.seams.make_pdf = [](quorvant_engine::Session&,
                                           quorvant_engine::doc_state::DocId,
                                           const quorvant_print::Settings&,
                                           const quorvant_print::Progress&)
        -> quorvant_core::Result<std::vector<std::uint8_t>, quorvant_engine::EditError> {
        // The error is returned by the step on its own thread and has to reach the toast with its
        // wording unchanged.
        return std::unexpected(quorvant_engine::EditError::not_allowed("printing"));
    };
    EXPECT_FALSE(f.app->print_now());
    ASSERT_TRUE(f.until([&] { return !f.app->print_draft.preparing; }));
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, st::DialogKind::Print);
    EXPECT_EQ(f.app->print_draft.range_text, "1-2");
    EXPECT_EQ(f.app->toast, quorvant_engine::EditError::not_allowed("printing").message());
    // There are no printers, so a successful print would have asked for a file name; a failed one
    // must not.
    EXPECT_TRUE(f.asked.empty());

    // A refused setting says so at once, translated, and starts nothing.
    f.app->print_draft.range_text = "9";
    // The settings are checked before any thread starts, so the answer is there when the call
    // returns and no frames are needed.
    EXPECT_FALSE(f.app->print_now());
    EXPECT_FALSE(f.app->print_draft.preparing);
    EXPECT_EQ(f.app->toast, "page 9 is out of range (1\u20134)");
    f.app->print_draft.mode = pd::PrintMode::Multiple;
    f.app->print_draft.page_order = quorvant_print::settings::PageOrder::CutAndStack;
    // The range still reads "9" and would be refused as well. The toast below names the page
    // order, so that check comes before the one of the pages.
    f.app->print_draft.two_sided = morvo_print::Duplex::LongEdge;
    EXPECT_FALSE(f.app->print_now());
    EXPECT_EQ(f.app->toast, "Cut and stack needs Two-sided: Off. Print single-sided sheets.");
}

TEST(PrintWorkflow, SaveAsPdfAsksWhereOnceThePrintIsMade) {
    PrintFixture f;
    f.open_document(4);
    f.open_print_and_list();
    ASSERT_EQ(f.app->print_draft.printer, std::nullopt);
    Gate made;
    f.hold_print_step(made);
    EXPECT_FALSE(f.app->print_now());
    f.run(3);
    // Asking earlier would have the user pick a file for a print that may still fail.
    EXPECT_TRUE(f.asked.empty()) << "the save dialog waits for the PDF";
    made.open();
    ASSERT_TRUE(f.until([&] { return !f.app->dialog; }));
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].ask.file_name, "doc (print).pdf");
}

TEST(PrintWorkflow, ADialogClosedWhileThePrintIsMadeDropsIt) {
    // Both ways out of a finished print are covered, since each could act on a result that nobody
    // waits for any more.
    for (const bool to_printer : {true, false}) {
        SCOPED_TRACE(to_printer ? "to a printer" : "Save as PDF");
        PrintFixture f;
        f.open_document(4);
        if (to_printer) f.printers = {{"Office", "", true}};
        f.open_print_and_list();
        Gate made;
        // Set when the held step has finished. Without it the test could check that nothing was
        // sent before there was anything to send.
        std::atomic<bool> done{false};
        f.hold_print_step(made, &done);
        std::atomic<int> submitted{0};
        f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>,
                                              const morvo_print::Job&, const std::atomic<bool>&)
            -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
            ++submitted;
            return std::string();
        };
        EXPECT_FALSE(f.app->print_now());
        // Closed straight on the window's state, as any other code might do it; the next frames
        // have to notice.
        f.app->dialog.reset();
        f.run(2);
        EXPECT_FALSE(f.app->print_draft.preparing);
        // Given up at once, although the step is still held at the gate and ends later.
        EXPECT_FALSE(f.app->print_tasks.preparation);
        made.open();
        ASSERT_TRUE(f.until([&] { return done.load(); }));
        // Gives a late result some frames in which it would be picked up, so the checks below mean
        // something.
        f.run(5);
        EXPECT_EQ(submitted.load(), 0);
        EXPECT_TRUE(f.asked.empty());
        EXPECT_TRUE(f.app->print_tasks.jobs.empty());
        EXPECT_FALSE(f.app->dialog);
    }
}

// Stop drops the print being made and keeps the dialog; the next print waits for the stopped
// making to end, so two never run side by side, and only the second is sent.
TEST(PrintWorkflow, AStoppedPrintIsDroppedAndTheNextWaitsForIt) {
    PrintFixture f;
    f.open_document(4);
    f.printers = {{"Office", "", true}};
    f.open_print_and_list();
    Gate made;
    // making counts the steps running now, most the highest number seen at once.
    std::atomic<int> making{0}, most{0};
    // The real step is copied into the closure before the seam is replaced; otherwise the call
    // inside would come back to this lambda.
    f.app->print_tasks.seams.make_pdf =
        [&, real = f.app->print_tasks.seams.make_pdf](
            quorvant_engine::Session& s, quorvant_engine::doc_state::DocId id,
            const quorvant_print::Settings& settings, const quorvant_print::Progress& progress) {
            // Would be 2 if the second step began before the first had left, and most would keep
            // that value.
            const int now = ++making;
            most = std::max(most.load(), now);
            made.wait();
            auto out = real(s, id, settings, progress);
            --making;
            return out;
        };
    std::atomic<int> submitted{0};
    f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>, const morvo_print::Job&,
                                          const std::atomic<bool>&)
        -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
        ++submitted;
        return std::string();
    };
    EXPECT_FALSE(f.app->print_now());
    // Stop has to meet a step that is really running; stopped before its start, it would leave
    // nothing for the second print to wait for.
    ASSERT_TRUE(f.until([&] { return making.load() == 1; }));
    f.app->stop_print();
    EXPECT_FALSE(f.app->print_draft.preparing);
    ASSERT_TRUE(f.app->dialog) << "Stop keeps the dialog";
    // The dialog accepts the second print straight away, but its step is put off while the stopped
    // one sits at the gate.
    EXPECT_FALSE(f.app->print_now());
    f.run(5);
    EXPECT_EQ(making.load(), 1) << "the second print waits for the first to end";
    // One opening lets both steps through, one after the other.
    made.open();
    ASSERT_TRUE(f.until([&] { return !f.app->dialog; }));
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.empty(); }));
    EXPECT_EQ(most.load(), 1);
    // The stopped print also ran to its end and gave a PDF, but that one was dropped.
    EXPECT_EQ(submitted.load(), 1);
    // Stopped prints are kept here until their step has ended; an entry left behind would hold up
    // the next print.
    EXPECT_TRUE(f.app->print_tasks.stopping.empty());
}

TEST(PrintWorkflow, AJobThreadThatCannotStartSaysSo) {
    PrintFixture f;
    f.open_document(2);
    f.open_print_and_list();
    // Replaced after the listing has finished, so the print's own thread is the one refused.
    f.app->print_tasks.seams.start_thread = [](std::string_view, std::function<void()>) {
        return false;
    };
    // Nothing was started, so the preparing flag has to be back down at once, or the dialog would
    // wait for a thread that does not exist.
    EXPECT_FALSE(f.app->print_now());
    EXPECT_FALSE(f.app->print_draft.preparing);
    EXPECT_EQ(f.app->toast, "Couldn't start printing. Please try again.");
    ASSERT_TRUE(f.app->dialog);
}

TEST(PrintWorkflow, ThreadsEndingAfterTheWindowTouchNothing) {
    // The gate and the flag are declared outside the block because the job's thread uses them
    // after the fixture is gone.
    Gate sent;
    std::atomic<bool> ended{false};
    {
        PrintFixture f;
        f.open_document(2);
        f.printers = {{"Office", "", true}};
        f.open_print_and_list();
        f.app->print_tasks.seams.submit = [&](std::span<const std::uint8_t>,
                                              const morvo_print::Job&, const std::atomic<bool>&)
            -> quorvant_core::Result<std::string, quorvant_print::PrintError> {
            sent.wait();
            return std::string();
        };
        // Copied first, since the replacement below calls it to start the real thread.
        auto start = f.app->print_tasks.seams.start_thread;
        f.app->print_tasks.seams.start_thread = [&, start](std::string_view name,
                                                           std::function<void()> body) {
            // The wrapper owns the body and is mutable so that it can let go of it. The flag is
            // set last: once ended is true, the body has run and its captures have been destroyed.
            return start(name, [&ended, body = std::move(body)]() mutable {
                body();
                body = nullptr; // the wake-up goes with the body's captures
                ended = true;
            });
        };
        // Leaves the job waiting at the gate while the window is torn down around it.
        f.start_job();
    }
    // The fixture no longer exists, so the job finishes and reports with no window left to receive
    // the news.
    sent.open();
    // No window means no frames to run, so the test sleeps, for up to 2000 * 5 ms = 10 s.
    for (int i = 0; i < 2000 && !ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended.load());
}

} // namespace

}  // namespace workflow_test
