// The word count dialog: the options, a count on a worker thread that follows them, the
// document and its edits, and the totals. The frame only reads the worker's page counter and
// looks into its mailbox; a count whose inputs changed is cancelled and its late answer dropped.

#include "quorvant_ui/dialogs/word_count_ui.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/services/jobs.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/busy_line.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace quorvant_ui::dialogs::word_count_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace wc = quorvant_engine::word_count;
using EngineDoc = quorvant_engine::document::Document;

constexpr std::string_view kLog = "quorvant_ui::dialogs::word_count";
constexpr std::string_view kHeading = "Word count";
constexpr std::string_view kCurrentPage = "Current page only";
constexpr std::string_view kTables = "Exclude tagged tables";
constexpr std::string_view kCode = "Exclude tagged code blocks";
constexpr std::string_view kImages = "Exclude image/OCR text";
constexpr std::string_view kNote =
    "Exclusions use PDF tags. Untagged tables and code remain included. Image exclusion also "
    "removes invisible text.";
constexpr std::string_view kCounting = "Counting words\u2026 {n} pages read";
constexpr std::string_view kNoText = "Some pages contain no countable text. Scanned images need OCR first.";
constexpr std::string_view kIncomplete = "Some content could not be classified safely and was kept in the count.";
constexpr std::string_view kTotalsSalt = "word-count-totals";
constexpr float kHeadingSize = 18;
constexpr float kLabelColumn = 200;
constexpr float kRowGap = 4;

// The worker's end of the mailbox: however the worker ends, the dialog learns that it did.
struct SenderEnd {
    std::shared_ptr<Mailbox> mailbox;
    explicit SenderEnd(std::shared_ptr<Mailbox> m) : mailbox(std::move(m)) {}
    // A moved-from end holds a null mailbox, so handing the sender into the worker's closure does
    // not report an end; only the last holder does.
    SenderEnd(SenderEnd&&) noexcept = default;
    SenderEnd(const SenderEnd&) = delete;
    SenderEnd& operator=(const SenderEnd&) = delete;
    SenderEnd& operator=(SenderEnd&&) = delete;
    ~SenderEnd() {
        if (mailbox) mailbox->sender_done();
    }
};

// Draws the four totals as label and value rows, then the remarks the report calls for.
void totals(qt::Ui& ui, const wc::Report& report, const theme::Tokens& t) {
    const qt::Id grid_id = ui.make_id(kTotalsSalt);
    ui.push_id(std::string(kTotalsSalt), [&](qt::Ui& grid) {
        qt::Response node;
        node.id = grid_id;
        // The table's node must exist before the rows so that they can become its children. It
        // starts with an empty rectangle and gets its real bounds once the rows are laid out.
        node.rect = {grid.cursor(), grid.cursor()};
        grid.access_node(node, qt::Role::Table, {});
        grid.set_parent_access(grid_id);
        grid.set_spacing({0, kRowGap});
        const std::pair<std::string_view, std::uint64_t> rows[] = {
            {"Words", report.totals.words},
            {"Characters", report.totals.characters},
            {"Characters without spaces", report.totals.characters_without_spaces},
            {"Pages counted", report.pages.size()},
        };
        for (const auto& [label, value] : rows) {
            grid.horizontal([&](qt::Ui& row) {
                const qt::Vec2 at = row.cursor();
                row.label_sized(i18n::t(label), row.style().body_size, t.text_secondary.color());
                // Pads the label to the column width: a label 130 wide gets 70 more. One wider
                // than the column gets no padding, and its value follows directly.
                row.add_space(std::max(0.0f, kLabelColumn - (row.cursor().x - at.x)));
                row.label_sized(std::to_string(value), row.style().body_size, t.text.color());
            });
        }
        if (qt::AccessNode* n = grid.ctx().access().get_mut(grid_id)) n->bounds = grid.min_rect();
    });
    if (report.pages_without_text > 0) {
        ui.add_space(6);
        parts::wrapped(ui, i18n::t(kNoText), t.text_secondary.color());
    }
    if (report.incomplete) {
        ui.add_space(6);
        parts::wrapped(ui, i18n::t(kIncomplete), t.text_secondary.color());
    }
}

// No result means a count is still under way, a result without a report holds the error text, and
// otherwise the totals are drawn.
void result_area(qt::Ui& ui, const Draft& d, const theme::Tokens& t) {
    if (!d.result) {
        const std::uint64_t n = d.job ? d.job->progress->load() : 0;
        widgets::busy_line(ui, i18n::fmt(i18n::t(kCounting), {{"n", std::to_string(n)}}));
        return;
    }
    if (!*d.result) {
        parts::wrapped(ui, d.result->error(), parts::kRed);
        return;
    }
    totals(ui, **d.result, t);
}

}  // namespace

// ---- the mailbox and the job ----

bool Mailbox::send(Outcome outcome) {
    std::lock_guard lock(mutex_);
    // One answer per mailbox. False tells the worker that the answer was not taken, because the
    // dialog let go or an answer was already sent.
    if (receiver_gone_ || sent_) return false;
    answer_ = std::move(outcome);
    sent_ = true;
    return true;
}

void Mailbox::sender_done() {
    std::lock_guard lock(mutex_);
    sender_gone_ = true;
}

// Drops an answer nobody fetched and makes later sends fail.
void Mailbox::receiver_done() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    answer_.reset();
}

std::optional<Outcome> Mailbox::take(bool& ended) {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the answer is taken, so the caller never sees an end while
    // missing an answer sent before it. Ended without an answer means that the worker stopped
    // silently, or that the answer was taken earlier.
    ended = sender_gone_ || sent_;
    return std::exchange(answer_, std::nullopt);
}

Job& Job::operator=(Job&& other) noexcept {
    if (this != &other) {
        // The job being replaced is cancelled and its mailbox closed first; otherwise its worker
        // would count on with nobody to stop it.
        let_go();
        key = other.key;
        mailbox = std::move(other.mailbox);
        cancel = std::move(other.cancel);
        progress = std::move(other.progress);
    }
    return *this;
}

Job::~Job() { let_go(); }

// Does not wait for the worker, which holds its own shares and ends by itself. A moved-from job
// has null pointers and so cancels nothing.
void Job::let_go() {
    if (cancel) cancel->store(true);
    if (mailbox) mailbox->receiver_done();
}

Counter engine_counter() {
    return [](const wc::Run& run, const std::function<bool(Outcome)>& send) { wc::run_and_send(run, send); };
}

// The starter returns a text only when there is something to report, and Draft::update takes that
// text as the reason the thread did not start.
ThreadStarter detached_thread() {
    return [](std::function<void()> work) -> std::optional<std::string> {
        return platform::start_detached(kThreadName, [work = std::move(work)] {
            try {
                work();
            } catch (const std::exception& e) {
                // Nothing may leave the thread; the dialog reports the silent end.
                QV_LOG_ERROR(kLog, "the word count failed: {}", e.what());
            } catch (...) {
                QV_LOG_ERROR(kLog, "the word count failed");
            }
        });
    };
}

// ---- the update ----

void Draft::reset() {
    // The job is cancelled but kept, so the next update waits for its worker to end before
    // starting another. Clearing the key makes that update see changed inputs even when they are
    // the same.
    if (job) job->cancel->store(true);
    key.reset();
    result.reset();
}

// Called in each frame. It cancels a count whose inputs changed, collects an answer, and starts a
// new count when there is neither a job nor a result. Since a cancelled job stays until its worker
// ends, a draft has at most one worker counting at a time.
void Draft::update(const CountKey& current,
                   const std::function<quorvant_engine::export_job::ExportSource()>& source,
                   std::function<void()> repaint) {
    if (key != current) {
        if (job) job->cancel->store(true);
        result.reset();
        key = current;
    }
    if (job) {
        bool ended = false;
        std::optional<Outcome> answer = job->mailbox->take(ended);
        if (answer || ended) {
            // The worker ended without sending, for instance after an exception, so the dialog
            // gets an error instead of waiting forever.
            if (!answer) answer = Outcome(std::unexpected(std::string(kStoppedUnexpectedly)));
            // The key alone is not enough. Ticking an option and unticking it brings the old key
            // back while the running job is already cancelled; its answer is dropped and a new
            // count starts below.
            if (job->key == current && !job->cancel->load()) result = std::move(answer);
            job.reset();
        }
    }
    // An error is a result too, so a failed count is not retried in each frame but only once the
    // inputs change or the draft is reset.
    if (job || result) return;

    wc::Run run;
    // Reached only when a count starts, so the source is not built in each frame.
    run.source = source();
    run.page_count = run.source.page_count;
    if (current.page) {
        run.pages = {*current.page};
    } else {
        // Page numbers start at zero: a document of three pages gives 0, 1 and 2.
        run.pages.reserve(run.page_count);
        for (std::uint64_t i = 0; i < run.page_count; ++i) run.pages.push_back(i);
    }
    run.options = current.options;
    run.repaint = std::move(repaint);

    Job started;
    started.key = current;
    started.mailbox = std::make_shared<Mailbox>();
    started.cancel = std::make_shared<std::atomic<bool>>(false);
    started.progress = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Plain pointers, valid because the closure below holds shares of the flag and the counter for
    // as long as the run.
    run.cancel = started.cancel.get();
    run.progress = started.progress.get();
    // The worker owns its shares of the flag, the counter and the mailbox: either side may end
    // first.
    auto work = [run = std::move(run), counter = counter, cancel = started.cancel,
                 progress = started.progress, sender = SenderEnd(started.mailbox)]() {
        counter(run, [&sender](Outcome o) { return sender.mailbox->send(std::move(o)); });
    };
    // The closure cannot be copied, since its sender cannot, but std::function needs a copyable
    // callable. Sharing it through a pointer solves that.
    auto shared_work = std::make_shared<decltype(work)>(std::move(work));
    job = std::move(started);
    if (auto error = start_thread([shared_work]() mutable {
            (*shared_work)();
            // Releases this share as soon as the count is done, so the sender's end is not held
            // back by the function object around it.
            shared_work.reset();
        })) {
        // No worker will answer, so the job goes and the starter's reason becomes the result.
        job.reset();
        result = Outcome(std::unexpected(std::move(*error)));
    }
}

void reset(Draft* draft) {
    if (draft) draft->reset();
}

// ---- the body ----

bool body(qt::Ui& ui, Draft* draft, const EngineDoc* doc, std::uint64_t page, services::Jobs& jobs,
          Pending&) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    parts::title(ui, i18n::t(kHeading), kHeadingSize);
    ui.add_space(8);
    if (!doc || !draft) return true;
    Draft& d = *draft;
    // Checked in each frame before the options: where copying is not allowed, a running count is
    // cancelled, earlier totals are dropped and only the reason is shown.
    if (auto allowed = quorvant_engine::queries::check_copying(*doc); !allowed) {
        d.reset();
        parts::wrapped(ui, allowed.error().message(), t.text.color());
        return true;
    }
    (void)widgets::check_box(ui, d.current_page_only, i18n::t(kCurrentPage));
    ui.separator();
    (void)widgets::check_box(ui, d.exclude_tables, i18n::t(kTables));
    (void)widgets::check_box(ui, d.exclude_code, i18n::t(kCode));
    (void)widgets::check_box(ui, d.exclude_images, i18n::t(kImages));
    ui.add_space(4);
    parts::wrapped(ui, i18n::t(kNote), t.text_muted.color());

    CountKey current;
    // The page is part of the key only when the count is limited to it, so turning pages does not
    // restart a count of the whole document.
    if (d.current_page_only) current.page = page;
    current.doc = doc->id.value;
    current.changes = doc->changes;
    current.options = d.options();
    // The document is captured by pointer, which holds because update calls the source before it
    // returns. The repaint function travels with the worker and therefore holds the link, not the
    // jobs object.
    d.update(current, [doc] { return quorvant_engine::export_job::export_source(*doc); },
             [link = jobs.repaint_link()] { link->request_repaint(); });

    ui.add_space(8);
    ui.separator();
    ui.add_space(8);
    result_area(ui, d, t);
    return true;
}

}  // namespace quorvant_ui::dialogs::word_count_ui
