// New files from the active document's pages: Split writes every part into a chosen folder;
// Extract Pages opens the chosen pages as a new tab or writes one file per page, and deletes
// them from the document afterwards only when that is safe. Writing and reading back the new
// files takes seconds on a long document, so the engine's part runs as a document job on a
// copy; the naming, opening and writing happen when the frame takes the answer in.

#include "quorvant_engine/split.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/file_names.hpp"
#include "texts.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_ui::app {
namespace {

namespace wf = workflows::files;
using quorvant_engine::splitting::Part;

// split_active and extract_selection gather everything they need from the application first:
// pages, names, bookmarks and the revision. The job then works on its own session and returns a
// closure, which gets the application as its argument and does the visible part: notices, the new
// tab, the folder question, the writing. Failures in the job come back as closures too, so they
// are reported in the same place. Deleting the extracted pages is the last step of an extract, and
// it compares the revision noted at the start with the current one.
constexpr std::string_view kCouldntSplit = "Couldn't split: {e}";
constexpr std::string_view kCouldntExtract = "Couldn't extract pages: {e}";
constexpr std::string_view kCouldntWritePart = "Couldn't write {name}: {e}";
constexpr std::string_view kNotPlain = "the name is not a plain file name";
constexpr std::string_view kSplitTitle = "Choose a folder for the split files";
constexpr std::string_view kExtractTitle = "Choose a folder for the extracted pages";
constexpr std::string_view kNotDeleted =
    "The pages were extracted but not deleted, because the document changed while you were "
    "choosing a folder.";

// The active tab's document id, when a document tab is active.
std::optional<DocId> active_doc(const QuorvantApp& app) {
    // An index past the end of docs counts as no document, so callers may use docs[*active] once
    // they have an id.
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    return app.docs[*app.active].doc;
}

// Finds the tab again by document, since tabs may have been opened, closed or moved while the job
// ran. Nothing is returned when the document has no tab any more.
std::optional<std::size_t> tab_with(const QuorvantApp& app, DocId id) {
    const auto it = std::find_if(app.docs.begin(), app.docs.end(),
                                 [&](const canvas::DocView& v) { return v.doc == id; });
    if (it == app.docs.end()) return std::nullopt;
    return static_cast<std::size_t>(it - app.docs.begin());
}

// The parts' names in order, unique within the split by their Unicode lower case.
std::vector<wf::OutputFile> name_parts(
    const std::string& stem, std::vector<Part> parts,
    const std::vector<std::pair<std::uint64_t, std::string>>& marks) {
    wf::UniqueNames unique;
    std::vector<wf::OutputFile> files;
    files.reserve(parts.size());
    for (auto& part : parts) {
        std::optional<std::string> title;
        for (const auto& [page, text] : marks) {
            // Marks count pages from 0 and parts from 1: a mark on page 4 names the part whose
            // first page is 5. When several marks share a page the first one wins.
            if (page + 1 == part.first) {
                title = wf::title_for_name(text);
                break;
            }
        }
        // A null title means that no bookmark starts this part, which holds for every part outside
        // the bookmark mode, where marks is empty.
        std::string name = wf::split_part_name(stem, title ? &*title : nullptr, part.first,
                                               part.last);
        files.push_back({unique.take(std::move(name)), std::move(part.bytes)});
    }
    return files;
}

// Deletes the pages through the ordinary edit, one undo step.
void delete_pages(QuorvantApp& app, const std::vector<std::uint64_t>& sorted) {
    (void)app.apply_edit(quorvant_engine::edit::DeletePages{
        quorvant_engine::edit::Pages(sorted.begin(), sorted.end())});
}

// The frame's half of a one-document extract: the new tab, and the delete only once it opened
// and only when the document is still as it was when the extract started.
void finish_one_document(QuorvantApp& app, DocId id, std::optional<std::uint64_t> revision, std::string name,
                         std::size_t count, bool delete_after, std::vector<std::uint64_t> sorted,
                         quorvant_engine::open::OpenResult prepared) {
    // Opening comes before deleting: if the new tab fails, the function returns here and the
    // source keeps its pages.
    if (auto opened = app.open_created_bytes(std::move(name), std::move(prepared)); !opened) {
        // The pages would otherwise exist nowhere.
        app.notify_fmt(texts::kCouldntOpenResult, {{"e", opened.error()}});
        return;
    }
    if (count == 1) {
        app.notify_tr("Extracted 1 page");
    } else {
        app.notify_fmt("Extracted {n} pages", {{"n", std::to_string(count)}});
    }
    if (!delete_after) return;
    const auto tab = tab_with(app, id);
    // An absent revision is refused on its own, because two empty optionals compare equal and
    // would otherwise pass as unchanged.
    if (!tab || !revision || app.revision_of(id) != revision) {
        app.notify_tr(kNotDeleted);
        return;
    }
    // delete_pages names no document, so the source tab is made active first; opening the result
    // may have made another tab active.
    app.active = *tab;
    delete_pages(app, sorted);
}

}  // namespace

// Splits the active document by the plan's mode and asks for a folder only after all parts have
// been made. Nothing starts when the form typing can't be committed or no document is active.
void QuorvantApp::split_active(const dialogs::SplitPlan& plan) {
    // 1.
    if (!commit_form_typing()) return;
    const auto id = active_doc(*this);
    if (!id) return;
    // 2.
    auto found = session.find(*id);
    const std::string stem = found ? wf::document_stem((*found)->name) : std::string("document");
    if (!found) {
        notify_fmt(kCouldntSplit, {{"e", found.error().message()}});
        return;
    }
    // 3. The bookmark cuts are read here, from the document the user sees.
    std::vector<std::pair<std::uint64_t, std::string>> marks;
    // Mode 1 leaves rule empty and the other modes set it. The job picks split_by_size by that
    // absence, so a new mode must set one of the two.
    std::optional<quorvant_organize::SplitRule> rule;
    std::optional<std::uint64_t> max_bytes;
    switch (plan.mode) {
    case 0: rule = quorvant_organize::SplitRule{plan.pages_per_file}; break;
    case 1: max_bytes = plan.max_bytes(); break;
    case 2: {
        marks = quorvant_engine::splitting::bookmark_splits(session, *id);
        std::vector<std::uint64_t> at;
        at.reserve(marks.size());
        // Only the page numbers go into the rule; the bookmark texts stay in marks, which the job
        // needs for the part names.
        for (const auto& m : marks) at.push_back(m.first);
        rule = quorvant_organize::SplitRule{std::move(at)};
        break;
    }
    default: rule = quorvant_organize::SplitRule{plan.at}; break;
    }
    // The job captures values only and no reference to the application, because it may outlast
    // this call.
    start_document_work(
        *this, DocJobKind::Split, *id,
        [id = *id, rule, max_bytes, stem, marks = std::move(marks)](
            quorvant_engine::Session& w, DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            auto parts = rule ? quorvant_engine::splitting::split(w, id, *rule)
                              : quorvant_engine::splitting::split_by_size(w, id, *max_bytes);
            slot.fraction = 1.0f;
            if (!parts) {
                // The message is copied into the closure, since the failed result is gone by the
                // time the closure runs.
                return [e = parts.error().message()](QuorvantApp& app) {
                    app.notify_fmt(kCouldntSplit, {{"e", e}});
                };
            }
            // Held by shared_ptr because std::function copies its target: a copy of the closure
            // then shares the files' bytes instead of doubling them.
            auto files = std::make_shared<std::vector<wf::OutputFile>>(
                name_parts(stem, std::move(*parts), marks));
            // 5. The names are checked there; the stem is not cleaned.
            return [files](QuorvantApp& app) {
                // Moves the files out of the shared vector, so this closure is good for one call.
                app.write_files(std::move(*files), std::string(i18n::t(kSplitTitle)));
            };
        });
}

// Works out pages and names from the dialog's draft, then starts one of two jobs: a single
// document opened as a tab, or one file per page written to a folder.
void QuorvantApp::extract_selection() {
    // 1.
    if (!commit_form_typing()) return;
    const auto id = active_doc(*this);
    if (!id) return;
    // 2.
    const ExtractDraft draft = extract_draft;
    const auto& view = docs[*active];
    std::vector<std::uint64_t> starting(view.selected_pages.begin(), view.selected_pages.end());
    // With no pages selected, the page in view is the starting choice.
    if (starting.empty()) starting.push_back(view.page);
    auto found = session.find(*id);
    const std::uint64_t count = found ? (*found)->info.pages.size() : 0;
    auto chosen_pages = draft.pages_to_extract(count, starting);
    if (!chosen_pages) {
        notify_fmt(kCouldntExtract, {{"e", chosen_pages.error()}});
        return;
    }
    // 3.
    std::vector<std::uint64_t> pages = std::move(*chosen_pages);
    // pages keeps the chosen order, which the new files follow; the sorted copy is for the delete.
    std::vector<std::uint64_t> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    // 4.
    const std::string stem = found ? wf::document_stem((*found)->name) : std::string();
    if (!found) {
        notify_fmt(kCouldntExtract, {{"e", found.error().message()}});
        return;
    }
    // 5.
    const std::string typed = wf::file_stem_from_user(draft.file_name);
    // open_extract_dialog fills the field with the document's own stem, so an unchanged name must
    // not count as new. For the stem "report", leaving it gives "report (extract).pdf", while
    // typing "summary" gives "summary.pdf".
    const bool is_new = !typed.empty() && typed != wf::file_stem_from_user(stem);
    const std::string chosen = typed.empty() ? stem : typed;
    const bool delete_after = draft.delete_after;
    // The recorded change stamp: the delete afterwards happens only on the document as it is
    // now.
    const std::optional<std::uint64_t> revision = revision_of(*id);

    if (!draft.separate_files) {
        // 6.
        std::string name = is_new ? chosen + ".pdf" : stem + " (extract).pdf";
        start_document_work(
            *this, DocJobKind::Extract, *id,
            [id = *id, pages, sorted, name, revision, delete_after,
             context = session.open_context()](quorvant_engine::Session& w,
                                               DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
                auto bytes = quorvant_engine::splitting::extract(w, id, pages);
                if (!bytes) {
                    return [e = bytes.error().message()](QuorvantApp& app) {
                        app.notify_fmt(kCouldntExtract, {{"e", e}});
                    };
                }
                slot.fraction = 0.5f;
                // The new document is prepared for opening on the job's side, from a context taken
                // before it started, so the frame only has to take the finished result in.
                auto prepared = std::make_shared<quorvant_engine::open::OpenResult>(
                    context.prepare_open(name, std::nullopt, *bytes, std::nullopt));
                slot.fraction = 1.0f;
                return [=](QuorvantApp& app) {
                    // The prepared result is moved out, so this closure too may run only once.
                    finish_one_document(app, id, revision, name, pages.size(), delete_after,
                                        sorted, std::move(*prepared));
                };
            });
        return;
    }

    // 7. One file per page; the first failing page ends everything before any dialog.
    start_document_work(
        *this, DocJobKind::Extract, *id,
        [id = *id, pages, sorted, chosen, is_new, revision, delete_after](
            quorvant_engine::Session& w, DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            auto files = std::make_shared<std::vector<wf::OutputFile>>();
            for (std::size_t i = 0; i < pages.size(); ++i) {
                auto bytes = quorvant_engine::splitting::extract(w, id, {pages[i]});
                if (!bytes) {
                    // Returning here drops the pages already extracted; none has been written yet.
                    return [e = bytes.error().message()](QuorvantApp& app) {
                        app.notify_fmt(kCouldntExtract, {{"e", e}});
                    };
                }
                // A new name stands alone only for a single page. Otherwise the page number,
                // counted from 1, keeps the files apart: index 2 of "summary" gives "summary (page
                // 3).pdf".
                std::string name = is_new && pages.size() == 1
                                       ? chosen + ".pdf"
                                       : chosen + " (page " + std::to_string(pages[i] + 1) + ").pdf";
                files->push_back({std::move(name), std::move(*bytes)});
                // The bar moves by one page at a time: with four pages it shows 0.25 after the
                // first and 1 after the last.
                slot.fraction = static_cast<float>(i + 1) / static_cast<float>(pages.size());
            }
            return [=](QuorvantApp& app) {
                // All names are checked before the folder question, so a bad one stops the whole
                // extract and not just its own file.
                for (const auto& file : *files) {
                    if (!wf::is_plain_file_name(file.name)) {
                        app.notify_fmt(kCouldntWritePart, {{"name", file.name}, {"e", i18n::t(kNotPlain)}});
                        return;
                    }
                }
                platform::pickers::Ask request;
                request.kind = platform::pickers::AskKind::PickFolder;
                request.title = std::string(i18n::t(kExtractTitle));
                app.ask_one(
                    std::move(request), std::nullopt,
                    [=](QuorvantApp& a, const std::string& folder) {
                        // Stays empty when nothing is to be deleted, and write_files_then is
                        // handed the empty function.
                        std::function<void(QuorvantApp&)> then;
                        if (delete_after) {
                            then = [=](QuorvantApp& b) {
                                const auto active_id = active_doc(b);
                                // Tested when the continuation runs, so edits made during the
                                // folder question count. Unlike finish_one_document, it doesn't
                                // switch tabs: the delete acts on the active document, so the
                                // source must still be that one.
                                if (active_id != id || !revision || b.revision_of(id) != revision) {
                                    b.notify_tr(kNotDeleted);
                                    return;
                                }
                                delete_pages(b, sorted);
                            };
                        }
                        a.write_files_then(folder, *files, std::move(then));
                    });
            };
        });
}

// Resets only the name and the page text; the draft's other choices, such as separate files and
// deleting afterwards, stay as last set. Without an active document the name is left empty.
void QuorvantApp::open_extract_dialog() {
    const auto id = active_doc(*this);
    std::string stem;
    if (id) {
        if (auto found = session.find(*id)) stem = wf::document_stem((*found)->name);
    }
    extract_draft.file_name = std::move(stem);
    extract_draft.pages.clear();
    dialog = Dialog(DialogKind::Extract);
}

}  // namespace quorvant_ui::app
