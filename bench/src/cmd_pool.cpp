// qv-bench pool --dpi D --threads N FILE...
// Renders every page of each file through a render pool of N workers, asking for all pages at
// once as the document view would, and prints pages=N ms=T pages_per_s=X. With --warm, a
// first pass over the file goes unmeasured.

#ifdef QV_HAVE_QUORVANT_RENDER

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "bench.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/pixel_buffers.hpp"
#include "quorvant_render/render_pool.hpp"

namespace qv_bench {
namespace {

using namespace quorvant_render::raster;

// One pass over every page of `bytes` through a fresh rasteriser and pool of `threads` workers;
// the number of pages delivered and the milliseconds taken, or an error.
struct Pass {
    std::uint32_t pages = 0;
    double ms = 0;
    double count_ms = 0; // the page count from the store, before the pool starts
    double first_ms = 0; // the first page delivered
    // Each render worker's processor time as a share of the pass, highest first.
    std::vector<double> busy;
};

// Milliseconds of processor time of every thread of this process whose name starts with
// `prefix`, from the scheduler's figures in /proc (empty where they cannot be read).
std::vector<double> thread_cpu_ms(std::string_view prefix) {
    std::vector<double> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || !name.starts_with(prefix)) continue;
        std::ifstream schedstat(entry.path() / "schedstat");
        double ns = 0;
        if (schedstat >> ns) out.push_back(ns / 1e6);
    }
    return out;
}
std::optional<Pass> pool_pass(const SharedBytes& bytes, const RenderConfig& config, double dpi,
                              std::size_t threads) {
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
    auto p = pool::RenderPool::with_mode(renderer, threads, false);
    std::vector<RenderRequest> wanted;
    for (std::uint32_t i = 0; i < count; ++i) {
        RenderRequest r;
        r.page_index = i;
        r.scale = static_cast<float>(dpi / 72.0);
        wanted.push_back(r);
    }
    std::uint32_t done = 0;
    std::vector<bool> have(count, false);
    while (done < count) {
        // The view replaces its queue every frame with what is still missing.
        std::vector<RenderRequest> missing;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!have[i]) missing.push_back(wanted[i]);
        }
        p.set_queue(missing);
        bool got = false;
        while (auto page = p.try_recv()) {
            got = true;
            if (done == 0) pass.first_ms = now_ms() - start;
            if (page->request.page_index < count && !have[page->request.page_index]) {
                have[page->request.page_index] = true;
                ++done;
            }
            // The view hands a page's buffer back once it is uploaded.
            pixel_buffers::give_back(std::move(page->pixels));
        }
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pass.pages = done;
    pass.ms = now_ms() - start;
    // Read while the workers still run; the kernel keeps 15 bytes of their names.
    for (double ms : thread_cpu_ms("quorvant-rend")) pass.busy.push_back(ms / std::max(pass.ms, 1.0));
    std::ranges::sort(pass.busy, std::greater<>());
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
    if (args.has("--warm") && !pool_pass(bytes, config, dpi, threads)) {
        return "the document could not be parsed";
    }
    auto pass = pool_pass(bytes, config, dpi, threads);
    if (!pass) return "the document could not be parsed";
    fields.emplace_back("pages", std::to_string(pass->pages));
    fields.emplace_back("ms", std::to_string(static_cast<long>(pass->ms)));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", pass->ms > 0 ? pass->pages * 1000.0 / pass->ms : 0.0);
    fields.emplace_back("pages_per_s", rate);
    fields.emplace_back("count_ms", std::to_string(static_cast<long>(pass->count_ms)));
    fields.emplace_back("first_ms", std::to_string(static_cast<long>(pass->first_ms)));
    std::string busy;
    for (double b : pass->busy) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%.2f", busy.empty() ? "" : ",", b);
        busy += one;
    }
    fields.emplace_back("worker_busy", busy.empty() ? "?" : busy);
    // How many page buffers came from the stock and how many were fresh memory: fresh pages
    // are faulted in by the worker that first writes them.
    const auto buffers = pixel_buffers::stats();
    fields.emplace_back("buffers_reused", std::to_string(buffers.reused));
    fields.emplace_back("buffers_allocated", std::to_string(buffers.allocated));
    return std::nullopt;
}

const Registrar kPool{{.name = "pool",
                       .usage = "--dpi D --threads N [--password P] [--warm] FILE...",
                       .valued_options = {"--dpi", "--threads", "--password"},
                       .run_file = pool_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
