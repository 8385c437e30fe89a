#pragma once
// Text recognition from the window: the Recognize Text screen's draft and body, the records a
// recognition worker shares with the frame, the running page job and file job the application
// keeps (at most one of each), and the body of the job that writes searchable copies of files.

#include "quorvant_core/guarded.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/ocr.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::services {
class Tabs;
}  // namespace quorvant_ui::services

namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::workflows::ocr_ui {

using DocId = quorvant_engine::doc_state::DocId;
using quorvant_engine::ocr::OcrPage;
using quorvant_engine::ocr::OcrSettings;
using Files = std::vector<std::pair<std::string, quorvant_engine::doc_state::Bytes>>;
using PagesResult = quorvant_core::Result<std::vector<OcrPage>, std::string>;

// What a page worker shares with the frame; either side holds the lock only to copy a few words.
struct OcrProgress {
    std::optional<PagesResult> result;  // none until the worker has finished
    std::size_t done = 0;               // selected pages finished so far
    std::size_t started = 0;            // selected pages taken up so far: finished or under way
    std::size_t total = 0;              // pages selected
    // Set when something escaped the worker: the record is spoilt, its result never comes.
    bool poisoned = false;
    // Set by Stop: the workers start no further page; the pages under way finish and the
    // pages finished are handed over.
    bool stop = false;
};
using SharedPages = std::shared_ptr<quorvant_core::Guarded<OcrProgress>>;

// What a file worker shares with the frame.
struct BatchProgress {
    std::optional<std::string> result;  // the summary, already translated
    std::size_t done = 0;               // index of the file being worked on
    std::size_t total = 0;              // files
    std::size_t pages_done = 0;         // of the file being worked on: pages finished
    std::size_t pages_total = 0;        // and its pages
    bool poisoned = false;
    // Set by Stop: the file under way starts no further page and, unfinished, is not written;
    // no further file starts; the files finished stay written.
    bool stop = false;
};
using SharedBatch = std::shared_ptr<quorvant_core::Guarded<BatchProgress>>;

enum class Scope : std::uint8_t { All, Current, Range };

// The screen's settings, kept for the whole run and never saved.
struct OcrDraft {
    std::string language = "en";
    std::uint64_t from = 1;  // 1-based
    std::uint64_t to = 1;    // 1-based, inclusive
    std::uint32_t dpi = 300;
    bool with_text = false;
    Scope scope = Scope::All;
};

// A selected page as it was when its job started: a result is laid only on the same page
// object, with the same box and turn, at the same place in the page list.
struct PageMark {
    std::uint64_t index = 0;
    std::uint32_t object = 0;
    std::uint16_t generation = 0;
    float box[4] = {0, 0, 0, 0};
    std::uint16_t rotation = 0;
};

struct RunningPages {
    // For an automatic job: the page and the document's change count at the start.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> automatic;
    SharedPages progress;
    DocId doc;
    std::vector<PageMark> marks;
};

// Loads the shared recognizer; the recognizer's error text when it cannot.
using LoadEngine =
    std::function<quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string>()>;
// Starts `run` on a detached thread named `name`; throws std::system_error when it cannot.
using Spawn = std::function<void(std::string_view name, std::function<void()> run)>;

struct OcrState {
    OcrDraft draft;
    std::optional<RunningPages> ocr;
    SharedBatch ocr_batch;
    // The progress texts last written to the toast: one is written again only when it changed
    // or the toast has gone, so that another message (a refusal) stays readable meanwhile.
    std::string page_progress, file_progress;
    // Whether the shared progress line the application marks as recognition's is the file
    // job's (else the page job's).
    bool files_on_line = false;
    // The steps a test may replace: the model lookup, the recognizer and the threads.
    std::function<std::optional<quorvant_ocr::Models>()> find_models = &quorvant_ocr::Models::find;
    LoadEngine load_engine = &quorvant_engine::ocr::engine;
    Spawn spawn = named_thread();

    static Spawn named_thread();
};

// The recognition state `slot` holds, made there on first use.
OcrState& state(std::shared_ptr<OcrState>& slot);

// The Recognize Text screen on the draft in `state`, for the current tab's document:
// "Recognize text" records the recognize and close requests, "Cancel" the close request. Asks
// for no footer.
void body(quorvant_toolkit::Ui& ui, services::Tabs& tabs, OcrState& state,
          dialogs::Pending& pending);

// "Recognize text failed: {e}".
std::string failed(std::string_view error);

// The toast of a finished page job: "{words} on {pages}", then how many pages had text.
std::string result_toast(const std::vector<OcrPage>& pages, std::uint64_t words);

// The settings of a job started from the draft.
OcrSettings draft_settings(const OcrDraft& draft);
// The settings of an automatic job.
OcrSettings automatic_settings(const OcrDraft& draft);

// Why a job's record could not be read: a task failed while it held the lock.
inline constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";

// The page worker's work. `copy` is the working document as it was when the job was made; the
// image resolutions are listed from it here, since that walks every selected page's content.
PagesResult recognize_pages(quorvant_engine::ocr::OcrJob& job,
                            const quorvant_engine::document::Document& copy,
                            const quorvant_engine::Services& services, const LoadEngine& load,
                            const std::function<bool(std::size_t, std::size_t)>& report,
                            const quorvant_engine::ocr::PageStart& may_start);

// The selected pages of `doc` as they are now: their objects, boxes and turns.
std::vector<PageMark> marks_of(const quorvant_engine::document::Document& doc,
                               const std::vector<std::uint64_t>& selected);

// Whether every page a result names is still the page it was recognized on.
bool same_pages(const quorvant_engine::document::Document& doc,
                const std::vector<PageMark>& before, const std::vector<OcrPage>& results);

// `english`, translated, with {d} the 1-based item under way (at most `total`) and {t} the total.
std::string progress_text(std::string_view english, std::size_t done, std::size_t total);

// A fresh session for work off the frame, made like the window's and holding no document.
using FreshSession = std::function<quorvant_engine::session::Session()>;

// The file worker's whole work: each file opened in a session of its own from `fresh_session`,
// recognized and written into `folder` under its own name; the summary. `progress` gets the
// index of the file being worked on and its pages; its `stop` ends the work after the pages under
// way, leaving an unfinished file unwritten.
std::string recognize_files(const Files& files, const OcrSettings& settings,
                            const SharedBatch& progress, const std::string& folder,
                            const FreshSession& fresh_session, const LoadEngine& load_engine);

}  // namespace quorvant_ui::workflows::ocr_ui
