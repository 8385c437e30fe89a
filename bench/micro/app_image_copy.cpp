// "Copy Image" of a 4,000 × 4,000 picture: the part that holds the frame (the image object found
// and the worker started), the whole copy until the PNG is on the clipboard (in memory here),
// the same two for the copy in the original format (a file written), and the decode and both
// encodings apart. The picture is a PNG made here (a gradient with noise, so that it compresses like a
// photograph rather than like a flat colour), served as the image's stored file by a stand-in
// of the export library.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "quorvant_edit/testing/images.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_edit;
// Side in pixels; at four bytes a pixel the raw picture takes 64,000,000 bytes.
constexpr int kSide = 4000;

// The generator has a fixed seed, so the noise, and with it the work for the encoder, is the same
// in every run.
std::vector<std::uint8_t> picture_png() {
    std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
    std::mt19937 noise(7);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The row is widened to std::size_t before it is multiplied, so the offset is not
            // computed in int. Pixel (1, 1) starts at (4000 + 1) * 4 = 16004.
            std::uint8_t* p = &rgba[(std::size_t{static_cast<unsigned>(y)} * kSide + static_cast<unsigned>(x)) * 4];
            // One draw from 0 to 15 per pixel, added to all three colours alike.
            const auto n = static_cast<int>(noise() % 16);
            // The gradient reaches 254 at the right edge, so the noise can carry it past 255, and
            // the mask then wraps it: 254 + 15 = 269 becomes 13. Green and blue wrap in the same
            // way near their ends.
            p[0] = static_cast<std::uint8_t>((x * 255 / kSide + n) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y * 255 / kSide + n) & 0xFF);
            p[2] = static_cast<std::uint8_t>(((x + y) * 127 / kSide + n) & 0xFF);
            p[3] = 255;
        }
    }
    return *qt::encode_png(kSide, kSide, rgba);
}

// Made on the first call and kept for the run. Making it is slow, so callers make sure that the
// first call falls outside the timed loop.
const std::vector<std::uint8_t>& png() {
    static const std::vector<std::uint8_t> bytes = picture_png();
    return bytes;
}

// Stands in for the edit library: it reports one picture on whatever page is asked for, has no
// text blocks, and answers the editing calls with "unavailable". The document itself is not looked
// at.
class OneImage final : public ed::Service {
public:
    using Doc = ed::Doc;
    template <class T = void>
    using R = ed::Result<T>;
    // For the methods whose result carries no value. Those that return a number build the same
    // error in place, because their result is another type.
    static R<> no() { return std::unexpected(ed::EditError::unavailable()); }
    R<std::vector<ed::TextBlock>> text_blocks(const Doc&, std::uint64_t) override { return {}; }
    R<> clear_block(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    R<> register_text_font(Doc&, std::uint64_t, const ed::SharedBytes&) override { return no(); }
    R<> replace_line(Doc&, std::uint64_t, std::uint64_t, const std::string&) override { return no(); }
    R<> rewrite_block(Doc&, std::uint64_t, std::uint64_t, const std::string&, const ed::BlockStyle&) override { return no(); }
    R<std::uint64_t> add_content(Doc&, std::uint64_t, const ed::added::Content&) override { return std::unexpected(ed::EditError::unavailable()); }
    R<> update_content(Doc&, std::uint64_t, std::uint64_t, const ed::added::Content&) override { return no(); }
    R<> delete_content(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    R<> isolate_content(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    R<> add_header_footer(Doc&, const ed::Pages&, const ed::marks::HeaderFooter&, bool, ed::Day) override { return no(); }
    R<> add_watermark(Doc&, const ed::Pages&, const ed::marks::Watermark&, bool) override { return no(); }
    R<> add_background(Doc&, const ed::Pages&, const ed::marks::Background&, bool) override { return no(); }
    R<std::uint64_t> remove_marks(Doc&, const ed::Pages&, std::uint8_t) override { return std::unexpected(ed::EditError::unavailable()); }
    R<> place_stamp(Doc&, std::uint64_t, const std::string&, const std::vector<std::uint8_t>&) override { return no(); }
    R<> change_image(Doc&, std::uint64_t, std::uint64_t, const ed::images::ImageChange&) override { return no(); }
    R<> move_objects(Doc&, std::uint64_t, const std::vector<ed::ObjectTarget>&, std::pair<double, double>) override { return no(); }
    R<std::uint64_t> flatten_which(Doc&, const ed::Pages&, ed::flatten::FlattenWhich, bool) override { return std::unexpected(ed::EditError::unavailable()); }
    // The box is a square of 612 points, like the square picture. The number pair need not name a
    // real picture object in the document, since StoredPng ignores the numbers it is asked for.
    R<std::vector<ed::PageImage>> page_images(const Doc&, std::uint64_t) override {
        return std::vector<ed::PageImage>{quorvant_edit::testing::placed_image({0, 0, 612, 612}, std::pair{3u, std::uint16_t{0}}, false)};
    }
};

// Stands in for the export library and answers each file request with the same PNG, so no picture
// has to be embedded in the PDF.
class StoredPng final : public quorvant_export::Service {
public:
    quorvant_export::ImageExport extract_images(const quorvant_export::Doc&, const quorvant_export::Pages&,
                                               std::uint32_t) override {
        return {};
    }
    quorvant_export::Result<quorvant_export::ImageFile> image_file(const quorvant_export::Doc&,
                                                                   std::uint32_t,
                                                                   std::uint16_t) override {
        quorvant_export::ImageFile f;
        f.kind = "png";
        // Filled from the cached picture, which stays whole for the next request.
        f.bytes = png();
        return f;
    }
};

// The application with the picture's document open and an in-memory clipboard.
struct CopyApp {
    quorvant_ui::app::QuorvantApp app{quorvant_ui::app::FrameServices{}};
    // Only its context is used: the frame function is empty and these benchmarks never step it.
    qt::Harness h{[](qt::Ui&) {}};
    // Empty means ready. The constructor has no return value, so each benchmark tests this before
    // its loop and skips if there is a message.
    std::string error;

    CopyApp() {
        // The default services with two replaced. The session has to be exchanged before the
        // document is prepared, since it is the session that prepares it.
        auto services = quorvant_engine::Services::defaults();
        services.edit = std::make_shared<OneImage>();
        services.exporting = std::make_shared<StoredPng>();
        app.session = quorvant_engine::Session(services);
        const std::string pdf =
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
            "trailer << /Root 1 0 R >>\n%%EOF\n";
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
        auto prepared = app.session.prepare_open("big.pdf", std::nullopt, bytes, std::nullopt);
        if (!prepared) {
            error = prepared.error().message();
            return;
        }
        // The prepared document is moved in here and can't be used afterwards.
        if (!app.finish_open("big.pdf", std::nullopt, pdf.size(), std::move(*prepared), true))
            error = "the document did not open";
        // Keeps the run off the desktop's clipboard, so it neither needs one nor overwrites what
        // the user has copied. The application is then given this same context.
        h.ctx().set_clipboard(qt::make_fake_clipboard());
        app.ctx = &h.ctx();
        (void)png();
    }
};

// The whole copy: started in the frame, finished on the worker, handed to the clipboard.
void BM_CopyImagePixels4000(benchmark::State& state) {
    CopyApp c;
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    for (auto _ : state) {
        // The second call runs only if the copy was started. Finishing in the same round also
        // means that the next round does not begin with a copy still pending. On failure the
        // application's own message becomes the skip reason.
        if (!quorvant_ui::app::copy_page_image(c.app, 0, 0) ||
            !quorvant_ui::app::finish_image_copy(c.app))
            return state.SkipWithError(c.app.toast.value_or("no copy").c_str());
    }
}
// Wall time, because part of the work is done on a worker thread, whose processor time would be
// missing from the default figure.
BENCHMARK(BM_CopyImagePixels4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the frame itself spends on "Copy Image".
void BM_CopyImageFrameHeld4000(benchmark::State& state) {
    CopyApp c;
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    for (auto _ : state) {
        if (!quorvant_ui::app::copy_page_image(c.app, 0, 0))
            return state.SkipWithError(c.app.toast.value_or("no copy").c_str());
        // Finishing is still needed, so that the next round can start a new copy, but the wait for
        // the worker must not count as time the frame was held.
        state.PauseTiming();
        quorvant_ui::app::finish_image_copy(c.app);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyImageFrameHeld4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Copy Image in Original Format": the whole copy, the file written to a clipboard folder of
// the run's own, and what the frame spends on it.
struct CacheHome {
    // Stays empty if the folder could not be made; the environment is then left alone and the
    // destructor removes nothing.
    std::string dir;
    CacheHome() {
        // A writable array and not a pointer to a literal, because mkdtemp puts the final name in
        // place of the X's.
        char name[] = "/tmp/qv-bench-copy-XXXXXX";
        if (const char* made = ::mkdtemp(name)) {
            dir = made;
            ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        }
    }
    ~CacheHome() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_CopyImageFile4000(benchmark::State& state) {
    // Declared before the application so that the cache variable is set when the application is
    // built, and so that the folder is removed only after the application is gone.
    CacheHome home;
    CopyApp c;
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    for (auto _ : state) {
        if (!quorvant_ui::app::copy_page_image_file(c.app, 0, 0) ||
            !quorvant_ui::app::finish_image_copy(c.app))
            return state.SkipWithError(c.app.toast.value_or("no copy").c_str());
    }
}
BENCHMARK(BM_CopyImageFile4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyImageFileFrameHeld4000(benchmark::State& state) {
    CacheHome home;
    CopyApp c;
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    for (auto _ : state) {
        if (!quorvant_ui::app::copy_page_image_file(c.app, 0, 0))
            return state.SkipWithError(c.app.toast.value_or("no copy").c_str());
        // As with the pixel copy, the worker's part is waited for with the clock stopped.
        state.PauseTiming();
        quorvant_ui::app::finish_image_copy(c.app);
        state.ResumeTiming();
    }
}
// A few rounds: each waits seconds, untimed, for the copy to end.
BENCHMARK(BM_CopyImageFileFrameHeld4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The picture is made before the loop; otherwise the first round would also time its making and
// encoding.
void BM_DecodeOnly4000(benchmark::State& state) {
    (void)png();
    for (auto _ : state) {
        auto rgba = quorvant_engine::codec::decode(png(), quorvant_engine::codec::kCopyLimit);
        benchmark::DoNotOptimize(rgba);
    }
}
BENCHMARK(BM_DecodeOnly4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeOnly4000(benchmark::State& state) {
    // Decoded once, outside the loop, so that only the encoding is timed.
    auto rgba = quorvant_engine::codec::decode(png(), quorvant_engine::codec::kCopyLimit);
    for (auto _ : state) {
        // Called without encoding options; the benchmark below passes them, and the two times can
        // be compared because the pixels are the same.
        auto out = qt::encode_png(kSide, kSide, rgba->pixels);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeOnly4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker's encoding: the fastest level with one row filter.
void BM_EncodeFast4000(benchmark::State& state) {
    auto rgba = quorvant_engine::codec::decode(png(), quorvant_engine::codec::kCopyLimit);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = qt::encode_png(kSide, kSide, rgba->pixels, qt::PngEncoding{});
        // Zero if the encoding failed. The value of the last round is the one reported, in
        // millions of bytes, so that speed can be weighed against file size.
        bytes = out ? out->size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeFast4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
