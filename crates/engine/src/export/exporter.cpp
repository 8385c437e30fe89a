// The exporter: page text and page pictures of a snapshot, and the parallel picture job whose
// workers render ahead of the export thread by at most one picture each.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "quorvant_core/channel.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/export_job.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_render/text/page_text.hpp"

namespace quorvant_engine::export_job {

namespace raster = quorvant_render::raster;

namespace {

constexpr double kMinDpi = 18.0;
constexpr double kMaxDpi = 1200.0;
constexpr std::uint64_t kDecodeLimit = 1ULL << 30;
// Bounds the worker count from both sides in image_workers_for, by processors and by memory.
constexpr std::size_t kMaxWorkers = 8;

double clamp_dpi(double dpi) {
    // NaN has to be caught first, since std::clamp would pass it through. Infinities are clamped
    // like other values.
    if (std::isnan(dpi)) return kMinDpi;
    return std::clamp(dpi, kMinDpi, kMaxDpi);
}

// The pixels a side of `points` takes at `scale`, rounded up.
double pixels(float points, double scale) { return std::ceil(static_cast<double>(points) * scale); }

// Lets the exporter draw through the ExportRenderer interface, so a different factory can supply
// another renderer. Each adapter owns its PageRenderer.
class PageRendererAdapter final : public ExportRenderer {
public:
    PageRendererAdapter(const doc_state::Bytes& bytes, const raster::RenderConfig& config)
        : renderer_(bytes, config) {}
    raster::RenderedPage render(const raster::RenderRequest& request) override {
        return renderer_.render(request);
    }

private:
    raster::PageRenderer renderer_;
};

std::string page_missing(std::uint64_t page) {
    // Pages count from 0 in the code and from 1 in messages.
    return fmt::format("page {} does not exist", page + 1);
}

std::string trim_end(std::string text) {
    while (!text.empty()) {
        // The loop takes form feeds off as well, so one left at the end of a page's text can't be
        // confused with the page separator that text_of adds.
        const auto c = static_cast<unsigned char>(text.back());
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            text.pop_back();
        else
            break;
    }
    return text;
}

// Sets the stop flag and wakes every waiting worker when the job ends, however it ends; the
// threads are joined after it (they are declared before it, so destroyed after).
class StopWorkers {
public:
    StopWorkers(std::atomic<bool>& stop, std::mutex& mutex, std::condition_variable& wake)
        : stop_(stop), mutex_(mutex), wake_(wake) {}
    StopWorkers(const StopWorkers&) = delete;
    StopWorkers& operator=(const StopWorkers&) = delete;
    ~StopWorkers() {
        // The flag is set before the mutex is taken and released. A worker that has just found its
        // condition false still holds the mutex until it sleeps, so the notification can't fall
        // between its check and its wait and be lost.
        stop_.store(true);
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }

private:
    std::atomic<bool>& stop_;
    std::mutex& mutex_;
    std::condition_variable& wake_;
};

// Joins every thread it holds when it goes, so that no exit path leaves one running.
class JoinAll {
public:
    JoinAll() = default;
    JoinAll(const JoinAll&) = delete;
    JoinAll& operator=(const JoinAll&) = delete;
    ~JoinAll() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
    std::vector<std::thread> threads;
};

}  // namespace

ExportImageFormat image_format(std::uint8_t code) {
    if (code == 0) return ExportImageFormat::Png;
    if (code == 1) return ExportImageFormat::Jpeg;
    // Every code other than 0 and 1 means TIFF, so unknown codes are not refused here.
    return ExportImageFormat::Tiff;
}

RendererFactory page_renderers() {
    return [](const doc_state::Bytes& bytes,
              const raster::RenderConfig& config) -> std::unique_ptr<ExportRenderer> {
        return std::make_unique<PageRendererAdapter>(bytes, config);
    };
}

// The resolution that the size limits leave: at most 8192 pixels on the longer side and 64 million
// in all. A 612×792 point page at 1200 dpi asks for a scale of 16.67, but 8192 / 792 = 10.34 caps
// it, giving about 745 dpi. Without a known size only the dpi range applies.
double effective_dpi(std::optional<std::pair<float, float>> size, double dpi) {
    const double r = clamp_dpi(dpi);
    if (!size) return r;
    double s = r / 72.0;
    // Sides under a point count as one, which keeps the divisions below away from zero.
    const double w = std::max(static_cast<double>(size->first), 1.0);
    const double h = std::max(static_cast<double>(size->second), 1.0);
    double cap = std::min(8192.0 / std::max(w, h), std::sqrt(64'000'000.0 / (w * h)));
    // An infinite side makes the cap 0; the smallest normal float keeps the scale above zero.
    cap = std::max(cap, static_cast<double>(std::numeric_limits<float>::min()));
    s = std::min(s, cap);
    if (!std::isfinite(s) || !(s > 0.0)) s = cap;
    return s * 72.0;
}

// Takes the smallest of the page count, the processors less one, 8, and the number of largest
// pages that fit in 2^30 at 8 a pixel. A 612×792 page at 600 dpi is about 5100×6600 pixels, or 269
// million, so 3 workers fit. An unknown or non-positive processor count leaves one worker, as does
// a page too large to fit even once.
std::size_t image_workers_for(std::span<const std::pair<float, float>> page_sizes,
                              std::span<const std::uint64_t> pages, double dpi,
                              std::optional<long> processors) {
    if (pages.size() < 2) return 1;
    std::size_t cap = 0;
    if (processors && *processors > 0)
        cap = std::min<std::size_t>(static_cast<std::size_t>(*processors - 1), kMaxWorkers);
    double largest = 0.0;
    for (const auto page : pages) {
        // A page without a known size adds no cost here; drawing it reports the error if it
        // doesn't exist.
        if (page >= page_sizes.size()) continue;
        const auto size = page_sizes[page];
        const double s = effective_dpi(size, dpi) / 72.0;
        const double cost = pixels(std::max(size.first, 1.0f), s) *
                            pixels(std::max(size.second, 1.0f), s) * 8.0;
        largest = std::max(largest, cost);
    }
    std::size_t limit = cap;
    if (largest > 0.0) {
        const double fit = std::floor(static_cast<double>(1ULL << 30) / largest);
        // Compared as doubles first, so that a huge quotient from tiny pages is not cast to an
        // integer.
        limit = std::min<std::size_t>(cap, fit >= static_cast<double>(kMaxWorkers)
                                               ? kMaxWorkers
                                               : static_cast<std::size_t>(fit));
    }
    return std::max<std::size_t>(1, std::min(pages.size(), limit));
}

// The renderer is asked for the clamped dpi, while the effective one goes to the JPEG and TIFF
// encoders only as the resolution written in the file. PNG takes neither quality nor resolution.
Encoded draw_image(ExportRenderer& renderer, std::uint64_t page, ExportImageFormat format,
                   std::uint8_t quality, double dpi, double effective) {
    raster::RenderRequest request;
    // Saturates instead of wrapping, as a plain cast would turn page 2^32 into page 0.
    request.page_index = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(page, std::numeric_limits<std::uint32_t>::max()));
    request.kind = raster::RequestKind::Page;
    request.scale = static_cast<float>(clamp_dpi(dpi) / 72.0);
    auto rendered = renderer.render(request);
    if (rendered.error) return std::unexpected(fmt::format("page {}: {}", page + 1, *rendered.error));
    switch (format) {
    case ExportImageFormat::Png: return encode_png(rendered.width, rendered.height, rendered.pixels);
    case ExportImageFormat::Jpeg:
        return encode_jpeg(rendered.width, rendered.height, rendered.pixels, quality, effective);
    case ExportImageFormat::Tiff:
        return encode_tiff(rendered.width, rendered.height, rendered.pixels, effective);
    }
    // Relies on format being one of the three enumerators, as image_format guarantees for codes
    // from outside.
    std::unreachable();
}

// ---- Exporter ----

Exporter Exporter::from_source(ExportSource source, RendererFactory factory) {
    Exporter e;
    e.page_sizes_ = std::move(source.page_sizes);
    e.config_ = std::move(source.config);
    e.bytes_ = std::move(source.bytes);
    e.page_count_ = source.page_count;
    e.factory_ = std::move(factory);
    // Built from the members, so bytes_, config_ and factory_ must be in place first.
    // images_on_with uses the same three to make further renderers for its workers.
    e.renderer_ = e.factory_(e.bytes_, e.config_);
    return e;
}

std::optional<std::pair<float, float>> Exporter::page_size(std::uint64_t page) const {
    if (page >= page_sizes_.size()) return std::nullopt;
    return page_sizes_[page];
}

quorvant_core::Result<std::string, std::string> Exporter::text(std::uint64_t page) {
    // Checked before the index is narrowed to 32 bits below.
    if (page >= page_count_) return std::unexpected(page_missing(page));
    raster::RenderRequest request;
    request.page_index = static_cast<std::uint32_t>(page);
    request.kind = raster::RequestKind::Text;
    request.scale = 1.0f;
    auto rendered = renderer_->render(request);
    // A text layer wins even if the renderer also reports an error.
    if (rendered.text) return rendered.text->text_of(0, rendered.text->size());
    return std::unexpected(
        fmt::format("page {}: {}", page + 1, rendered.error.value_or("no text layer")));
}

quorvant_core::Result<std::string, std::string> Exporter::text_of(
    std::span<const std::uint64_t> pages) {
    std::string out;
    bool first = true;
    for (const auto page : pages) {
        auto t = text(page);
        if (!t) return std::unexpected(t.error());
        // The form feed goes before every page but the first: pages "A " and "B" give "A\n\fB\n".
        // An error on one page discards the text gathered so far.
        if (!first) out += '\f';
        first = false;
        out += trim_end(std::move(*t));
        // Each page's text is a line of its own, so a file of it ends as text files do.
        out += '\n';
    }
    return out;
}

Encoded Exporter::image(std::uint64_t page, std::uint8_t format, std::uint8_t quality, double dpi) {
    if (page >= page_count_) return std::unexpected(page_missing(page));
    return draw_image(*renderer_, page, image_format(format), quality, dpi,
                      effective_dpi(page_size(page), dpi));
}

std::size_t Exporter::image_workers(std::span<const std::uint64_t> pages, double dpi) const {
    return image_workers_for(page_sizes_, pages, dpi,
                             static_cast<long>(quorvant_core::usable_processors()));
}

quorvant_core::Result<void, std::string> Exporter::images_on(std::span<const std::uint64_t> pages,
                                                             std::uint8_t format,
                                                             std::uint8_t quality, double dpi,
                                                             const OnImage& on_image) {
    // The worker count comes from the page sizes and the processors; images_on_with takes it from
    // the caller instead.
    return images_on_with(pages, format, quality, dpi, image_workers(pages, dpi), on_image);
}

// Pictures reach on_image one at a time, on the calling thread and in the order of pages, whatever
// the number of workers. The first failure, in drawing or in on_image, ends the job, and pictures
// delivered before it stay delivered.
quorvant_core::Result<void, std::string> Exporter::images_on_with(
    std::span<const std::uint64_t> pages, std::uint8_t format, std::uint8_t quality, double dpi,
    std::size_t workers, const OnImage& on_image) {
    if (workers <= 1) {
        for (const auto page : pages) {
            auto bytes = image(page, format, quality, dpi);
            if (!bytes) return std::unexpected(bytes.error());
            if (auto ok = on_image(page, std::move(*bytes)); !ok)
                return std::unexpected(ok.error());
        }
        return {};
    }
    const auto kind = image_format(format);
    std::vector<double> effective(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        effective[i] = effective_dpi(page_size(pages[i]), dpi);

    using Outcome = std::pair<std::size_t, Encoded>;
    quorvant_core::Channel<Outcome> results;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    // Also the lower edge of the window of indices that workers may draw.
    std::size_t delivered = 0;  // guarded by mutex

    auto work = [&, kind](ExportRenderer* own) {
        std::unique_ptr<ExportRenderer> made;
        for (;;) {
            // The atomic step gives each index to one worker, so a page listed twice is drawn
            // twice but no entry is drawn by two workers.
            const std::size_t index = next.fetch_add(1);
            if (index >= pages.size()) return;
            {
                std::unique_lock lock(mutex);
                // Holds back the pictures waiting in memory: with 4 workers and nothing delivered,
                // indices 0 to 3 are drawn and index 4 waits until the first is handed over. The
                // index the calling thread waits for equals delivered, so its worker is not held
                // here and the two can't block each other.
                wake.wait(lock, [&] { return stop.load() || index < delivered + workers; });
            }
            if (stop.load()) return;
            const auto page = pages[index];
            Encoded result = std::unexpected(std::string());
            try {
                if (page >= page_count_) {
                    result = std::unexpected(page_missing(page));
                } else {
                    // Made on the first page that exists, inside the try, so a worker that draws
                    // nothing makes no renderer and a factory that throws becomes an error for
                    // this page.
                    if (!own) {
                        made = factory_(bytes_, config_);
                        own = made.get();
                    }
                    result = draw_image(*own, page, kind, quality, dpi, effective[index]);
                }
            } catch (...) {
                // An exception leaving a thread would terminate the program. Turned into a result,
                // it also gives the calling thread the entry it waits for.
                result = std::unexpected(fmt::format("page {}: the export crashed", page + 1));
            }
            results.send({index, std::move(result)});
        }
    };

    JoinAll threads;
    // Must be declared after threads: it is destroyed first and sets the stop flag, and only then
    // does JoinAll wait. In the other order the joins could wait forever for workers that are
    // still asleep. The state the workers share is declared above both, so it outlives them.
    StopWorkers guard(stop, mutex, wake);
    // The first worker borrows the exporter's own renderer, which the calling thread leaves alone
    // during the job; the others make their own.
    for (std::size_t w = 0; w < workers; ++w)
        threads.threads.emplace_back(work, w == 0 ? renderer_.get() : nullptr);

    // Results that came before their turn. If index 2 finishes first, it stays here until 0 and 1
    // are delivered.
    std::map<std::size_t, Encoded> early;
    for (std::size_t want = 0; want < pages.size(); ++want) {
        while (early.find(want) == early.end()) {
            auto got = results.recv();
            // Every worker sends one result per index it takes, so the channel never runs dry
            // while an index is outstanding.
            if (!got) return std::unexpected(std::string("the export ended unexpectedly"));
            early.emplace(got->first, std::move(got->second));
        }
        // Taken out of the map, so the picture's memory goes at the end of this turn.
        auto node = early.extract(want);
        Encoded& result = node.mapped();
        if (!result) return std::unexpected(result.error());
        // Called without the mutex, so a slow receiver doesn't hold up workers that are drawing.
        if (auto ok = on_image(pages[want], std::move(*result)); !ok)
            return std::unexpected(ok.error());
        {
            std::lock_guard lock(mutex);
            // Counted only after on_image has succeeded; each delivery moves the window on by one
            // index.
            ++delivered;
        }
        wake.notify_all();
    }
    return {};
}

// ---- extraction ----

namespace {

// The snapshot's bytes opened with its password, for reading its image objects.
quorvant_core::Result<quorvant_cos::document::Document, std::string> open_source(
    const ExportSource& source) {
    quorvant_cos::document::Credentials credentials;
    // Without a stored password the credentials keep their default.
    if (source.config.password) credentials.password = *source.config.password;
    auto doc = quorvant_cos::document::Document::open_as(source.bytes, credentials, kDecodeLimit);
    if (!doc) return std::unexpected(doc.error().message());
    return std::move(*doc);
}

// Carries the caller's error out of the listing, whose visitor cannot stop it otherwise.
struct ListingStopped {
    // Thrown by the image callback in each_image and caught around the same call, so it doesn't
    // leave that function.
    std::string error;
};

}  // namespace

quorvant_core::Result<quorvant_export::ImageExport, std::string> extract_images(
    quorvant_export::Service& service, const ExportSource& source,
    std::span<const std::uint64_t> pages, std::uint32_t minimum_side) {
    // Opens the document anew from the snapshot's bytes on each call, independently of any
    // renderer.
    auto doc = open_source(source);
    if (!doc) return std::unexpected(doc.error());
    return service.extract_images(*doc, quorvant_export::Pages(pages.begin(), pages.end()),
                                  minimum_side);
}

quorvant_core::Result<void, std::string> each_image(quorvant_export::Service& service,
                                                    const ExportSource& source,
                                                    std::span<const std::uint64_t> pages,
                                                    std::uint32_t minimum_side,
                                                    const OnExtracted& on_image,
                                                    const OnNotExtracted& on_failure) {
    auto doc = open_source(source);
    if (!doc) return std::unexpected(doc.error());
    try {
        service.each_image(
            *doc, quorvant_export::Pages(pages.begin(), pages.end()), minimum_side,
            [&](quorvant_export::ImageFile&& image) {
                // Without a receiver the pictures are dropped, but the listing goes on and
                // failures are still reported.
                if (!on_image) return;
                if (auto ok = on_image(std::move(image)); !ok) throw ListingStopped{ok.error()};
            },
            [&](quorvant_export::ImageFailure&& failure) {
                if (on_failure) on_failure(std::move(failure));
            });
    } catch (ListingStopped& stopped) {
        return std::unexpected(std::move(stopped.error));
    }
    return {};
}

// Takes the bytes the document displays along with its render settings. The page count and the
// sizes come from the same list, so each page counted here has a size.
ExportSource export_source(const document::Document& doc) {
    ExportSource source;
    source.page_sizes.reserve(doc.info.pages.size());
    for (const auto& p : doc.info.pages) source.page_sizes.push_back(p.size);
    source.config = doc.render_config;
    source.bytes = doc.display_bytes;
    source.page_count = doc.info.pages.size();
    return source;
}

}  // namespace quorvant_engine::export_job
