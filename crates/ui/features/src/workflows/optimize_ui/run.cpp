// The optimize job's worker and texts: the job is run on a detached worker that reports its
// stage in a shared record, which the frame reads into the progress line (the application's
// part, in app/optimize_steps.cpp, prepares the job, polls it and saves the smaller copy). The
// open document is never touched; the frame never waits for the worker.

#include "quorvant_ui/workflows/optimize_run.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::workflows::optimize_ui {
namespace {

namespace oj = quorvant_engine::optimizing;
using Kind = OptimizeStage::Kind;

// At 17 characters this is over the kernel's limit, which is why named_thread passes a shortened
// form to pthread_setname_np and the full name to the log.
constexpr std::string_view kThreadName = "quorvant-optimize";

}  // namespace

// Splits the job in two. The returned function prepares it from the session on the caller's thread
// and either passes on the error or gives back a Work, which can then run elsewhere without the
// session being handed to it again.
Prepare Optimizer::engine_job() {
    return [](quorvant_engine::session::Session& session, quorvant_engine::doc_state::DocId doc,
              const quorvant_optimize::OptimizeOptions& options,
              const std::vector<Hidden>& hidden) -> quorvant_core::Result<Work, EditError> {
        auto job = oj::optimize_job(session, doc, options, hidden);
        if (!job) return std::unexpected(std::move(job.error()));
        // Held by a pointer: the function that carries it must be copyable.
        auto held = std::make_shared<oj::OptimizeJob>(std::move(*job));
        // The Work can be run once: the call treats the held job as an rvalue. Copies of the Work
        // share that same job through the pointer, so running a second copy would not start
        // afresh.
        return Work([held](const oj::Progress& progress) { return std::move(*held).work(progress); });
    };
}

// The thread is detached and nobody can join it, so the function passed in has to own or share
// whatever it uses. It must not let an exception out either, as that would end the process;
// run_worker catches its own. Failure to start a thread throws std::system_error to the caller.
Spawn Optimizer::named_thread() {
    return [](std::function<void()> run) {
        std::thread([run = std::move(run)] {
            // The kernel keeps 15 bytes of a name and refuses a longer one outright.
            quorvant_core::log::set_thread_name(std::string(kThreadName));
            const std::string kernel = quorvant_render::raster::pool::kernel_thread_name(kThreadName);
            ::pthread_setname_np(::pthread_self(), kernel.c_str());
            run();
        }).detach();
    };
}

// Meant for the worker thread. The lock is taken briefly for each stage report and once more for
// the result, not for the length of the work, so a reader of the record is not held up by the job
// itself.
void run_worker(Work& work, const SharedProgress& progress) {
    try {
        // The value returned to the work says whether to go on: false once cancel is set or the
        // record is marked failed. A failed record also keeps its last stage.
        JobResult result = work([&](const OptimizeStage& stage) {
            return progress->with_lock([&](OptimizeProgress& p) {
                if (p.failed) return false;
                p.stage = stage;
                return !p.cancel;
            });
        });
        progress->with_lock([&](OptimizeProgress& p) {
            // A job marked as failed in the meantime gets no result. A cancelled one still stores
            // what the work returned, so the reader has to look at cancel separately.
            if (!p.failed) p.result = std::move(result);
        });
    } catch (...) {
        // The frame shows a failed job; nothing of it is kept.
        progress->with_lock([](OptimizeProgress& p) {
            // Setting the flag and dropping the result under one lock means a reader cannot see a
            // failed job that still has a result.
            p.failed = true;
            p.result.reset();
        });
    }
}

StageLine stage_line(const OptimizeStage& stage) {
    switch (stage.kind) {
    case Kind::RemovingUserData: return {std::string(i18n::t("Optimizing\u2026 removing user data")), 0.0f};
    case Kind::MergingFragments:
        return {std::string(i18n::t("Optimizing\u2026 merging image fragments")), 0.03f};
    case Kind::Image: {
        // The text counts from one and the bar counts finished images. With 4 of 10 done, it reads
        // "image 5 of 10" at 0.05 + 0.75 * 0.4 = 0.35. Both are capped at the total. A total of 0
        // is shown as "image 1 of 1" at 0.8, which also avoids dividing by zero.
        const std::uint64_t t = std::max<std::uint64_t>(stage.total, 1);
        const std::uint64_t d = std::min(stage.done + 1, t);
        const double share = stage.total == 0
                                 ? 0.8
                                 : 0.05 + 0.75 * static_cast<double>(std::min(stage.done, stage.total)) /
                                              static_cast<double>(stage.total);
        return {i18n::fmt(i18n::t("Optimizing\u2026 image {d} of {t}"),
                          {{"d", std::to_string(d)}, {"t", std::to_string(t)}}),
                static_cast<float>(share)};
    }
    case Kind::CleaningUp: return {std::string(i18n::t("Optimizing\u2026 cleaning up")), 0.8f};
    case Kind::MergingObjects:
        return {std::string(i18n::t("Optimizing\u2026 merging identical objects")), 0.85f};
    case Kind::Writing: return {std::string(i18n::t("Optimizing\u2026 writing the copy")), 0.9f};
    }
    // Reached when the kind is none of the listed values; it falls back to the line of the first
    // stage.
    return {std::string(i18n::t("Optimizing\u2026 removing user data")), 0.0f};
}

// The unit is chosen before rounding. 1023 stays in bytes and 1536 gives "1.5 KB", while 1048575
// is still below the megabyte limit and gives "1024.0 KB".
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return i18n::trn(bytes, "{n} byte", "{n} bytes");
    if (bytes < 1024 * 1024) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Cuts at the last dot only: "a.b.pdf" becomes "a.b (optimized).pdf". A name without a dot is kept
// whole, and the ending is .pdf whatever it was before. Any mode other than kOptimized gets
// "reduced".
std::string output_name(std::string_view file_name, std::uint8_t mode) {
    const auto dot = file_name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
    const std::string_view word = mode == kOptimized ? "optimized" : "reduced";
    return fmt::format("{} ({}).pdf", stem, word);
}

// The result is meant to be appended to a sentence, so it brings its own "; " and is empty when
// both counts are 0. Two images and three items give "; 2 images optimized, 3 items discarded".
std::string detail_text(std::uint64_t images, std::uint64_t items) {
    std::string parts;
    if (images > 0) parts = i18n::trn(images, "{n} image optimized", "{n} images optimized");
    if (items > 0) {
        if (!parts.empty()) parts += ", ";
        parts += i18n::trn(items, "{n} item discarded", "{n} items discarded");
    }
    return parts.empty() ? parts : "; " + parts;
}

std::string skipped_text(const quorvant_optimize::OptimizeReport& report) {
    using Why = quorvant_optimize::ImageSkip;
    const std::uint64_t total = report.skipped_total();
    if (total == 0) return {};
    struct Reason {
        Why why;
        const char* one;
        const char* many;
    };
    // The order here is the order in the message, whatever the counts are.
    static constexpr Reason kReasons[] = {
        {Why::ColorSpace, "{n} in a colour space other than grey, RGB or CMYK",
         "{n} in colour spaces other than grey, RGB or CMYK"},
        {Why::Decode, "{n} with a Decode array", "{n} with Decode arrays"},
        {Why::Mask, "{n} with a mask", "{n} with masks"},
        {Why::Bits, "{n} with other than 8 bits a component", "{n} with other than 8 bits a component"},
        {Why::Filter, "{n} in JPEG 2000, JBIG2 or CCITT", "{n} in JPEG 2000, JBIG2 or CCITT"},
        {Why::TooLarge, "{n} over 80 million pixels", "{n} over 80 million pixels"},
        {Why::SoftMask, "{n} whose soft mask can't be resized", "{n} whose soft masks can't be resized"},
        {Why::Unreadable, "{n} that couldn't be read", "{n} that couldn't be read"},
    };
    std::string why;
    // Reasons with a count of 0 are left out. One image with a Decode array and two with masks
    // give "1 with a Decode array, 2 with masks".
    for (const Reason& r : kReasons) {
        const std::uint64_t n = report.skipped(r.why);
        if (n == 0) continue;
        if (!why.empty()) why += ", ";
        why += i18n::trn(n, r.one, r.many);
    }
    // Filled in two steps: trn picks the singular or plural form by the total, then fmt puts the
    // joined reasons in place of {why}, so both translations have to keep that placeholder.
    return "; " + i18n::fmt(i18n::trn(total, "{n} image left as it was: {why}", "{n} images left as they were: {why}"),
                            {{"why", why}});
}

// Counts of optimized images and discarded items are given in the optimized mode alone; skipped
// images are reported in either mode. Both parts start with their own separator or are empty, so
// they can simply be joined.
std::string detail_of(const OptimizeOutcome& outcome, std::uint8_t mode) {
    std::string detail;
    if (mode == kOptimized) {
        std::uint64_t items = 0;
        for (const auto& [kind, count] : outcome.removed) items += count;
        detail = detail_text(outcome.report.images_resampled + outcome.report.images_recompressed, items);
    }
    return detail + skipped_text(outcome.report);
}

std::string saved_text(std::string_view place, std::uint64_t before, std::uint64_t after,
                       std::string_view detail) {
    const std::string b = size_text(before), a = size_text(after);
    // An equal size counts as not smaller. The test also guards the division: a before of 0 can't
    // be greater than after, so it never gets here.
    if (after < before) {
        // Rounded to the nearest whole percent, a tie to the even one.
        const double pct = std::nearbyint((1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0);
        return i18n::fmt(i18n::t("Saved {place}: {before} \u2192 {after} ({pct}% smaller){detail}"),
                         {{"place", place}, {"before", b}, {"after", a},
                          {"pct", fmt::format("{:.0f}", pct)}, {"detail", detail}});
    }
    return i18n::fmt(i18n::t("Saved {place}: {before} \u2192 {after} (not smaller){detail}"),
                     {{"place", place}, {"before", b}, {"after", a}, {"detail", detail}});
}

}  // namespace quorvant_ui::workflows::optimize_ui
