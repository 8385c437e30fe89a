#pragma once
// Text recognition as the session offers it to the features that read scanned pages: the
// process-wide recognition engine, a self-contained job for some pages of an open document, and
// the words of a recognised page placed in the page's upright frame. Until the recogniser is
// built the engine cannot be loaded and a job answers that recognition isn't available yet.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_ocr/models.hpp"
#include "quorvant_ocr/types.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::ocr {

// A recognised word in PDF user space: the start of its baseline, the vector along it to the
// word's end and the vector from the baseline up to the top of its letters.
struct PlacedWord {
    std::string text;
    std::array<double, 2> origin{};
    std::array<double, 2> advance{};
    std::array<double, 2> up{};
    friend bool operator==(const PlacedWord&, const PlacedWord&) = default;
};

// What a job gave for one page: its words, or a note saying why it has none.
struct OcrPage {
    std::uint64_t page = 0;
    std::vector<PlacedWord> words;
    std::optional<std::string> note;
    friend bool operator==(const OcrPage&, const OcrPage&) = default;
};

// Everything a job needs, copied out of the session so that it runs on any thread.
struct OcrJob {
    doc_state::Bytes bytes;
    std::shared_ptr<const std::string> password;  // as the renderer takes it; none without one
    std::vector<std::pair<std::uint64_t, quorvant_render::inspect::PageInfo>> pages;
    quorvant_ocr::OcrSettings settings;
};

// The recogniser, shared by the whole process.
class Engine {
public:
    virtual ~Engine() = default;
    // One page of answer per page of the job, in the job's order.
    virtual quorvant_core::Result<std::vector<OcrPage>, std::string> run(const OcrJob& job,
                                                                         const quorvant_ocr::Models& models) = 0;
};

// The process-wide engine, loaded on first use; an error text when it cannot be loaded.
quorvant_core::Result<std::shared_ptr<Engine>, std::string> engine();

// A job for the pages (indices past the last page are left out) of an open document; fails
// when the session holds no such document.
quorvant_core::Result<OcrJob, EditError> ocr_job(session::Session& session, doc_state::DocId id,
                                                 const std::vector<std::uint64_t>& pages,
                                                 const quorvant_ocr::OcrSettings& settings);

// A recognised word with its rectangle in the page's upright frame.
struct UprightWord {
    std::string text;
    std::array<double, 4> rect{};
    friend bool operator==(const UprightWord&, const UprightWord&) = default;
};

// The page's words in its upright frame: the box spanning each word's four corners, mapped
// from user space; words under 4 points tall there, or that cannot be mapped, are left out.
std::vector<UprightWord> recognized_words(const OcrPage& page, const quorvant_render::inspect::PageInfo& frame);

// The four operations as one callers may replace: tests hand in a recogniser of their own.
struct Recognition {
    std::function<std::optional<quorvant_ocr::Models>()> find_models = &quorvant_ocr::Models::find;
    std::function<quorvant_core::Result<std::shared_ptr<Engine>, std::string>()> load_engine = &engine;
    std::function<quorvant_core::Result<OcrJob, EditError>(
        session::Session&, doc_state::DocId, const std::vector<std::uint64_t>&, const quorvant_ocr::OcrSettings&)>
        make_job = &ocr_job;
};

}  // namespace quorvant_engine::ocr
