// The ordinary save of a tab: back to its own file, or through a Save dialog when it has none
// (or only a mail program's temporary copy) or when "Save as" asks for a new one. What follows
// the save runs only once the save succeeded.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "save_texts.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {

void QuorvantApp::save_then(std::size_t tab, bool save_as, SaveThen then) {
    // 1.
    if (tab >= docs.size()) return;
    const DocId id = docs[tab].doc;
    if (!commit_typing_in(id)) return;
    const auto* doc = tab_document(tab);
    if (!doc) return;
    // 2.
    if (!save_as && doc->path && !editing::save::is_mail_temp_copy(*doc->path)) {
        (void)save_doc_to_then(id, *doc->path, false, std::move(then));
        return;
    }
    // 3.
    platform::pickers::Ask request;
    request.kind = platform::pickers::AskKind::SaveFile;
    request.file_name = editing::save::suggested_pdf_name(doc->name);
    request.folder = editing::save::document_folder(doc->path);
    if (!request.folder) request.folder = docs[tab].made_from_folder;
    request.filters = {{i18n::words(texts::kPdfFilter), {"pdf"}}};
    // 4. The chosen path is used as the dialog gave it: a file name that is not UTF-8 stays
    // the name the user chose.
    ask_one(std::move(request), std::nullopt,
            [id, save_as, then = std::move(then)](QuorvantApp& app, const std::string& path) {
                (void)app.save_doc_to_then(id, path, save_as, then);
            });
    if (ctx) ctx->request_repaint();
}

}  // namespace quorvant_ui::app
