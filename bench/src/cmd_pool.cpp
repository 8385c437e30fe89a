// qv-bench pool --dpi D --threads N FILE...
// Renders every page of each file through a render pool of N workers, asking for all pages at
// once as the document view would, and prints pages=N ms=T pages_per_s=X. The figure holds the
// store's page count, the pool's parse, each worker's copy of the document opened as renders
// first run at once, and the renders. With --warm, a first pass over the file goes unmeasured.
// With --warm-pool, the pool first draws the document's opening pages unmeasured, as the
// window's pool has when the user starts to scroll (parsed, a copy of the document per worker,
// their fonts loaded), and the figure is the rest of the pages through that same pool.
// With --pause MS beside --warm-pool, the pool then sits idle MS milliseconds before the rest is
// asked for, as when the user reads the first screen before scrolling: what an idle pool lets go
// of (and the system takes back) the measured pages pay for again. idle_rss_kb= is the process's
// resident memory at the end of the pause.
// With --share K/N, only the pages whose index leaves K - 1 divided by N are drawn (pages= counts
// them): N processes given 1/N … N/N draw the whole file between them, each with a copy of its
// own, as the pool's workers do, but sharing no address space, allocator or lock.
// With --ahead MS, the pool is made as a shown document's is (its workers started as asked) and
// told to parse ahead as the window does when it opens the document, and the pages are asked
// for MS milliseconds later, as the window's first screen asks: the figure is that first job,
// from the request on (the page count and the wait before it are left out).
// worker_faults= counts the page faults the workers took over the measured pages;
// worker_busy= each worker's processor time as a share of the pass and worker_runnable= the
// share it was ready to run but waited for a processor (the machine's load), so that what a
// worker slept (no work, a lock, no room to deliver) reads as the rest even on a loaded machine.
// kernel_ms= is the processor time the process spent in the kernel over the measured pages:
// a page fault counts once whatever it costs, and one on a huge page clears 2 MiB, so this is
// what fresh memory cost in time (split from user time by the scheduler's tick, so read it over
// passes of more than a few ticks). pass_buffers_allocated= counts the page buffers the measured
// pages took as fresh memory rather than from the stock.

#ifdef QV_HAVE_QUORVANT_RENDER

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "bench.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/pixel_buffers.hpp"
#include "quorvant_render/render_pool.hpp"

namespace qv_bench {
namespace {

using namespace quorvant_render::raster;

// How many opening pages --warm-pool draws before it measures: more than the largest pool's
// workers, so that every worker of any pool has rendered beside the others.
constexpr std::uint32_t kWarmPages = 8;

// One pass over every page of `bytes` through a fresh rasteriser and pool of `threads` workers
// (with `warm_pages`, the pages after those, once those are drawn); the number of pages
// delivered and the milliseconds taken, or an error.
struct Pass {
    std::uint32_t pages = 0;
    double ms = 0;
    double count_ms = 0; // the page count from the store, before the pool starts
    double first_ms = 0; // the first page delivered
    double warm_ms = 0;  // the opening pages drawn before the measure (--warm-pool)
    // The process's resident memory at the end of the pause (--pause): what an idle pool holds.
    std::uint64_t idle_rss_kb = 0;
    // Each render worker's processor time as a share of the pass, highest first.
    std::vector<double> busy;
    // Each render worker's share of the pass spent waiting for a processor while ready to run
    // (a loaded machine), in the order of `busy`; what is left of the pass past both is time it
    // slept: waiting for work, for a lock or for room to deliver.
    std::vector<double> runnable;
    // The page faults the render workers took over the pass, together: fresh memory each
    // touches for the first time (page buffers, its copy of the document, its malloc arena).
    std::uint64_t faults = 0;
    // The process's processor time in the kernel over the pass, in milliseconds: nearly all of
    // it the workers clearing fresh pages as they first touch them.
    double kernel_ms = 0;
    // Page buffers of a pooled size the pass allocated instead of taking from the stock.
    std::uint64_t buffers_allocated = 0;
};

// The process's processor time in the kernel so far, in milliseconds.
double kernel_time_ms() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

// The process's resident memory now, in KiB; 0 when it cannot be read.
std::uint64_t resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("VmRSS:")) continue;
        std::uint64_t kb = 0;
        std::istringstream(line.substr(6)) >> kb;
        return kb;
    }
    return 0;
}

// What the scheduler counted for one thread so far, in milliseconds: time on a processor, and
// time ready to run but waiting for one.
struct ThreadTimes {
    double running = 0;
    double runnable = 0;
};

// The scheduler's figures of every thread of this process whose name starts with `prefix`, by
// thread id, from /proc (empty where they cannot be read).
std::vector<std::pair<std::string, ThreadTimes>> thread_cpu_by_id(std::string_view prefix) {
    std::vector<std::pair<std::string, ThreadTimes>> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || !name.starts_with(prefix)) continue;
        std::ifstream schedstat(entry.path() / "schedstat");
        double run_ns = 0, wait_ns = 0;
        if (schedstat >> run_ns >> wait_ns)
            out.emplace_back(entry.path().filename().string(),
                             ThreadTimes{run_ns / 1e6, wait_ns / 1e6});
    }
    return out;
}
// The page faults (minor and major) every thread of this process whose name starts with
// `prefix` has taken so far, by thread id, from /proc (empty where they cannot be read).
std::vector<std::pair<std::string, std::uint64_t>> thread_faults_by_id(std::string_view prefix) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || !name.starts_with(prefix)) continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stat_file, stat)) continue;
        // After the name in parentheses (which may hold spaces): state, ppid, pgrp, session,
        // tty_nr, tpgid, flags, minflt, cminflt, majflt.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string skip;
        std::uint64_t minflt = 0, cminflt = 0, majflt = 0;
        for (int i = 0; i < 7; ++i) rest >> skip;
        if (rest >> minflt >> cminflt >> majflt)
            out.emplace_back(entry.path().filename().string(), minflt + majflt);
    }
    return out;
}

// Has `p` deliver every page of `wanted` whose `have` (by page index) is false, replacing its
// queue with what is still missing as the view does each frame; the first delivery's time goes
// to `first`.
std::uint32_t deliver_all(pool::RenderPool& p, const std::vector<RenderRequest>& wanted,
                          std::vector<bool>& have, const std::function<void()>& first) {
    std::uint32_t left = 0;
    for (const auto& r : wanted) left += have[r.page_index] ? 0 : 1;
    std::uint32_t done = 0;
    while (done < left) {
        std::vector<RenderRequest> missing;
        for (const auto& r : wanted) {
            if (!have[r.page_index]) missing.push_back(r);
        }
        p.set_queue(missing);
        bool got = false;
        while (auto page = p.try_recv()) {
            got = true;
            if (done == 0 && first) first();
            if (page->request.page_index < have.size() && !have[page->request.page_index]) {
                have[page->request.page_index] = true;
                ++done;
            }
            // The view hands a page's buffer back once it is uploaded.
            pixel_buffers::give_back(std::move(page->pixels));
        }
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
}

// Which pages a pass draws: every page, or with --share K/N those whose index leaves K - 1 when
// divided by N (the share one of N processes would take, for bench/pool-ceiling.sh).
struct Share {
    std::uint32_t k = 1;
    std::uint32_t n = 1;
};

std::optional<Pass> pool_pass(const SharedBytes& bytes, const RenderConfig& config, double dpi,
                              std::size_t threads, std::uint32_t warm_pages,
                              std::optional<double> ahead_ms = std::nullopt,
                              double pause_ms = 0, Share share = {}) {
    auto start = now_ms();
    // The page count comes from the store's page tree, as the document view has it before it
    // starts its pool; the pool parses for its workers.
    std::uint32_t count = 0;
    {
        quorvant_cos::document::Credentials credentials;
        if (config.password) credentials.password = *config.password;
        auto doc = quorvant_cos::document::Document::open_as(
            bytes, credentials, quorvant_cos::document::Document::kMaxDecodeLimit);
        if (!doc) return std::nullopt;
        count = static_cast<std::uint32_t>(quorvant_model::pages(*doc).size());
    }
    Pass pass;
    pass.count_ms = now_ms() - start;
    auto renderer = make_page_rasteriser(bytes, config);
    pool::PoolOptions options;
    options.start_on_demand = ahead_ms.has_value();
    auto p = pool::RenderPool::with_mode(renderer, threads, false, options);
    if (ahead_ms) {
        p.parse_ahead();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(*ahead_ms));
        start = now_ms();
    }
    std::vector<RenderRequest> wanted;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i % share.n != share.k - 1) continue;
        RenderRequest r;
        r.page_index = i;
        r.scale = static_cast<float>(dpi / 72.0);
        wanted.push_back(r);
    }
    std::vector<bool> have(count, false);
    // Processor time the workers spent before the measure, by thread id.
    std::vector<std::pair<std::string, ThreadTimes>> before;
    std::vector<std::pair<std::string, std::uint64_t>> faults_before;
    double kernel_before = kernel_time_ms();
    std::uint64_t buffers_before = pixel_buffers::stats().allocated;
    if (warm_pages > 0) {
        // The opening pages, as the window's first screen asks for them; the rest waits.
        const auto opening = std::min<std::size_t>(warm_pages, wanted.size());
        const std::vector<RenderRequest> first(wanted.begin(), wanted.begin() + opening);
        (void)deliver_all(p, first, have, {});
        pass.warm_ms = now_ms() - start;
        if (pause_ms > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pause_ms));
            pass.idle_rss_kb = resident_kb();
        }
        before = thread_cpu_by_id("quorvant-rend");
        faults_before = thread_faults_by_id("quorvant-rend");
        kernel_before = kernel_time_ms();
        buffers_before = pixel_buffers::stats().allocated;
        start = now_ms();
    }
    pass.pages = deliver_all(p, wanted, have, [&] { pass.first_ms = now_ms() - start; });
    pass.ms = now_ms() - start;
    pass.kernel_ms = std::max(kernel_time_ms() - kernel_before, 0.0);
    const std::uint64_t buffers_after = pixel_buffers::stats().allocated;
    pass.buffers_allocated = buffers_after - std::min(buffers_after, buffers_before);
    // Read while the workers still run; the kernel keeps 15 bytes of their names.
    std::vector<std::pair<double, double>> shares; // running, runnable
    for (auto& [id, t] : thread_cpu_by_id("quorvant-rend")) {
        for (const auto& [was_id, was] : before) {
            if (was_id != id) continue;
            t.running -= was.running;
            t.runnable -= was.runnable;
        }
        const double of = std::max(pass.ms, 1.0);
        shares.emplace_back(t.running / of, t.runnable / of);
    }
    std::ranges::sort(shares, std::greater<>());
    for (const auto& [running, runnable] : shares) {
        pass.busy.push_back(running);
        pass.runnable.push_back(runnable);
    }
    for (auto [id, n] : thread_faults_by_id("quorvant-rend")) {
        for (const auto& [was_id, was_n] : faults_before) {
            if (was_id == id) n -= std::min(n, was_n);
        }
        pass.faults += n;
    }
    return pass;
}

std::optional<std::string> pool_file(const Args& args, const std::string& file, Fields& fields) {
    double dpi = 150;
    std::size_t threads = pool::default_worker_count();
    if (auto d = args.get("--dpi")) {
        auto r = std::from_chars(d->data(), d->data() + d->size(), dpi);
        if (r.ec != std::errc() || !(dpi > 0)) return "--dpi needs a positive number";
    }
    if (auto t = args.get("--threads")) {
        auto r = std::from_chars(t->data(), t->data() + t->size(), threads);
        if (r.ec != std::errc()) return "--threads needs a whole number";
    }
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    RenderConfig config;
    if (auto pw = args.get("--password")) config.password = std::make_shared<const std::string>(*pw);
    // --warm: a pass before the measured one, as in a program that has shown a document
    // before; its memory is then no longer fresh to the process.
    if (args.has("--warm") && !pool_pass(bytes, config, dpi, threads, 0)) {
        return "the document could not be parsed";
    }
    const std::uint32_t warm_pages = args.has("--warm-pool") ? kWarmPages : 0;
    std::optional<double> ahead;
    if (auto a = args.get("--ahead")) {
        double ms = 0;
        auto r = std::from_chars(a->data(), a->data() + a->size(), ms);
        if (r.ec != std::errc() || !(ms >= 0) || ms > 60'000)
            return "--ahead needs milliseconds from 0 to 60000";
        if (warm_pages > 0) return "--ahead and --warm-pool measure different passes";
        ahead = ms;
    }
    double pause = 0;
    if (auto a = args.get("--pause")) {
        auto r = std::from_chars(a->data(), a->data() + a->size(), pause);
        if (r.ec != std::errc() || !(pause >= 0) || pause > 600'000)
            return "--pause needs milliseconds from 0 to 600000";
        if (warm_pages == 0) return "--pause needs --warm-pool";
    }
    Share share;
    if (auto a = args.get("--share")) {
        const auto slash = a->find('/');
        const auto whole = [](std::string_view text, std::uint32_t& out) {
            auto r = std::from_chars(text.data(), text.data() + text.size(), out);
            return r.ec == std::errc() && r.ptr == text.data() + text.size();
        };
        if (slash == std::string::npos || !whole(std::string_view(*a).substr(0, slash), share.k) ||
            !whole(std::string_view(*a).substr(slash + 1), share.n) || share.n == 0 ||
            share.k == 0 || share.k > share.n)
            return "--share needs K/N with 1 <= K <= N";
    }
    auto pass = pool_pass(bytes, config, dpi, threads, warm_pages, ahead, pause, share);
    if (!pass) return "the document could not be parsed";
    fields.emplace_back("pages", std::to_string(pass->pages));
    fields.emplace_back("ms", std::to_string(static_cast<long>(pass->ms)));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", pass->ms > 0 ? pass->pages * 1000.0 / pass->ms : 0.0);
    fields.emplace_back("pages_per_s", rate);
    fields.emplace_back("count_ms", std::to_string(static_cast<long>(pass->count_ms)));
    fields.emplace_back("first_ms", std::to_string(static_cast<long>(pass->first_ms)));
    if (ahead) fields.emplace_back("ahead_ms", std::to_string(static_cast<long>(*ahead)));
    if (warm_pages > 0) {
        fields.emplace_back("warm_pages", std::to_string(warm_pages));
        fields.emplace_back("warm_ms", std::to_string(static_cast<long>(pass->warm_ms)));
        if (pause > 0) {
            fields.emplace_back("pause_ms", std::to_string(static_cast<long>(pause)));
            fields.emplace_back("idle_rss_kb", std::to_string(pass->idle_rss_kb));
        }
    }
    auto shares = [](const std::vector<double>& values) {
        std::string text;
        for (double v : values) {
            char one[16];
            std::snprintf(one, sizeof one, "%s%.2f", text.empty() ? "" : ",", v);
            text += one;
        }
        return text.empty() ? std::string("?") : text;
    };
    fields.emplace_back("worker_busy", shares(pass->busy));
    // Beside each busy share, the share it waited for a processor: on a loaded machine the
    // part of a pass that is neither is still sleep the pool itself caused.
    fields.emplace_back("worker_runnable", shares(pass->runnable));
    fields.emplace_back("worker_faults", std::to_string(pass->faults));
    fields.emplace_back("kernel_ms", std::to_string(static_cast<long>(pass->kernel_ms)));
    fields.emplace_back("pass_buffers_allocated", std::to_string(pass->buffers_allocated));
    // How many page buffers came from the stock and how many were fresh memory: fresh pages
    // are faulted in by the worker that first writes them.
    const auto buffers = pixel_buffers::stats();
    fields.emplace_back("buffers_reused", std::to_string(buffers.reused));
    fields.emplace_back("buffers_allocated", std::to_string(buffers.allocated));
    return std::nullopt;
}

const Registrar kPool{{.name = "pool",
                       .usage = "--dpi D --threads N [--password P] [--warm] [--warm-pool] "
                                "[--ahead MS] [--pause MS] [--share K/N] FILE...",
                       .valued_options = {"--dpi", "--threads", "--password", "--ahead",
                                          "--pause", "--share"},
                       .run_file = pool_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
