#pragma once
// Text recognition of an open document's pages: the process's one recognizer, a self-contained
// job that runs on any thread, the page recognition steps (render, recognize, drop the words the
// page already has, place the rest in user space), and the one undoable edit that lays an
// invisible text layer on every page that got words.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_ocr/models.hpp"
#include "quorvant_ocr/types.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_ocr {
class Ocr;
}  // namespace quorvant_ocr

namespace quorvant_render::raster {
class PageRenderer;
}  // namespace quorvant_render::raster

namespace quorvant_engine {
struct Services;
namespace document {
struct Document;
}  // namespace document
namespace edit {
struct Batch;
}  // namespace edit
namespace session {
class Session;
}  // namespace session
}  // namespace quorvant_engine

namespace quorvant_engine::ocr {

struct OcrSettings {
    // The document's language; carried with the job, not used by the recognizer (it has one
    // alphabet).
    std::string language = "en";
    // Wanted rendering resolution in pixels per inch, used clamped to 72…600.
    float dpi = 300;
    // Leave out pages whose own text is not blank.
    bool skip_pages_with_text = true;
    // Render without comments (links and widgets are still drawn).
    bool hide_comments = false;
    friend bool operator==(const OcrSettings&, const OcrSettings&) = default;
};

// Everything a run needs, detached from the session: it shares the document's bytes, so later
// edits do not disturb it, and its steps take their own renderer, so it runs on any thread.
struct OcrJob {
    std::vector<quorvant_render::inspect::PageInfo> pages;  // every page of the document
    // Per page of the document, the sharpest raster image's pixels per unit of page space; none
    // for pages not selected, pages without images, or when they cannot be listed.
    std::vector<std::optional<float>> image_ppu;
    std::vector<std::uint64_t> selected;  // the pages to recognize, in order, all below pages.size()
    OcrSettings settings;
    std::shared_ptr<const std::string> password;  // as the renderer takes it; never logged
    doc_state::Bytes bytes;
    // The password and the bytes compare by their buffers.
    friend bool operator==(const OcrJob&, const OcrJob&) = default;
};

// The result for one selected page.
struct OcrPage {
    std::vector<quorvant_ocr::PlacedWord> words;  // to be added; empty when skipped or failed
    // Why the page has no result: "the page already contains text", the renderer's error text
    // or the recognizer's; none for a recognized page.
    std::optional<std::string> note;
    std::uint64_t page = 0;
    std::uint64_t already_present = 0;  // recognized words the page's own text already covers
    friend bool operator==(const OcrPage&, const OcrPage&) = default;
};

// The process's recognizer, loaded on the first call that finds the models and kept until the
// process ends; the recognizer's error text when it cannot be found or loaded (the next call
// searches again). Callers that arrive during the load wait for it and share its result; the
// lock is never held while recognizing. Any thread.
quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> engine();

// Whether the models can be found; loads nothing. Any thread.
bool available();

// The session's side. These run on the session's thread, and take the session rather than
// being its members so that session.hpp, which all of the window includes, stays as it is.

// The job for the pages of an open document (all when `pages` is empty; otherwise the entries
// below the page count, in the given order, repeats kept); none without such a document.
std::optional<OcrJob> ocr_job(session::Session& session, doc_state::DocId id,
                              const std::vector<std::uint64_t>& pages, const OcrSettings& settings);
// The same job with `image_ppu` all none (one entry per page): for a caller that fills it with
// image_resolutions on a worker from a copy of the document, since listing the images walks
// the content of every selected page.
std::optional<OcrJob> ocr_job_unmeasured(session::Session& session, doc_state::DocId id,
                                         const std::vector<std::uint64_t>& pages,
                                         const OcrSettings& settings);
// Per page of the document, the resolution of the sharpest image on each selected page (none
// elsewhere, and on every page of a read-only document). Any thread, given a document no other
// thread changes (a copy taken on the session's thread).
std::vector<std::optional<float>> image_resolutions(const document::Document& doc,
                                                    const Services& services,
                                                    const std::vector<std::uint64_t>& selected);

// One batch "Recognize text" of the pages that have words, in the given order; none when no
// page has any. For a caller that applies it elsewhere (the edit worker).
std::optional<edit::Batch> recognized_batch(const std::vector<OcrPage>& results);

// Applies the results' words through Session::apply, all or nothing; the number of words over
// all the results (0 without touching the document when there are none).
quorvant_core::Result<std::uint64_t, EditError> apply_ocr(session::Session& session,
                                                          doc_state::DocId id,
                                                          const std::vector<OcrPage>& results);

// The page renderer of a job: its bytes, its password, the hide-comments choice, no reading
// colours. The bytes are parsed once, here. One thread at a time uses it.
std::unique_ptr<quorvant_render::raster::PageRenderer> job_renderer(const OcrJob& job);

// The page recognition steps for `page` (an index into job.pages, normally one of
// job.selected). A page that fails to render or to be recognized comes back with its note.
// Any thread. Over every job of the process, at most one page a processor is recognized at
// once by the system's recognizer, a quarter of that by the model pipeline (each keeps about
// four cores busy).
OcrPage recognize_page(quorvant_render::raster::PageRenderer& renderer,
                       const quorvant_ocr::Ocr& recognizer, const OcrJob& job, std::uint64_t page);

// Every selected page of the job, in order. Any thread; the pages are recognized as
// recognize_selected does.
std::vector<OcrPage> run_job(const quorvant_ocr::Ocr& recognizer, const OcrJob& job);

// Called on the thread recognizing with the pages finished and the pages of the job: before the
// first and whenever one finishes. False stops the job: no further page is started.
using PagesProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Called on a worker just before it takes a page, with the job's page list held (keep it short
// and never call back into the job). False stops the job: that worker and every other take no
// further page; the pages under way finish and come back.
using PageStart = std::function<bool()>;

// The selected pages of the job, several at once: as many as recognize_page runs at once for
// `recognizer`, fewer where the memory available would not hold that many, each worker with
// a renderer of its own and, with the system's recognizer, on its one thread alone. The
// pages finished come back in selection order (every selected page unless `progress` stopped
// the job); a page whose recognition fails comes back with its note. `progress` is read on the
// calling thread only as pages finish, so a stop asked for elsewhere belongs in `may_start`,
// which every worker reads before each page it takes. Any thread.
std::vector<OcrPage> recognize_selected(const quorvant_ocr::Ocr& recognizer, const OcrJob& job,
                                        const PagesProgress& progress = {}, const PageStart& may_start = {});

// How many pages of a job of `pages` are recognized at once: at most `processors`, at most
// what `available_bytes` of memory holds, at least one (none for no pages).
std::size_t page_workers(std::size_t pages, unsigned processors,
                         std::optional<std::uint64_t> available_bytes);

// A recognized word with its rectangle in the page's upright frame.
struct UprightWord {
    std::string text;
    std::array<double, 4> rect{};
    friend bool operator==(const UprightWord&, const UprightWord&) = default;
};

// The page's words in its upright frame: the box spanning each word's four corners, mapped
// from user space; words under 4 points tall there, or that cannot be mapped, are left out.
std::vector<UprightWord> recognized_words(const OcrPage& page, const quorvant_render::inspect::PageInfo& frame);

// The steps of recognition as one callers may replace: tests hand in a recognizer of their own.
struct Recognition {
    std::function<std::optional<quorvant_ocr::Models>()> find_models = &quorvant_ocr::Models::find;
    std::function<quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string>()> load_engine =
        &engine;
    std::function<std::optional<OcrJob>(session::Session&, doc_state::DocId, const std::vector<std::uint64_t>&,
                                        const OcrSettings&)>
        make_job = &ocr_job;
    std::function<std::vector<OcrPage>(const quorvant_ocr::Ocr&, const OcrJob&)> run_job = &ocr::run_job;
};

// Recognizes the pages on the calling thread and applies the words as one undoable edit; one
// result per selected page, in selection order. Fails with "no such document", the document's
// read-only reason, the recognizer's error (before anything is rendered), or the edit's error
// (the document then unchanged). `recognition` stands in the recognizer and the steps (tests).
quorvant_core::Result<std::vector<OcrPage>, std::string> recognize_text(
    session::Session& session, doc_state::DocId id, const std::vector<std::uint64_t>& pages,
    const OcrSettings& settings, const Recognition& recognition = {});

}  // namespace quorvant_engine::ocr
