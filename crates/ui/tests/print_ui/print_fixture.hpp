#pragma once
// The print workflow's test window: the dialog host's fixture with a Print body that keeps the
// dialog open, the real print_now, a printer listing from `printers`, a recording file picker,
// and gates that hold a worker until the test lets it go.

#include "quorvant_ui/workflows/print_ui/tasks.hpp"

#include "dialogs/dialogs_fixture.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace print_test {

using dialogs_test::QuorvantApp;

// Holds the threads that wait on it until it opens; it opens, and waits for them to leave, when
// it goes away.
class Gate {
  public:
    ~Gate() {
        std::unique_lock lock(mutex_);
        open_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return waiting_ == 0; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        cv_.wait(lock, [&] { return open_; });
        --waiting_;
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    int waiting_ = 0;
};

// A PDF of `n` letter-size pages.
inline std::string pdf_with_pages(int n) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        const int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count " + std::to_string(n) + " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

struct PrintFixture : dialogs_test::Fixture {
    std::vector<morvo_print::Printer> printers;
    std::atomic<int> listings{0};
    // The file dialogs asked for, in order (none shows).
    std::vector<quorvant_ui::platform::pickers::Waiting> asked;

    explicit PrintFixture(quorvant_toolkit::Vec2 size = {1000, 700})
        : dialogs_test::Fixture(true, size) {
        body_for(quorvant_ui::state::DialogKind::Print, [](quorvant_toolkit::Ui&, auto&) {});
        services().print_now = [](QuorvantApp& a) { return a.print_now(); };
        app->print_tasks.seams.list_printers = [this] {
            ++listings;
            return printers;
        };
        app->services().show_picker = [this](QuorvantApp&,
                                             quorvant_ui::platform::pickers::Waiting w) {
            asked.push_back(std::move(w));
        };
        run(2);
    }

    // A printer listing still running calls the seam above, which reaches into this fixture:
    // it ends first.
    ~PrintFixture() { until([&] { return !app->print_tasks.listing; }); }

    void open_document(int pages, const std::string& name = "doc.pdf") {
        open(name, pdf_with_pages(pages));
        run(2);
    }

    // Opens the Print dialog and waits for its printer listing.
    void open_print_and_list() {
        app->open_print();
        ASSERT_TRUE(until([&] { return !app->print_tasks.listing; }));
    }

    // Presses print and waits until the job has been handed to its thread.
    void start_job() {
        EXPECT_FALSE(app->print_now());
        ASSERT_TRUE(until([&] { return !app->print_draft.preparing; }));
    }

    // Presses print and waits for every job to end.
    void print_and_wait() {
        start_job();
        ASSERT_TRUE(until([&] { return app->print_tasks.jobs.empty(); }));
    }

    // The print PDF is made only once `gate` opens; `ended` turns on when a print thread has
    // ended, whatever it did.
    void hold_print_step(Gate& gate, std::atomic<bool>* ended = nullptr) {
        auto& seams = app->print_tasks.seams;
        seams.make_pdf = [&gate, real = seams.make_pdf](quorvant_engine::Session& s,
                                                        quorvant_engine::doc_state::DocId id,
                                                        const quorvant_print::Settings& settings,
                                                        const quorvant_print::Progress& progress) {
            gate.wait();
            return real(s, id, settings, progress);
        };
        if (!ended) return;
        seams.start_thread = [ended, start = seams.start_thread](std::string_view name,
                                                                 std::function<void()> body) {
            // Only the print's own thread is unnamed; the printer list and label threads
            // must not mark the print as ended.
            if (!name.empty()) return start(name, std::move(body));
            return start(name, [ended, body = std::move(body)]() mutable {
                body();
                body = nullptr;
                *ended = true;
            });
        };
    }
};

} // namespace print_test
