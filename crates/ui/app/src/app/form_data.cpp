// Exporting form data and comments, importing a data file and merging data files, from the
// window. Every read, export, import and write runs off the frame: the export on a document job
// from a copy of the document taken when the user has chosen, reads, the import itself and
// merges on the file workflows' job. The frame only asks, checks and shows what came back, and
// puts the imported document in place when nothing changed it meanwhile.

#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/save.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/editing/editing.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/files.hpp"
#include "quorvant_xfdf/service.hpp"
#include "editing_texts.hpp"
#include "texts.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::app {
namespace {

namespace wf = workflows::files;
namespace pk = platform::pickers;
using quorvant_xfdf::Format;

constexpr std::string_view kExportComments = "Export comments";
constexpr std::string_view kExportFormData = "Export form data";
constexpr std::string_view kImportData = "Import data";
// The undo label of a value the user filled in.
constexpr std::string_view kFillIn = "Fill in {name}";
constexpr std::string_view kSelectToMerge = "Select data files to merge";
constexpr std::string_view kSaveSpreadsheet = "Save the spreadsheet";
constexpr std::string_view kExportedTo = "Exported to {path}";
constexpr std::string_view kCouldntWrite = "Couldn't write {name}: {e}";
constexpr std::string_view kMergedOne = "Merged 1 file into {path}";
constexpr std::string_view kMergedMany = "Merged {n} files into {path}";
constexpr std::string_view kMerging = "Merging data files";
constexpr std::string_view kWritingTable = "Writing the spreadsheet";
constexpr std::string_view kImportingInto = "Importing data into {name}\u2026";
constexpr std::string_view kChangedWhileImporting =
    "{name} changed while the data was being imported, so nothing was changed.";
constexpr std::string_view kCommentsFormats =
    "Comments can be saved only as XFDF or FDF (use .xfdf or .fdf)";
// File type names that are formats' own names and stay untranslated.
constexpr std::string_view kCommentAndFormData = "Comment and form data";
constexpr std::string_view kFormDataAndForms = "Form data and PDF forms";

// The last component of a path as UTF-8 with replacements; empty when it has none.
std::string last_component(const std::string& path) {
    return quorvant_core::utf8::lossy(std::filesystem::path(path).filename().string());
}

Bytes shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// The format a chosen name asks for; XFDF when its extension names none.
Format format_of(const std::string& path) {
    const auto extension = wf::extension_of(path);
    const auto format = extension ? Format::from_extension(*extension) : std::nullopt;
    return format.value_or(Format::Xfdf);
}

using quorvant_engine::document::Document;
using quorvant_engine::edit::Edit;

// Shows an import the engine refused as the frame's own edits show theirs.
void import_failed(QuorvantApp& app, const Edit& edit, std::string_view engine_text) {
    app.notify_fmt(texts::kEditFailed, {{"label", i18n::edit_label(edit.label())},
                                        {"e", editing::failure_text(edit, engine_text)}});
}

// Puts the document as the import left it in place of the session's, when nothing changed or
// saved it since the copy was taken (else says so and changes nothing); a job running on it
// is waited for first. When it would replace values the user filled in, the user is asked
// first (`asked` once they said yes).
void take_import_in(QuorvantApp& app, DocId id, std::uint64_t changes, Bytes saved_before,
                    std::shared_ptr<Document> imported, Edit edit, bool asked = false) {
    if (app.doc_busy(id)) {
        app.when_free(id, [id, changes, saved_before, imported, edit, asked](QuorvantApp& a) {
            take_import_in(a, id, changes, saved_before, imported, edit, asked);
        });
        return;
    }
    auto found = app.session.find(id);
    if (!found) return;
    auto& doc = **found;
    const Bytes saved_now = doc.editor ? doc.editor->saved_bytes : nullptr;
    if (doc.changes != changes || saved_now != saved_before) {
        app.notify_fmt(kChangedWhileImporting, {{"name", doc.name}});
        return;
    }
    if (!asked) {
        if (const std::size_t n = fills_replaced(doc, *imported); n > 0) {
            app.pending_replace = PendingReplace{
                id, n, [id, changes, saved_before, imported, edit](QuorvantApp& a) {
                    take_import_in(a, id, changes, saved_before, imported, edit, true);
                }};
            app.dialog = Dialog(DialogKind::ReplaceValues);
            return;
        }
    }
    imported->id = id;
    doc = std::move(*imported);
    // Any field and any comment may have changed: the views take the document's new state whole.
    for (auto& view : app.docs) {
        if (view.doc != id) continue;
        view.comments.edit_applied(edit);
        view.document_changed(doc.info);
    }
    if (!doc.notices.empty()) {
        const auto& n = doc.notices.front();
        app.notify_fmt(n.field ? texts::kFieldUndrawable : texts::kTextUndrawable,
                       {{"c", editing::utf8(n.ch)}, {"code", editing::code_point(n.ch)}});
    }
    app.services().handle_js(app, id, std::exchange(doc.js_output, {}));
    if (app.ctx) app.ctx->request_repaint();
}

// Imports the data into a copy of the document, with its history, on the file job, so that a
// large form never holds the frame; the copy becomes the document when the frame takes it in.
void import_off_frame(QuorvantApp& app, DocId id, std::string name, Bytes data) {
    if (app.doc_busy(id)) {
        app.when_free(id, [id, name = std::move(name), data = std::move(data)](QuorvantApp& a) {
            import_off_frame(a, id, name, data);
        });
        return;
    }
    auto found = app.session.find(id);
    if (!found) return;
    auto& doc = **found;
    const std::uint64_t changes = doc.changes;
    const Bytes saved_before = doc.editor ? doc.editor->saved_bytes : nullptr;
    auto copy = std::make_shared<quorvant_engine::Session>(worker_session(app.session, doc, true));
    Edit edit = quorvant_engine::edit::ImportFormData{std::move(name), std::move(data)};
    const std::string title = i18n::fmt(i18n::t(kImportingInto), {{"name", doc.name}});
    app.start_file_job(
        title,
        [copy, id, changes, saved_before, edit](quorvant_engine::Session&,
                                                FileJobControl& job) -> FileJobFinish {
            auto applied = copy->apply(id, edit);
            if (job.cancelled()) return {};
            if (!applied) {
                return [edit, e = applied.error().message()](QuorvantApp& a) {
                    import_failed(a, edit, e);
                };
            }
            auto done = copy->find(id);
            if (!done) return {};
            auto imported = std::make_shared<Document>(std::move(**done));
            job.progress(1.0f);
            return [id, changes, saved_before, imported, edit](QuorvantApp& a) {
                take_import_in(a, id, changes, saved_before, imported, edit);
            };
        });
}

// Asks where the merged table goes and writes it there on the file job.
void save_table(QuorvantApp& app, std::shared_ptr<const std::string> csv, std::size_t count) {
    pk::Ask request;
    request.kind = pk::AskKind::SaveFile;
    request.title = std::string(i18n::t(kSaveSpreadsheet));
    request.filters = {{"CSV", {"csv"}}};
    request.file_name = "report.csv";
    app.ask_one(std::move(request), std::nullopt,
                [csv = std::move(csv), count](QuorvantApp& a, const std::string& path) {
                    a.start_file_job(
                        std::string(i18n::t(kWritingTable)),
                        [csv, count, path](quorvant_engine::Session&, FileJobControl&) -> FileJobFinish {
                            const auto* data = reinterpret_cast<const std::uint8_t*>(csv->data());
                            const auto written = editing::save::write_atomically(
                                path, std::span<const std::uint8_t>(data, csv->size()));
                            const std::string shown = quorvant_core::utf8::lossy(path);
                            if (!written) {
                                return [shown, e = written.error().message()](QuorvantApp& b) {
                                    b.notify_fmt(kCouldntWrite, {{"name", shown}, {"e", e}});
                                };
                            }
                            return [shown, count](QuorvantApp& b) {
                                if (count == 1) {
                                    b.notify_fmt(kMergedOne, {{"path", shown}});
                                } else {
                                    b.notify_fmt(kMergedMany,
                                                 {{"n", std::to_string(count)}, {"path", shown}});
                                }
                            };
                        });
                });
}

// The names of the fields the history's "Fill in" steps filled.
std::vector<std::string> filled_names(const Document& doc) {
    std::vector<std::string> out;
    if (!doc.editor) return out;
    for (const auto& step : doc.editor->undo) {
        if (step.label.template_text != kFillIn || !step.label.value)
            continue;
        if (std::find(out.begin(), out.end(), *step.label.value) == out.end())
            out.push_back(*step.label.value);
    }
    return out;
}

}  // namespace

std::size_t fills_cleared(const Document& doc) {
    if (!doc.fields) return 0;
    std::size_t n = 0;
    for (const std::string& name : filled_names(doc)) {
        for (const auto& f : *doc.fields) {
            if (f.name != name) continue;
            if (f.value != f.default_value) ++n;
            break;
        }
    }
    return n;
}

std::size_t fills_replaced(const Document& doc, const Document& after) {
    if (!doc.fields || !after.fields) return 0;
    std::size_t n = 0;
    for (const std::string& name : filled_names(doc)) {
        const auto now = std::find_if(doc.fields->begin(), doc.fields->end(),
                                      [&](const auto& f) { return f.name == name; });
        const auto then = std::find_if(after.fields->begin(), after.fields->end(),
                                       [&](const auto& f) { return f.name == name; });
        if (now != doc.fields->end() && then != after.fields->end() && now->value != then->value) ++n;
    }
    return n;
}

void QuorvantApp::export_data_dialog(bool comments, bool fields) {
    if (!commit_form_typing()) return;
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    auto found = session.find(id);
    if (!found) return;
    const auto& doc = **found;
    const bool xfa = doc.info.xfa_dynamic.has_value();

    pk::Ask request;
    request.kind = pk::AskKind::SaveFile;
    request.title = std::string(i18n::t(comments ? kExportComments : kExportFormData));
    request.filters = wf::data_export_types(comments, xfa);
    request.file_name = wf::export_stem(doc.name) + (!comments && xfa ? ".xml" : ".xfdf");
    request.folder = editing::save::document_folder(doc.path);
    ask_one(std::move(request), std::nullopt,
            [id, comments, fields](QuorvantApp& app, const std::string& path) {
                if (!app.commit_typing_in(id)) return;
                const Format format = format_of(path);
                // Comments exist only in the two comment formats: any other would write the
                // field values instead, which is not what was asked for.
                if (comments && format != Format::Xfdf && format != Format::Fdf) {
                    app.notify_tr(kCommentsFormats);
                    return;
                }
                start_document_work(
                    app, DocJobKind::ExportData, id,
                    [id, format, comments, fields, path](quorvant_engine::Session& w,
                                                         DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
                        auto bytes = quorvant_engine::session::export_data(w, id, format, comments, fields);
                        if (!bytes) {
                            return [e = bytes.error()](QuorvantApp& a) { a.notify_error(e); };
                        }
                        const auto written = editing::save::write_atomically(path, *bytes);
                        slot.fraction = 1.0f;
                        const std::string shown = quorvant_core::utf8::lossy(path);
                        if (!written) {
                            return [shown, e = written.error().message()](QuorvantApp& a) {
                                a.notify_fmt(kCouldntWrite, {{"name", shown}, {"e", e}});
                            };
                        }
                        return [shown](QuorvantApp& a) { a.notify_fmt(kExportedTo, {{"path", shown}}); };
                    });
            });
}

void QuorvantApp::import_data_dialog() {
    pk::Ask request;
    request.kind = pk::AskKind::PickFile;
    request.title = std::string(i18n::t(kImportData));
    request.filters = {{std::string(kCommentAndFormData), {"xfdf", "fdf", "xml", "xdp", "csv", "txt"}}};
    std::optional<DocId> target;
    if (active && *active < docs.size()) target = docs[*active].doc;
    const pk::DocGuard guard = guard_for(target);
    ask_one(std::move(request), guard, [guard](QuorvantApp& app, const std::string& path) {
        app.start_file_job(
            std::string(i18n::t(texts::kReadingFiles)),
            [guard, path](quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
                auto bytes = files::read_regular_file(path);
                if (job.cancelled()) return {};
                if (!bytes) {
                    return [name = quorvant_core::utf8::lossy(path), e = bytes.error()](QuorvantApp& a) {
                        a.notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", e}});
                    };
                }
                job.progress(1.0f);
                return [guard, name = last_component(path),
                        data = shared(std::move(*bytes))](QuorvantApp& a) {
                    // The document may have changed while the file was read.
                    if (!a.guard_passes(guard)) {
                        a.notify_tr(texts::kDocumentChanged);
                        return;
                    }
                    if (!a.active || *a.active >= a.docs.size()) {
                        a.notify_tr(texts::kOpenDocumentFirst);
                        return;
                    }
                    import_off_frame(a, a.docs[*a.active].doc, name, data);
                };
            });
    });
}

void QuorvantApp::merge_data_dialog() {
    pk::Ask request;
    request.kind = pk::AskKind::PickFiles;
    request.title = std::string(i18n::t(kSelectToMerge));
    request.filters = {{std::string(kFormDataAndForms), {"fdf", "xfdf", "pdf"}}};
    ask(std::move(request), std::nullopt, [](QuorvantApp& app, const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        app.start_file_job(
            std::string(i18n::t(kMerging)),
            [paths](quorvant_engine::Session& s, FileJobControl& job) -> FileJobFinish {
                // One file at a time: its values are kept, its bytes dropped. A read error
                // anywhere wins over a file that is no form data, as every file is read first.
                auto& data = *s.services().xfdf;
                std::vector<quorvant_xfdf::Values> tables;
                std::optional<std::string> data_error;
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    if (job.cancelled()) return {};
                    const std::string name = last_component(paths[i]);
                    auto bytes = files::read_regular_file(paths[i]);
                    if (!bytes) {
                        return [name, e = bytes.error()](QuorvantApp& a) {
                            a.notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", e}});
                        };
                    }
                    if (!data_error) {
                        auto values = data.data_values(shared(std::move(*bytes)));
                        if (values) {
                            tables.push_back(std::move(*values));
                        } else {
                            data_error = name + ": " + values.error().message();
                            tables.clear();
                        }
                    }
                    job.progress(static_cast<float>(i + 1) / static_cast<float>(paths.size()));
                }
                if (job.cancelled()) return {};
                if (data_error) return [e = *data_error](QuorvantApp& a) { a.notify_error(e); };
                auto csv = std::make_shared<const std::string>(data.merge_csv(tables));
                return [csv, count = paths.size()](QuorvantApp& a) { save_table(a, csv, count); };
            });
    });
}

void QuorvantApp::merge_data_files(std::vector<std::pair<std::string, Bytes>> files) {
    if (files.empty()) return;
    auto held = std::make_shared<std::vector<std::pair<std::string, Bytes>>>(std::move(files));
    start_file_job(std::string(i18n::t(kMerging)),
                   [held](quorvant_engine::Session& s, FileJobControl& job) -> FileJobFinish {
                       auto merged = quorvant_engine::doc_state::merge_data_files(*s.services().xfdf, *held);
                       if (job.cancelled()) return {};
                       if (!merged) return [e = merged.error()](QuorvantApp& a) { a.notify_error(e); };
                       auto csv = std::make_shared<const std::string>(std::move(*merged));
                       return [csv, count = held->size()](QuorvantApp& a) { save_table(a, csv, count); };
                   });
}

}  // namespace quorvant_ui::app
