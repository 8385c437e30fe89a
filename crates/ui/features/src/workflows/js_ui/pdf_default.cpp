/*
 * Finds out which app opens PDF files, and changes it on request, without holding up the thread
 * that draws. pdf_default_row keeps one PdfDefault in the context's memory and asks it for a View
 * on each draw; the first such call starts a check on a detached thread. That thread writes its
 * result into the Shared block under the mutex, and view() copies it out and picks the text. The
 * busy flag in that block lets one check or change run at a time, and the row asks for repaints
 * while it is set.
 */
#include "workflows/js_ui/pdf_default.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/portable.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <chrono>
#include <exception>
#include <thread>

namespace quorvant_ui::workflows::js_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace de = quorvant_platform::desktop_entry;
constexpr std::string_view kTarget = "quorvant_ui::workflows::js_ui::pdf_default";

}  // namespace

PdfDefault::PdfDefault(std::optional<std::string> entry, bool portable, Query query, Make make)
    : entry_(std::move(entry)), portable_(portable), query_(std::move(query)),
      make_(std::move(make)) {}

bool PdfDefault::busy() const {
    std::lock_guard lock(shared_->m);
    return shared_->busy;
}

void PdfDefault::start(bool change) {
    if (!entry_ || portable_) return;
    {
        // Testing and setting the flag under one lock keeps two calls from both starting a thread.
        std::lock_guard lock(shared_->m);
        if (shared_->busy) return;
        shared_->busy = true;
    }
    // The thread owns copies of what it calls and a share of the answer, so closing the page or
    // the window while it runs leaves nothing dangling.
    auto run = [shared = shared_, entry = *entry_, query = query_, make = make_, change] {
        std::string failure;
        de::Association answer;
        // An exception that left the thread's function would end the program, so it becomes an
        // Unknown answer with its message.
        try {
            if (change) {
                if (auto f = make(entry)) failure = *f;
            }
            // Asked after a change too, even a failed one, so the answer is the desktop's state
            // and not the one hoped for.
            answer = query(entry);
        } catch (const std::exception& e) {
            answer.state = de::State::Unknown;
            answer.error = e.what();
        }
        if (!failure.empty())
            QV_LOG_WARN(kTarget, "making the default PDF app failed: {}", failure);
        std::lock_guard lock(shared->m);
        shared->answer = std::move(answer);
        // A plain check leaves the failure of the last change in place, so its message outlives a
        // later check.
        if (change) shared->failure = std::move(failure);
        shared->checked = true;
        shared->busy = false;
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error&) {
        // Without clearing busy here, each later start() would return early. Setting checked makes
        // view() show the error instead of trying again at each draw.
        std::lock_guard lock(shared_->m);
        shared_->busy = false;
        shared_->checked = true;
        shared_->answer = {de::State::Unknown, {}, "no thread could be started"};
    }
}

PdfDefault::View PdfDefault::view() {
    View v;
    if (portable_) {
        v.shown = Shown::Portable;
        v.text = i18n::t("In portable mode Kestrelon PDF never changes which app opens PDF files.");
        return v;
    }
    if (!entry_) {
        v.shown = Shown::NotInstalled;
        v.text = i18n::t("Kestrelon PDF runs from its build folder here. Install it to make it "
                         "the app that opens PDF files.");
        return v;
    }
    bool checked = false, busy = false;
    de::Association answer;
    std::string failure;
    {
        // Copies everything in one go, so the text is built from a single consistent answer and
        // without holding the lock.
        std::lock_guard lock(shared_->m);
        checked = shared_->checked;
        busy = shared_->busy;
        answer = shared_->answer;
        failure = shared_->failure;
    }
    if (!checked) {
        // The lock above must be released by now: start() takes the same std::mutex, which a
        // thread may not lock twice.
        if (!busy) start(false);
        v.text = i18n::t("Checking which app opens PDF files\u2026");
        return v;
    }
    switch (answer.state) {
    case de::State::Ours:
        v.shown = Shown::Ours;
        v.text = i18n::t("Kestrelon PDF opens PDF files.");
        break;
    case de::State::Other:
        v.shown = Shown::Other;
        v.offer = true;
        v.text = i18n::fmt(i18n::t("PDF files open in {app}."), {{"app", answer.current_name}});
        break;
    case de::State::None:
        v.shown = Shown::Other;
        v.offer = true;
        v.text = i18n::t("No app is set to open PDF files.");
        break;
    case de::State::Unknown:
        v.shown = Shown::Unknown;
        v.offer = true;
        v.text = i18n::fmt(i18n::t("Couldn't check which app opens PDF files: {error}"),
                           {{"error", answer.error}});
        break;
    }
    // Replaces only the text; the button stays on offer for another try.
    if (!failure.empty())
        v.text = i18n::fmt(i18n::t("Couldn't make Kestrelon PDF the default PDF app: {error}"),
                           {{"error", failure}});
    // Comes last to win over both the answer and a failure, and hides the button, since a click
    // would be ignored now.
    if (busy) {
        v.offer = false;
        v.text = i18n::t("Checking which app opens PDF files\u2026");
    }
    return v;
}

void PdfDefault::make_default() { start(true); }

void PdfDefault::check_again() {
    {
        std::lock_guard lock(shared_->m);
        if (!shared_->checked) return;  // the first check starts when the row is drawn
    }
    start(false);
}

void pdf_default_row(qt::Ui& ui, const theme::Tokens& t) {
    qt::Context& ctx = ui.ctx();
    const qt::Id id = qt::Id::root().with("pdf_default_state");
    auto* kept = ctx.memory().get_temp<std::shared_ptr<PdfDefault>>(id);
    // The row was not on screen in the pass before: the Preferences open (again), and the
    // desktop's choice is read afresh rather than kept from the first time in this run.
    const qt::Id drawn_id = id.with("drawn");
    const std::uint64_t pass = ctx.pass_number();
    // With no pass stored yet the default is the current one, so the first draw does not count as
    // a return.
    const std::uint64_t drawn = ctx.memory().get_temp_or<std::uint64_t>(drawn_id, pass);
    ctx.memory().insert_temp(drawn_id, pass);
    // Drawn in pass 41 and now in 42: 42 < 42 is false, nothing happens. Now in 50: 42 < 50, so
    // the row was away and the check runs again.
    if (kept && drawn + 1 < pass) (*kept)->check_again();
    if (!kept) {
        const bool portable = platform::portable::current().data.has_value();
        auto made = std::make_shared<PdfDefault>(
            de::installed_entry(de::kAppId, de::running_executable()), portable,
            [](const std::string& e) { return de::query_default(e); },
            [](const std::string& e) { return de::make_default(e); });
        ctx.memory().insert_temp(id, made);
        // The first lookup gave null, so the pointer is fetched again from the memory that now
        // holds the object.
        kept = ctx.memory().get_temp<std::shared_ptr<PdfDefault>>(id);
    }
    PdfDefault& state = **kept;
    const PdfDefault::View v = state.view();
    dialogs::parts::wrapped(ui, v.text, t.text_secondary.color());
    if (v.offer) {
        ui.add_space(4);
        if (widgets::pill_button_marked(ui, i18n::t("Make default"), false, false).clicked())
            state.make_default();
    }
    // A still window draws no pass: poll while the answer is on its way.
    if (state.busy()) ctx.request_repaint_after(id, std::chrono::milliseconds(100));
}

}  // namespace quorvant_ui::workflows::js_ui
