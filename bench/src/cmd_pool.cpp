// qv-bench pool --dpi D --threads N FILE...
// Renders every page of each file through a render pool of N workers, asking for all pages at
// once as the document view would, and prints pages=N ms=T pages_per_s=X. With --warm, a
// first pass over the file goes unmeasured.

#ifdef QV_HAVE_QUORVANT_RENDER

#include <charconv>
#include <fstream>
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
};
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
            if (page->request.page_index < count && !have[page->request.page_index]) {
                have[page->request.page_index] = true;
                ++done;
            }
            // The view hands a page's buffer back once it is uploaded.
            pixel_buffers::give_back(std::move(page->pixels));
        }
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Pass{done, now_ms() - start};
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
