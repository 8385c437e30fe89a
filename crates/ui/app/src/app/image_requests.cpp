// The application's side of the actions on page images: the engine's pictures, the file dialog
// queue, the copies and the edits. Saving through the export dialog, redaction marks and the link
// and recognition dialogs go where the menus' commands go, so each says it isn't available yet
// until its part of the window exists.

#include <string>

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/image_actions.hpp"
#include "quorvant_ui/workflows/ocr_ui.hpp"
#include "handlers/handlers.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {

namespace {

namespace ia = canvas::image_actions;

// The picture is read off the frame, through the regular-file reader with its size limit.
void replace_with(QuorvantApp& app, std::uint64_t page, std::uint64_t image,
                  const std::string& path) {
    replace_page_image_from(app, page, image, path);
}

class AppImageHost final : public ia::Host {
public:
    AppImageHost(QuorvantApp& app, std::size_t tab) : app_(app), tab_(tab) {}

    std::optional<std::string> preset_path() override { return std::nullopt; }
    void ask_replace(ia::OpenRequest request, std::uint64_t page, std::uint64_t image) override {
        platform::pickers::Ask ask;
        ask.title = i18n::words(request.title);
        for (auto& [label, exts] : request.filters) {
            ask.filters.emplace_back(i18n::words(label), exts);
        }
        // The menu's document and change counter: an answer after the document changed is
        // refused.
        platform::pickers::DocGuard guard;
        if (request.context) {
            guard = {platform::pickers::DocGuard::Kind::Held, request.context->second,
                     DocId{request.context->first}};
        }
        app_.ask_one(std::move(ask), guard,
                     [page, image](QuorvantApp& app, const std::string& path) {
                         replace_with(app, page, image, path);
                     });
    }
    void replace_image(std::uint64_t page, std::uint64_t image, const std::string& path) override {
        replace_with(app_, page, image, path);
    }
    bool may_copy() override { return tab_ < app_.docs.size() && app_.may_copy(app_.docs[tab_].doc); }
    std::optional<ia::ImageFileResult> image_file(std::uint64_t page, std::uint64_t image) override {
        const auto* doc = app_.tab_document(tab_);
        if (!doc) return std::nullopt;
        auto file = quorvant_engine::document::page_image_file(*doc, app_.session.services(), page, image);
        ia::ImageFileResult r;
        if (!file) r.error = file.error();
        else r.ext = file->kind, r.bytes = std::move(file->bytes);
        return r;
    }
    // The checks and the image object here; the file (a large image decoded to PNG takes
    // seconds) on the file jobs' worker, from a copy of the working document, which may be read
    // there while the frame goes on; the frame then offers it as before.
    void save_image(std::uint64_t page, std::uint64_t image) override {
        const auto* doc = app_.tab_document(tab_);
        if (!doc) return;
        auto ref = quorvant_engine::document::page_image_save_ref(*doc, app_.session.services(), page, image);
        std::shared_ptr<quorvant_export::Service> exporting = app_.session.services().exporting;
        if (ref && (!doc->editor || !exporting)) ref = std::unexpected(std::string("the document can't be read"));
        if (!ref) {
            notice(ia::kCouldntSave, {{"e", ref.error()}});
            return;
        }
        app_.start_file_job(
            std::string(i18n::t(ia::kSaveTitle)),
            [working = doc->editor->doc, exporting = std::move(exporting), object = *ref, page,
             image](quorvant_engine::Session&, FileJobControl&) -> FileJobFinish {
                auto file = quorvant_engine::document::image_object_file(working, *exporting, object);
                return [file = std::move(file), page, image](QuorvantApp& app) mutable {
                    if (!file) {
                        app.show_toast(i18n::fmt(i18n::t(ia::kCouldntSave), {{"e", file.error()}}));
                        return;
                    }
                    std::vector<workflows::files::OutputFile> files;
                    files.push_back({ia::save_name(page, image, file->kind),
                                     std::make_shared<const std::vector<std::uint8_t>>(std::move(file->bytes))});
                    app.write_files(std::move(files), std::string(i18n::t(ia::kSaveTitle)));
                };
            });
    }
    void write_file(std::string name, std::vector<std::uint8_t> bytes,
                    std::string_view title) override {
        std::vector<workflows::files::OutputFile> files;
        files.push_back({std::move(name),
                         std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))});
        app_.write_files(std::move(files), std::string(i18n::t(title)));
    }
    void copy_image(std::uint64_t page, std::uint64_t image) override {
        copy_page_image_file(app_, page, image);
    }
    bool copy_image_pixels(std::uint64_t page, std::uint64_t image,
                           std::shared_ptr<const quorvant_engine::edit::Edit> then) override {
        return copy_page_image(app_, page, image, std::move(then));
    }
    void clear_pick() override {
        if (tab_ < app_.docs.size()) app_.docs[tab_].picked_image.reset();
    }
    bool apply_edit(std::shared_ptr<const quorvant_engine::edit::Edit> edit) override {
        return edit && app_.apply_edit(*edit);
    }
    std::optional<ia::Box> image_box(std::uint64_t page, std::uint64_t image) override {
        const auto* doc = app_.tab_document(tab_);
        if (!doc) return std::nullopt;
        // The visible box: its bounds, else its placement box.
        const auto images = quorvant_engine::document::page_images(*doc, app_.session.services(), page);
        if (image >= images.size()) return std::nullopt;
        const auto& im = images[image];
        const auto& b = im.visible ? *im.visible : im.bounds;
        return ia::Box{b.x0, b.y0, b.x1, b.y1};
    }
    std::shared_ptr<const quorvant_engine::edit::Edit> redaction_mark(std::uint64_t page,
                                                                      const ia::Quad& quad) override {
        SelectionQuads selection{page, std::vector<double>(quad.begin(), quad.end())};
        auto edit = app_.services().commands.redaction_mark(app_, app_.comment_prefs.author, {std::move(selection)});
        if (!edit) return nullptr;
        return std::make_shared<const quorvant_engine::edit::Edit>(std::move(*edit));
    }
    void open_link_props(std::uint64_t page, const ia::Box& box) override {
        if (app_.active) app_.open_link_props(*app_.active, page, box, std::nullopt);
    }
    // The screen opens on the page asked for.
    void recognize_pages(std::uint64_t first, std::uint64_t last) override {
        auto& draft = workflows::ocr_ui::state(app_).draft;
        draft.scope = workflows::ocr_ui::Scope::Range;
        draft.from = first;
        draft.to = last;
        handlers::open_dialog_kind(app_, DialogKind::RecognizeText);
    }
    void notice(std::string_view english,
                std::vector<std::pair<std::string_view, std::string>> args) override {
        std::vector<i18n::Arg> filled;
        filled.reserve(args.size());
        for (const auto& [name, value] : args) filled.emplace_back(name, value);
        app_.show_toast(i18n::fmt(i18n::t(english), filled));
    }

private:
    QuorvantApp& app_;
    std::size_t tab_;
};

}  // namespace

void page_image_action(QuorvantApp& app, std::size_t tab, const canvas::ImageRequest& request) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> context;
    if (tab < app.docs.size()) {
        if (const auto* doc = app.tab_document(tab); doc && !doc->info.pages.empty())
            context = std::pair{app.docs[tab].doc.value, doc->changes};
    }
    AppImageHost host(app, tab);
    ia::run(host, request, context);
}

}  // namespace quorvant_ui::app
