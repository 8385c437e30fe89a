// The image pickers. The chosen file is read on a file job through the regular-file reader
// with a size limit: a named pipe or a device chosen in the dialog, or a huge file, never holds
// the frame or fills memory. The answer is refused when the document changed meanwhile, as the
// file-dialog queue refuses its answers.

#include "quorvant_ui/app/image_pickers.hpp"

#include <functional>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_ui/app/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/edit_text_ui/image.hpp"
#include "texts.hpp"

namespace quorvant_ui::app {

namespace {

namespace ed = quorvant_engine::edit;
namespace pk = platform::pickers;
namespace im = tools::edit_text_ui::image;

constexpr std::string_view kChooseImage = "Choose an image";
constexpr std::string_view kReplaceImage = "Replace image";
constexpr std::string_view kSelectIcon = "Select Icon";
constexpr std::string_view kReadingImage = "Reading the image";

using Then = std::function<void(QuorvantApp&, const std::string& name, ImageBytes bytes)>;

std::optional<DocId> current_doc(const QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    return app.docs[*app.active].doc;
}

// Reads the picture on a file job; `then` runs on the main thread with its name and bytes
// unless the document changed meanwhile. A failed read says so and changes nothing.
void read_then(QuorvantApp& app, pk::DocGuard guard, const std::string& path, Then then) {
    app.start_file_job(
        std::string(i18n::t(kReadingImage)),
        [path, guard, then = std::move(then)](quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
            if (job.cancelled()) return {};
            auto read = files::read_regular_file(path, kPictureLimit);
            if (!read) {
                return [path, e = read.error()](QuorvantApp& a) {
                    a.notify_fmt(texts::kCouldntRead, {{"name", path}, {"e", e}});
                };
            }
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
            return [guard, then, name = files::display_name(path), bytes](QuorvantApp& a) {
                if (!a.guard_passes(guard)) {
                    a.notify_tr(texts::kDocumentChanged);
                    return;
                }
                then(a, name, bytes);
            };
        });
}

// The steps the pickers share: the preset path, else one dialog (queued behind an open one),
// the first chosen path, then the read.
void ask_picture(QuorvantApp& app, std::string_view title, Then then) {
    const pk::DocGuard guard = app.guard_for(current_doc(app));
    if (app.pickers.preset) {
        const std::string preset = app.pickers.preset->empty() ? std::string() : app.pickers.preset->front();
        if (!im::preset_picture(preset)) return;
        read_then(app, guard, preset, std::move(then));
        return;
    }
    pk::Ask ask;
    ask.kind = pk::AskKind::PickFile;
    ask.title = i18n::words(title);
    std::vector<std::string> exts;
    for (std::string_view e : im::kImageExtensions) exts.emplace_back(e);
    ask.filters = {{std::string(i18n::t(texts::kImagesFilter)), std::move(exts)}};
    app.ask_one(std::move(ask), guard,
                [guard, then = std::move(then)](QuorvantApp& a, const std::string& path) {
                    read_then(a, guard, path, then);
                });
}

}  // namespace

void add_image_dialog(QuorvantApp& app) {
    ask_picture(app, kChooseImage, [](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
        add_image(a, name, std::move(bytes));
    });
}

void replace_image_dialog(QuorvantApp& app, std::uint64_t page, std::uint64_t item) {
    ask_picture(app, kReplaceImage, [page, item](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
        a.apply_edit(ed::ReplaceAddedImage{name, std::move(bytes), page, item});
    });
}

namespace {

void replace_page_image(QuorvantApp& a, std::uint64_t page, std::uint64_t image, const std::string& name,
                        ImageBytes bytes) {
    ed::ImageEdit change;
    change.kind = 5;
    change.image = std::move(bytes);
    change.extra.assign(name.begin(), name.end());
    a.apply_edit(ed::EditImage{std::move(change), page, image});
}

}  // namespace

void replace_page_image_dialog(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    ask_picture(app, kReplaceImage, [page, image](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
        replace_page_image(a, page, image, name, std::move(bytes));
    });
}

void replace_page_image_from(QuorvantApp& app, std::uint64_t page, std::uint64_t image, const std::string& path) {
    read_then(app, app.guard_for(current_doc(app)), path,
              [page, image](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
                  replace_page_image(a, page, image, name, std::move(bytes));
              });
}

void choose_field_image(QuorvantApp& app, const std::string& field) {
    ask_picture(app, kSelectIcon, [field](QuorvantApp& a, const std::string&, ImageBytes bytes) {
        a.apply_edit(ed::SetButtonImage{field, std::move(bytes)});
    });
}

void add_image(QuorvantApp& app, const std::string& name, ImageBytes bytes) {
    if (!app.active || *app.active >= app.docs.size()) return;
    canvas::DocView& view = app.docs[*app.active];
    const auto* doc = app.tab_document(*app.active);
    if (!doc) return;
    const std::uint64_t page = view.page;
    std::uint64_t n = 0;
    if (const auto scan = doc->markers(app.session.services()))
        for (const auto& item : scan->items) n += item.page == page ? 1 : 0;
    ed::AddImage add;
    add.name = name;
    add.image = std::move(bytes);
    add.page = page;
    if (!app.apply_edit(std::move(add))) return;
    // The view may have been replaced while the edit ran: look the tab up again.
    if (!app.active || *app.active >= app.docs.size()) return;
    app.docs[*app.active].content.pending_selection = std::pair(page, n);
    app.switch_mode(state::Mode::Edit, true);
}

std::optional<ImageBox> page_image_box(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    if (!app.active) return std::nullopt;
    const auto* doc = app.tab_document(*app.active);
    if (!doc) return std::nullopt;
    const auto images = quorvant_engine::document::page_images(*doc, app.session.services(), page);
    if (image >= images.size()) return std::nullopt;
    const auto& im = images[image];
    const auto& b = im.visible ? *im.visible : im.bounds;
    return ImageBox{b.x0, b.y0, b.x1, b.y1};
}

}  // namespace quorvant_ui::app
