// Text recognition of an open document's pages: the process's recognizer, the job, the page
// steps and the edit that lays the text layers.

#include "quorvant_engine/ocr.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <unicode/uchar.h>

#include "ocr_steps.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_engine/detect_frame.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"

namespace quorvant_engine::ocr {

namespace {

namespace raster = quorvant_render::raster;
using quorvant_render::inspect::PageInfo;

// Words shorter than this in the upright frame are specks, not text.
constexpr double kLeastWordHeight = 4.0;

// The note left on a page that skip_pages_with_text passes over.
constexpr const char* kAlreadyHasText = "the page already contains text";
constexpr const char* kBatchLabel = "Recognize text";

// The process's recognizer. The mutex is held while the models load, so that callers arriving
// meanwhile wait and share the result; it is never held while recognizing. A std::mutex is not
// poisoned by a thread that fails while holding it: the guard releases it as the exception
// passes, so a later caller simply takes it.
struct Slot {
    // Guards ocr below, both for the test and for the store.
    std::mutex mutex;
    // Null until a load succeeds; engine() does not replace it afterwards. Callers share ownership
    // of the recognizer.
    std::shared_ptr<const quorvant_ocr::Ocr> ocr;
};

// A local static, so the slot is built on first use, and the language makes that safe between
// threads.
Slot& slot() {
    static Slot s;
    return s;
}

// How many recognitions run at once. The system's recognizer runs each on one thread where
// pages are recognized side by side (recognize_selected turns its teams off there): one a
// processor keeps every processor busy. The model pipeline's runtime spreads one recognition
// over about four cores; more at once only makes each slower.
unsigned recognitions_at_once(const quorvant_ocr::Ocr& recognizer) {
    // With 16 processors the system's recognizer gets 16 and the model pipeline 4; with 2 the
    // division gives 0, which the maximum raises to 1.
    const unsigned cores = quorvant_core::usable_processors();
    const bool one_thread = recognizer.kind() == quorvant_ocr::Models::Kind::System;
    return std::max(1u, one_thread ? cores : cores / 4);
}

// A counting gate: acquire() waits until a place is free and takes it, release() gives it back.
// The cap is at least 1, as with 0 the first caller would wait forever.
class Limiter {
public:
    explicit Limiter(unsigned cap) : free_(std::max(1u, cap)) {}
    void acquire() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return free_ > 0; });
        --free_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        ready_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    unsigned free_;
};

// Over every job of the process, one limit for each kind of recognizer.
Limiter& recognitions(const quorvant_ocr::Ocr& recognizer) {
    if (recognizer.kind() == quorvant_ocr::Models::Kind::System) {
        // The limit is fixed the first time this kind of recognizer is used and stays the same for
        // the rest of the process.
        static Limiter one_thread_each(recognitions_at_once(recognizer));
        return one_thread_each;
    }
    static Limiter threaded(recognitions_at_once(recognizer));
    return threaded;
}

// Holds one place in the limiter for its lifetime, so the place is returned even when recognition
// throws. Copying is off because a copy would release the same place twice.
struct Turn {
    Limiter& limiter;
    explicit Turn(Limiter& l) : limiter(l) { limiter.acquire(); }
    ~Turn() { limiter.release(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

bool blank(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (!u_isUWhiteSpace(static_cast<UChar32>(quorvant_fonts::detail::next_char(text, pos)))) return false;
    return true;
}

// Collects from the document what the workers need. An empty page list means every page; otherwise
// order and duplicates are kept and page numbers beyond the end are dropped, which may leave
// nothing selected. Returns nullopt only for an unknown document.
std::optional<OcrJob> make_job(session::Session& session, doc_state::DocId id,
                               const std::vector<std::uint64_t>& pages, const OcrSettings& settings,
                               bool measure) {
    auto found = session.find(id);
    if (!found) return std::nullopt;
    const auto& doc = **found;
    const std::uint64_t n = doc.info.pages.size();
    OcrJob job;
    job.pages = doc.info.pages;
    if (pages.empty()) {
        for (std::uint64_t p = 0; p < n; ++p) job.selected.push_back(p);
    } else {
        for (const auto p : pages)
            if (p < n) job.selected.push_back(p);
    }
    // Either way the vector has one entry for each page of the document and is indexed by page
    // number, not by position in selected.
    job.image_ppu = measure ? image_resolutions(doc, session.services(), job.selected)
                            : std::vector<std::optional<float>>(n);
    job.settings = settings;
    if (doc.render_config.password)
        job.password = std::make_shared<const std::string>(*doc.render_config.password);
    job.bytes = doc.bytes;
    return job;
}

}  // namespace

namespace steps {

// Returns pixels per page unit. Without a known image resolution the requested dpi decides: 300
// gives 300 / 72 = 4.17. With one, rendering finer than the page's sharpest image gains nothing,
// so a letter page whose image has 2 pixels per unit is rendered at 2.
float render_scale(const OcrSettings& settings, const PageInfo& info, std::optional<float> ppu) {
    // NaN is handled apart because std::clamp would hand it back unchanged.
    const double dpi = std::isnan(settings.dpi) ? 300.0 : std::clamp<double>(settings.dpi, 72.0, 600.0);
    double s = dpi / 72.0;
    if (ppu && std::isfinite(*ppu)) {
        const double longest = std::max({static_cast<double>(info.size.first),
                                         static_cast<double>(info.size.second), 0.001});
        // Pages longer than 842 units get a proportionally smaller scale: 1684 units give 0.5, so
        // 300 dpi falls from 4.17 to 2.08. fit is also the floor when the image resolution is very
        // low.
        const double fit = std::min(842.0 / longest, 1.0);
        s = std::min(s * fit, std::max(fit, static_cast<double>(*ppu)));
    }
    return static_cast<float>(s);
}

// Blank glyphs are left out, so a page holding nothing but spaces does not count as having text.
std::vector<Box> glyph_boxes(const quorvant_render::text::PageText& text) {
    std::vector<Box> out;
    for (const auto& g : text.glyphs())
        if (!blank(g.text)) out.push_back({g.box.x0, g.box.y0, g.box.x1, g.box.y1});
    return out;
}

// True when glyph boxes cover at least half of the word. A word of 40 by 10 touched by two glyphs
// of 10 by 10 has 200 / 400 = 0.5 and counts as present. Overlapping glyphs are added separately.
// Both arguments must be in the same upright frame.
bool already_present(const Box& word, const std::vector<Box>& glyphs) {
    const float area = std::max(word.x1 - word.x0, 0.0f) * std::max(word.y1 - word.y0, 0.0f);
    // A word without a usable area has no share to compute, so it is reported as not present.
    if (!std::isfinite(area) || area == 0) return false;
    float covered = 0;
    for (const auto& g : glyphs) {
        const float part = std::max(std::min(word.x1, g.x1) - std::max(word.x0, g.x0), 0.0f) *
                           std::max(std::min(word.y1, g.y1) - std::max(word.y0, g.y0), 0.0f);
        if (std::isfinite(part)) covered += part;
    }
    return std::min(covered / area, 1.0f) >= 0.5f;
}

// Turns a word's pixel box into page coordinates. Dividing by k and by the upright size gives
// fractions u (rightward) and v (downward), which map() places in the unrotated visible box, where
// y grows upward. On an unrotated 612 by 792 page at the origin with k = 2, left 144, right 288,
// top 100 and bottom 120 give origin (72, 732), along (72, 0) and up (0, 10).
quorvant_ocr::PlacedWord place(const quorvant_ocr::Word& word, float k, const PageInfo& info) {
    const float w = std::max(info.size.first, 0.001f), h = std::max(info.size.second, 0.001f);
    const float u0 = word.left / k / w, u1 = word.right / k / w;
    const float v0 = word.top / k / h, v1 = word.bottom / k / h;
    const auto& b = info.visible_box;
    const float bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    const auto map = [&](float u, float v) -> std::array<float, 2> {
        switch (info.rotation) {
        // On a page turned by 90, moving right on the upright picture moves up in page space, so u
        // drives y and v drives x.
        case 90: return {b.x0 + v * bw, b.y0 + u * bh};
        case 180: return {b.x1 - u * bw, b.y0 + v * bh};
        case 270: return {b.x1 - v * bw, b.y1 - u * bh};
        default: return {b.x0 + u * bw, b.y1 - v * bh};
        }
    };
    // The origin is the word's lower left corner as read; the other two points become vectors from
    // it, which carry the page's rotation along.
    const auto origin = map(u0, v1), right = map(u1, v1), top = map(u0, v0);
    return {word.text,
            {origin[0], origin[1]},
            {right[0] - origin[0], right[1] - origin[1]},
            {top[0] - origin[0], top[1] - origin[1]}};
}

}  // namespace steps

// Returns the shared recognizer, loading it on the first call. Only success is stored, so after a
// failure the next call searches again.
quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> engine() {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (s.ocr) return s.ocr;
    auto found = quorvant_ocr::Ocr::find();
    if (!found) return std::unexpected(found.error().message());
    s.ocr = std::make_shared<const quorvant_ocr::Ocr>(std::move(*found));
    return s.ocr;
}

// Asks for the models without going through the slot, so it neither waits for a load in progress
// nor stores anything.
bool available() { return quorvant_ocr::Models::find().has_value(); }

std::optional<OcrJob> ocr_job(session::Session& session, doc_state::DocId id,
                              const std::vector<std::uint64_t>& pages, const OcrSettings& settings) {
    return make_job(session, id, pages, settings, true);
}

std::optional<OcrJob> ocr_job_unmeasured(session::Session& session, doc_state::DocId id,
                                         const std::vector<std::uint64_t>& pages,
                                         const OcrSettings& settings) {
    return make_job(session, id, pages, settings, false);
}

// For each selected page, finds the pixels per page unit of its sharpest image, or none if it has
// no usable one. A 1700 by 2200 image filling a 612 by 792 page gives 1700 / 612 = 2.78, which is
// 200 dpi. Pages not selected stay empty.
std::vector<std::optional<float>> image_resolutions(const document::Document& doc,
                                                    const Services& services,
                                                    const std::vector<std::uint64_t>& selected) {
    const std::uint64_t n = doc.info.pages.size();
    std::vector<std::optional<float>> out(n);
    if (!doc.editor) return out;
    std::vector<bool> done(n, false);
    for (const auto p : selected) {
        // A page listed twice is measured once.
        if (p >= n || done[p]) continue;
        done[p] = true;
        std::optional<double> best;
        for (const auto& im : document::page_images(doc, services, p)) {
            if (im.is_form || im.width < 2 || im.height < 2) continue;
            // The lengths of the matrix columns are the image's drawn width and height, whatever
            // its rotation; the small floor avoids division by zero.
            const double across = std::max(std::hypot(im.matrix.a, im.matrix.b), 1e-6);
            const double up = std::max(std::hypot(im.matrix.c, im.matrix.d), 1e-6);
            const double value = std::max(im.width / across, im.height / up);
            // A NaN never wins: it fails the comparison either way.
            if (!std::isnan(value) && (!best || value > *best)) best = value;
        }
        if (best) out[p] = static_cast<float>(*best);
    }
    return out;
}

std::unique_ptr<raster::PageRenderer> job_renderer(const OcrJob& job) {
    raster::RenderConfig config;
    config.password = job.password;
    config.hide_comments = job.settings.hide_comments;
    return std::make_unique<raster::PageRenderer>(job.bytes, config);
}

// Handles one page from its existing text to placed words. Failures do not throw from here by
// design of the checks: they leave a note and no words. Words the page already has are counted but
// not returned, so they are not laid a second time.
OcrPage recognize_page(raster::PageRenderer& renderer, const quorvant_ocr::Ocr& recognizer,
                       const OcrJob& job, std::uint64_t page) {
    OcrPage out;
    out.page = page;
    if (page >= job.pages.size()) {
        out.note = "page " + std::to_string(page + 1) + " does not exist";
        return out;
    }
    const PageInfo& info = job.pages[page];
    const auto index = static_cast<std::uint32_t>(std::min<std::uint64_t>(page, UINT32_MAX));

    // The page's own text first, at scale 1, so that a skipped page costs no image.
    raster::RenderRequest text_request;
    text_request.page_index = index;
    text_request.kind = raster::RequestKind::Text;
    const auto text = renderer.render(text_request);
    std::vector<steps::Box> glyphs;
    // If the text cannot be read, the page is treated as having none: it is still recognized, and
    // no word is taken as already present.
    if (!text.error && text.text) glyphs = steps::glyph_boxes(*text.text);
    if (job.settings.skip_pages_with_text && !glyphs.empty()) {
        out.note = kAlreadyHasText;
        return out;
    }

    raster::RenderRequest request;
    request.page_index = index;
    request.kind = raster::RequestKind::Page;
    const std::optional<float> ppu = page < job.image_ppu.size() ? job.image_ppu[page] : std::nullopt;
    request.scale = steps::render_scale(job.settings, info, ppu);
    auto image = renderer.render(request);
    if (image.error) {
        out.note = *image.error;
        return out;
    }
    // The result needs a value before the block below assigns it; this error is replaced there.
    quorvant_core::Result<std::vector<quorvant_ocr::Line>, quorvant_ocr::OcrError> lines =
        std::unexpected(quorvant_ocr::OcrError::empty_image());
    {
        // The turn covers recognition alone. Rendering happens before a place is taken, and the
        // place is free again before the words are converted.
        const Turn turn(recognitions(recognizer));
        lines = recognizer.recognize(image.pixels, image.width, image.height);
    }
    // The page's pixels are not needed any more; a long run keeps only words.
    image.pixels = {};
    if (!lines) {
        out.note = lines.error().message();
        return out;
    }

    // Taken from the width of the image that came back, not from the requested scale, so word
    // positions match the actual pixels.
    const float k = static_cast<float>(image.width) / std::max(info.size.first, 0.001f);
    for (const auto& line : *lines) {
        for (const auto& word : line.words) {
            // The word in upright page units, the frame of the glyph boxes it is compared with.
            const steps::Box box{word.left / k, word.top / k, word.right / k, word.bottom / k};
            if (steps::already_present(box, glyphs)) {
                ++out.already_present;
                continue;
            }
            out.words.push_back(steps::place(word, k, info));
        }
    }
    return out;
}

namespace {

// What one page's recognition may hold at once: the page's image and the recognizer's copies
// of it (a 300 dpi letter page is over 30 MB a copy), the recognizer's working state and the
// worker's parse of the document.
constexpr std::uint64_t kPageMemory = std::uint64_t{256} << 20;

// The memory the system could give without swapping, from /proc/meminfo; none where it
// cannot be read.
std::optional<std::uint64_t> available_memory() {
    // Where the file does not exist the stream fails at once, the loop is not entered and the
    // result is none.
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    while (in >> key >> kb) {
        if (key == "MemAvailable:") return kb <= UINT64_MAX / 1024 ? kb * 1024 : UINT64_MAX;
        std::string rest;
        // Skips the rest of the line, such as the unit, so that the next read starts at a key.
        std::getline(in, rest);
    }
    return std::nullopt;
}

}  // namespace

// The smallest of pages, processors and the memory's share, but at least one worker when there are
// pages. With 20 pages, 8 processors and 1 GiB available, 1024 / 256 allows 4 workers. Unknown
// memory sets no limit.
std::size_t page_workers(std::size_t pages, unsigned processors,
                         std::optional<std::uint64_t> available_bytes) {
    if (pages == 0) return 0;
    std::uint64_t n = std::max(1u, processors);
    if (available_bytes)
        n = std::min(n, std::max<std::uint64_t>(1, *available_bytes / kPageMemory));
    return static_cast<std::size_t>(std::min<std::uint64_t>(n, pages));
}

// Recognizes the selected pages on several threads while the calling thread waits and reports
// progress. A stop, from either callback, prevents further pages from starting, but those under
// way are finished and returned, so the result can be shorter than the selection. If the first
// progress call refuses, nothing is started.
std::vector<OcrPage> recognize_selected(const quorvant_ocr::Ocr& recognizer, const OcrJob& job,
                                        const PagesProgress& progress, const PageStart& may_start) {
    const std::size_t n = job.selected.size();
    if (progress && !progress(0, n)) return {};
    if (n == 0) return {};
    // One place for each selected page, by position, so results keep the order of the selection
    // whichever page finishes first.
    std::vector<std::optional<OcrPage>> slots(n);
    std::mutex mutex;
    std::condition_variable changed;
    // These counters, stop and slots are shared, and mutex guards them while workers run.
    std::size_t next = 0, done = 0, running = 0;
    bool stop = false;
    // One worker: takes the next page not started until none is left or the job is stopped.
    const auto work = [&] {
        // Pages side by side, one thread each.
        if (recognizer.kind() == quorvant_ocr::Models::Kind::System)
            quorvant_ocr::recognize_on_this_thread_alone();
        // Each worker has its own renderer and keeps it from page to page, so the document is not
        // opened again for every page.
        std::unique_ptr<raster::PageRenderer> renderer;
        for (;;) {
            std::size_t i = 0;
            {
                // The stop is read here, by the worker about to take a page, so that a page
                // finished just after a stop was asked for is not followed by another.
                std::lock_guard lock(mutex);
                if (stop || next >= n) break;
                bool go = true;
                if (may_start) {
                    try {
                        // Called with the mutex held, so calls do not overlap, and a slow answer
                        // holds up the other workers and the progress reports. An exception
                        // derived from std::exception counts as a refusal.
                        go = may_start();
                    } catch (const std::exception&) {
                        go = false;
                    }
                }
                if (!go) {
                    stop = true;
                    break;
                }
                i = next++;
            }
            OcrPage page;
            try {
                // Created inside the try block, so a failure to open the document becomes this
                // page's note instead of ending the thread.
                if (!renderer) renderer = job_renderer(job);
                page = recognize_page(*renderer, recognizer, job, job.selected[i]);
            } catch (const std::exception& e) {
                // Out of memory, most likely: this page fails, the others go on.
                page = OcrPage{};
                page.page = job.selected[i];
                page.note = std::string("the page could not be recognized: ") + e.what();
                // The renderer may have been interrupted halfway, so the next page starts with a
                // new one.
                renderer.reset();
            }
            {
                std::lock_guard lock(mutex);
                slots[i] = std::move(page);
                ++done;
            }
            changed.notify_all();
        }
        {
            std::lock_guard lock(mutex);
            // The waiting thread leaves its loop when this reaches zero, so it comes after the
            // worker's last result is stored.
            --running;
        }
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    const std::size_t wanted =
        page_workers(n, recognitions_at_once(recognizer), available_memory());
    for (std::size_t k = 0; k < wanted; ++k) {
        {
            std::lock_guard lock(mutex);
            // Counted before the thread exists: a fast worker could otherwise finish and decrement
            // the unsigned counter below zero.
            ++running;
        }
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // No further thread: the ones started share the pages.
            std::lock_guard lock(mutex);
            // Takes back the count for the thread that did not start; otherwise the loop below
            // would wait for it forever.
            --running;
            break;
        }
    }
    if (threads.empty()) {
        // No thread could be started, so the caller does all the pages itself. The count of 1 is
        // what work() takes off at its end.
        running = 1;
        work();
    }
    {
        std::unique_lock lock(mutex);
        std::size_t told = 0;
        while (running > 0) {
            // The condition compares counts instead of relying on the wake-up, so a notification
            // sent while progress was running is not lost. Pages that finish close together may be
            // reported in one call.
            changed.wait(lock, [&] { return running == 0 || done != told; });
            if (done == told) continue;
            told = done;
            if (!progress || stop) continue;
            // Released during the callback so that workers can store results and take pages
            // meanwhile.
            lock.unlock();
            const bool more = progress(told, n);
            lock.lock();
            if (!more) stop = true;
        }
    }
    // After the joins no worker touches slots, so they are read below without the lock.
    for (auto& t : threads) t.join();
    std::vector<OcrPage> out;
    out.reserve(n);
    // Empty slots belong to pages that were never started because of a stop; a failed page has a
    // slot with its note.
    for (auto& slot : slots)
        if (slot) out.push_back(std::move(*slot));
    return out;
}

// Without callbacks there is nothing to stop the run, so each selected page gets a result.
std::vector<OcrPage> run_job(const quorvant_ocr::Ocr& recognizer, const OcrJob& job) {
    return recognize_selected(recognizer, job);
}

// Makes one edit for each result with words and puts them all in a single batch. Returns nullopt
// when there are no words, so that no empty batch is applied.
std::optional<edit::Batch> recognized_batch(const std::vector<OcrPage>& results) {
    edit::Batch batch{kBatchLabel, {}};
    for (const auto& r : results)
        if (!r.words.empty()) batch.edits.emplace_back(edit::RecognizedText{r.page, r.words});
    if (batch.edits.empty()) return std::nullopt;
    return batch;
}

// Returns the number of words laid. An unknown document is an error even when there is nothing to
// lay.
quorvant_core::Result<std::uint64_t, EditError> apply_ocr(session::Session& session, doc_state::DocId id,
                                                          const std::vector<OcrPage>& results) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    std::uint64_t total = 0;
    for (const auto& r : results) total += r.words.size();
    auto batch = recognized_batch(results);
    // No batch means that no result had words, so total is 0 and the document is left unchanged.
    if (!batch) return total;
    auto applied = session.apply(id, std::move(*batch));
    if (!applied) return std::unexpected(applied.error());
    return total;
}

// The whole sequence in one call: check the document, make the job, get the recognizer, recognize,
// apply. The steps come from recognition, so a caller can supply its own. The results, with their
// notes and counts, are returned only if the edit was applied.
quorvant_core::Result<std::vector<OcrPage>, std::string> recognize_text(
    session::Session& session, doc_state::DocId id, const std::vector<std::uint64_t>& pages,
    const OcrSettings& settings, const Recognition& recognition) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error().message());
    // Refused before the models are loaded or a page is rendered, since the words could not be
    // laid in the end.
    if ((*found)->load_error) return std::unexpected(EditError::not_editable(*(*found)->load_error).message());
    auto job = recognition.make_job(session, id, pages, settings);
    if (!job) return std::unexpected(EditError::no_such_document().message());
    auto recognizer = recognition.load_engine();
    if (!recognizer) return std::unexpected(recognizer.error());
    // A load that succeeds with a null pointer is reported as missing models, which keeps the
    // double dereference below valid.
    if (!*recognizer) return std::unexpected(quorvant_ocr::OcrError::models_missing().message());
    auto results = recognition.run_job(**recognizer, *job);
    auto applied = apply_ocr(session, id, results);
    if (!applied) return std::unexpected(applied.error().message());
    return results;
}

// Takes placed words back to upright boxes: the corners follow from origin, along and up, their
// bounds form a rectangle in page space, and that is mapped through the frame. Words that cannot
// be mapped or are too low are left out.
std::vector<UprightWord> recognized_words(const OcrPage& page, const PageInfo& frame) {
    std::vector<UprightWord> out;
    for (const auto& w : page.words) {
        const std::array<std::array<double, 2>, 4> corners{{
            w.origin,
            {w.origin[0] + w.along[0], w.origin[1] + w.along[1]},
            {w.origin[0] + w.up[0], w.origin[1] + w.up[1]},
            {w.origin[0] + w.along[0] + w.up[0], w.origin[1] + w.along[1] + w.up[1]},
        }};
        detect_frame::Rect user{corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
        for (const auto& c : corners) {
            user[0] = std::min(user[0], c[0]);
            user[1] = std::min(user[1], c[1]);
            user[2] = std::max(user[2], c[0]);
            user[3] = std::max(user[3], c[1]);
        }
        // A NaN corner slips through min and max; the mapping refuses it.
        for (const auto& c : corners)
            if (!std::isfinite(c[0]) || !std::isfinite(c[1])) user[0] = NAN;
        const auto upright = detect_frame::user_to_upright(frame, user);
        // Written as a negated comparison so that a NaN height is dropped as well.
        if (!upright || !((*upright)[3] - (*upright)[1] >= kLeastWordHeight)) continue;
        out.push_back({w.text, *upright});
    }
    return out;
}

}  // namespace quorvant_engine::ocr
