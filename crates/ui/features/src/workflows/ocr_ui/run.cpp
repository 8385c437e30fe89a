// Text recognition jobs in the window: a page job of an open document and a file job over
// picked files, each on a detached worker that reports through a small shared record, polled
// once a frame into the progress line with Stop (or the toast while another activity holds the
// line); results are laid into the document on the frame. The frame
// never waits for a worker and never walks a long document's pages itself.

#include "quorvant_ui/workflows/ocr_ui.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/workflows/file_names.hpp"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

namespace quorvant_ui::workflows::ocr_ui {

namespace {

namespace eo = quorvant_engine::ocr;
using quorvant_engine::document::Document;

constexpr std::string_view kNotPlain = "the name is not a plain file name";
constexpr std::string_view kUnreadable = "the document could not be read";

}  // namespace

Spawn OcrState::named_thread() {
    return [](std::string_view name, std::function<void()> run) {
        std::thread([name = std::string(name), run = std::move(run)] {
            // The kernel keeps 15 bytes of a name and refuses a longer one outright.
            quorvant_core::log::set_thread_name(name);
            const std::string kernel = quorvant_render::raster::pool::kernel_thread_name(name);
            ::pthread_setname_np(::pthread_self(), kernel.c_str());
            run();
        }).detach();
    };
}

OcrState& state(std::shared_ptr<OcrState>& slot) {
    if (!slot) slot = std::make_shared<OcrState>();
    return *slot;
}

std::string failed(std::string_view error) {
    return i18n::fmt(i18n::t("{label} failed: {e}"), {{"label", i18n::t("Recognize text")}, {"e", error}});
}

std::string result_toast(const std::vector<OcrPage>& pages, std::uint64_t words) {
    std::uint64_t plain = 0, noted = 0;
    for (const auto& p : pages) (p.note ? noted : plain) += 1;
    std::string text = i18n::fmt(i18n::t("{words} on {pages}"),
                                 {{"words", i18n::trn(words, "Recognized {n} word", "Recognized {n} words")},
                                  {"pages", i18n::trn(plain, "{n} page", "{n} pages")}});
    if (noted > 0) text += i18n::trn(noted, "; {n} page already had text", "; {n} pages already had text");
    return text;
}

OcrSettings draft_settings(const OcrDraft& draft) {
    OcrSettings s;
    s.language = draft.language;
    s.dpi = static_cast<float>(draft.dpi);
    s.skip_pages_with_text = !draft.with_text;
    s.hide_comments = false;
    return s;
}

OcrSettings automatic_settings(const OcrDraft& draft) {
    OcrSettings s;
    s.language = draft.language;
    s.dpi = static_cast<float>(draft.dpi);
    s.skip_pages_with_text = true;
    s.hide_comments = true;
    return s;
}

namespace {

// The recognizer, or why there is none.
quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> recognizer(const LoadEngine& load) {
    auto engine = load();
    if (!engine) return std::unexpected(std::move(engine.error()));
    if (!*engine) return std::unexpected(quorvant_ocr::OcrError::models_missing().message());
    return engine;
}

}  // namespace

// The page worker's work. `copy` is the working document as it was when the job was made; the
// image resolutions are listed from it here, since that walks every selected page's content.
PagesResult recognize_pages(eo::OcrJob& job, const Document& copy, const quorvant_engine::Services& services,
                            const LoadEngine& load, const std::function<bool(std::size_t, std::size_t)>& report,
                            const eo::PageStart& may_start) {
    auto engine = recognizer(load);
    if (!engine) return std::unexpected(std::move(engine.error()));
    job.image_ppu = eo::image_resolutions(copy, services, job.selected);
    const std::size_t n = job.selected.size();
    // Several pages at once; once `report` or `may_start` says no, the pages under way finish and
    // no other starts.
    std::vector<OcrPage> out =
        n == 0 ? std::vector<OcrPage>{} : eo::recognize_selected(**engine, job, report, may_start);
    (void)report(n, n);
    return out;
}

// The selected pages as they are now: their objects, boxes and turns.
std::vector<PageMark> marks_of(const Document& doc, const std::vector<std::uint64_t>& selected) {
    std::vector<PageMark> out;
    if (!doc.editor) return out;
    const auto refs = quorvant_annot::lookup::page_refs(doc.editor->doc);
    out.reserve(selected.size());
    for (const auto p : selected) {
        PageMark m;
        m.index = p;
        if (refs && p < refs->size()) {
            m.object = (*refs)[p].num;
            m.generation = (*refs)[p].generation;
        }
        if (p < doc.info.pages.size()) {
            const auto& info = doc.info.pages[p];
            m.box[0] = info.visible_box.x0;
            m.box[1] = info.visible_box.y0;
            m.box[2] = info.visible_box.x1;
            m.box[3] = info.visible_box.y1;
            m.rotation = info.rotation;
        }
        out.push_back(m);
    }
    return out;
}

// Whether every page a result names is still the page it was recognized on.
bool same_pages(const Document& doc, const std::vector<PageMark>& before, const std::vector<OcrPage>& results) {
    const std::vector<std::uint64_t> indices = [&] {
        std::vector<std::uint64_t> v;
        for (const auto& r : results)
            if (!r.words.empty()) v.push_back(r.page);
        return v;
    }();
    if (indices.empty()) return true;
    const std::vector<PageMark> now = marks_of(doc, indices);
    for (const auto& m : now) {
        const auto was = std::find_if(before.begin(), before.end(), [&](const PageMark& b) { return b.index == m.index; });
        if (was == before.end() || m.index >= doc.info.pages.size()) return false;
        if (was->object != m.object || was->generation != m.generation || was->rotation != m.rotation ||
            !std::equal(std::begin(m.box), std::end(m.box), std::begin(was->box)))
            return false;
    }
    return true;
}

std::string progress_text(std::string_view english, std::size_t done, std::size_t total) {
    const std::size_t t = std::max<std::size_t>(total, 1);
    const std::size_t d = std::min(done + 1, t);
    return i18n::fmt(i18n::t(english), {{"d", std::to_string(d)}, {"t", std::to_string(t)}});
}

std::string recognize_files(const Files& files, const OcrSettings& settings, const SharedBatch& progress,
                            const std::string& folder, const FreshSession& fresh_session,
                            const LoadEngine& load_engine) {
    std::vector<std::string> failures;
    std::uint64_t written = 0, words = 0;
    bool stopped = false;
    std::string unfinished;  // the file Stop ended before its last page
    auto engine = recognizer(load_engine);
    if (!engine) failures.push_back(engine.error());
    for (std::size_t i = 0; engine && i < files.size(); ++i) {
        const auto& [name, bytes] = files[i];
        stopped = progress->with_lock([&](BatchProgress& p) {
            if (p.poisoned || p.stop) return true;
            p.done = i;
            p.pages_done = p.pages_total = 0;
            return false;
        });
        if (stopped) break;
        // A fresh session for each file, so that memory stays with the largest one.
        std::string error;
        std::uint64_t found = 0;
        quorvant_engine::doc_state::Bytes out = bytes;
        [&] {
            if (!files::is_plain_file_name(name)) {
                error = i18n::t(kNotPlain);
                return;
            }
            quorvant_engine::Session session = fresh_session();
            auto opened = session.open(name, std::nullopt, bytes, std::nullopt);
            if (!opened) {
                error = opened.error().message();
                return;
            }
            const auto* doc = *session.find(*opened);
            if (doc->load_error) {
                error = *doc->load_error;
                return;
            }
            auto job = eo::ocr_job(session, *opened, {}, settings);
            if (!job) {
                error = i18n::t(kUnreadable);
                return;
            }
            auto report = [&](std::size_t done, std::size_t all) {
                return progress->with_lock([&](BatchProgress& p) {
                    if (p.poisoned || p.stop) return false;
                    p.pages_done = done;
                    p.pages_total = all;
                    return true;
                });
            };
            // Read by each worker before it takes a page, so that Stop holds between pages.
            auto may_start = [&] {
                return progress->with_lock([](BatchProgress& p) { return !p.poisoned && !p.stop; });
            };
            const std::vector<OcrPage> results = eo::recognize_selected(**engine, *job, report, may_start);
            if (results.size() < job->selected.size()) {
                stopped = true;
                unfinished = name;
                return;
            }
            auto applied = eo::apply_ocr(session, *opened, results);
            if (!applied) {
                error = applied.error().message();
                return;
            }
            found = *applied;
            if (found > 0) {
                auto saved = session.save_bytes(*opened);
                if (!saved) {
                    error = saved.error().message();
                    return;
                }
                if (auto checked = session.check_save(*opened, *saved); !checked) {
                    error = checked.error().message();
                    return;
                }
                out = std::move(*saved);
            }
        }();
        if (!unfinished.empty()) break;
        if (error.empty()) {
            const std::filesystem::path target = std::filesystem::path(folder) / name;
            const std::span<const std::uint8_t> data =
                out ? std::span<const std::uint8_t>(*out) : std::span<const std::uint8_t>();
            if (auto put = editing::save::write_atomically(target.string(), data); !put) error = put.error().message();
        }
        if (!error.empty()) {
            failures.push_back(name + ": " + error);
            continue;
        }
        ++written;
        words += found;
    }
    std::string summary = i18n::fmt(
        i18n::trn(written, "Recognized {w} words in {n} file", "Recognized {w} words in {n} files"),
        {{"w", std::to_string(words)}});
    if (!unfinished.empty())
        summary += i18n::fmt(i18n::t("; {name} wasn't finished and wasn't written"), {{"name", unfinished}});
    if (!failures.empty()) {
        std::string list;
        for (const auto& f : failures) list += (list.empty() ? "" : "; ") + f;
        summary += i18n::fmt(i18n::t("; failed: {list}"), {{"list", list}});
    }
    if (stopped) summary = i18n::fmt(i18n::t("Text recognition stopped. {result}"), {{"result", summary}});
    return summary;
}

}  // namespace quorvant_ui::workflows::ocr_ui
