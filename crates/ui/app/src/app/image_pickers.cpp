// The image pickers. The chosen file is read on a file job through the regular-file reader
// with a size limit: a named pipe or a device chosen in the dialog, or a huge file, never holds
// the frame or fills memory. The answer is refused when the document changed meanwhile, as the
// file-dialog queue refuses its answers.

#include "quorvant_ui/app/image_pickers.hpp"

#include <cmath>
#include <functional>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/pictures.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/edit_text_ui/image.hpp"
#include "texts.hpp"

namespace quorvant_ui::app {

namespace {

namespace edit_ops = quorvant_engine::edit;
namespace pk = platform::pickers;
namespace im = tools::edit_text_ui::image;

constexpr std::string_view kChooseImage = "Choose an image";
constexpr std::string_view kReplaceImage = "Replace image";
constexpr std::string_view kSelectIcon = "Select Icon";
constexpr std::string_view kReadingImage = "Reading the image";
// Becomes the name of the added picture itself, so it goes into the edit as it stands, while the
// titles and the progress text above are translated first.
constexpr std::string_view kPastedImage = "Pasted image.png";

using Then = std::function<void(QuorvantApp&, const std::string& name, ImageBytes bytes)>;

// Nullopt when no tab is active or the index lies past the open tabs; the guard is then made for
// no document at all.
std::optional<DocId> current_doc(const QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    return app.docs[*app.active].doc;
}

// Reads the picture on a file job; `then` runs on the main thread with its name and bytes
// unless the document changed meanwhile. A failed read says so and changes nothing.
void read_then(QuorvantApp& app, pk::DocGuard guard, const std::string& path, Then then) {
    // The job works in two halves. The outer lambda has its own copies of path and guard and
    // leaves the app alone; whatever needs the app goes into the closure it returns, which gets
    // the app as a parameter.
    app.start_file_job(
        std::string(i18n::t(kReadingImage)),
        [path, guard, then = std::move(then)](quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
            // An empty finish: a cancelled read ends without a message and without calling `then`.
            if (job.cancelled()) return {};
            auto read = files::read_regular_file(path, kPictureLimit);
            if (!read) {
                return [path, e = read.error()](QuorvantApp& a) {
                    a.notify_fmt(texts::kCouldntRead, {{"name", path}, {"e", e}});
                };
            }
            // Shared and const, so the finish closure and the edit built from it can hold one
            // buffer instead of each copying the picture.
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
            return [guard, then, name = files::display_name(path), bytes](QuorvantApp& a) {
                // Checked before `then` because its page and image numbers were captured before
                // the read. Applied to a changed document they could name a different image.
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
    // Taken before the dialog is asked for and passed unchanged through both the dialog and the
    // read, so a change made during either wait counts. A guard made in the callback would miss
    // edits made while the dialog was queued or open.
    const pk::DocGuard guard = app.guard_for(current_doc(app));
    if (app.pickers.preset) {
        // A preset replaces the dialog. An empty preset list becomes an empty path, and a path
        // that preset_picture turns down ends the request without a message.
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
                    // This lambda is not mutable, so `then` is copied into the read and the
                    // callback keeps its own.
                    read_then(a, guard, path, then);
                });
}

}  // namespace

void add_image_dialog(QuorvantApp& app) {
    ask_picture(app, kChooseImage, [](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
        // The page is not captured here: add_image takes the one the view shows when the read has
        // finished.
        add_image(a, name, std::move(bytes));
    });
}

// page and item are fixed when the dialog is asked for; the guard check in read_then stands
// between them and a document that has changed since.
void replace_image_dialog(QuorvantApp& app, std::uint64_t page, std::uint64_t item) {
    ask_picture(app, kReplaceImage, [page, item](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
        a.apply_edit(edit_ops::ReplaceAddedImage{name, std::move(bytes), page, item});
    });
}

namespace {

void replace_page_image(QuorvantApp& a, std::uint64_t page, std::uint64_t image, const std::string& name,
                        ImageBytes bytes) {
    edit_ops::ImageEdit change;
    change.kind = 5;
    change.image = std::move(bytes);
    // The file name travels as raw bytes in the same edit as the picture.
    change.extra.assign(name.begin(), name.end());
    a.apply_edit(edit_ops::EditImage{std::move(change), page, image});
}

}  // namespace

void replace_page_image_dialog(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    ask_picture(app, kReplaceImage, [page, image](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
        replace_page_image(a, page, image, name, std::move(bytes));
    });
}

// For a path already known: no dialog and no preset, so the guard only has to span the read.
void replace_page_image_from(QuorvantApp& app, std::uint64_t page, std::uint64_t image, const std::string& path) {
    read_then(app, app.guard_for(current_doc(app)), path,
              [page, image](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
                  replace_page_image(a, page, image, name, std::move(bytes));
              });
}

void choose_field_image(QuorvantApp& app, const std::string& field) {
    ask_picture(app, kSelectIcon, [field](QuorvantApp& a, const std::string&, ImageBytes bytes) {
        a.apply_edit(edit_ops::SetButtonImage{field, std::move(bytes)});
    });
}

namespace {

// The index the next item added to `page` takes among the page's items.
std::uint64_t next_item(QuorvantApp& app, const quorvant_engine::document::Document& doc, std::uint64_t page) {
    // Items are numbered from zero within their page, so the count of those already there is the
    // next number. With items on pages 0, 2 and 2, a new one on page 2 gets 2, and one on page 1
    // gets 0. Without a scan the answer is 0.
    std::uint64_t n = 0;
    if (const auto scan = doc.markers(app.session.services()))
        for (const auto& item : scan->items) n += item.page == page ? 1 : 0;
    return n;
}

// After an edit that added item `n` to `page`: it is selected and the edit mode shown.
void select_added(QuorvantApp& app, std::uint64_t page, std::uint64_t n) {
    // The view may have been replaced while the edit ran: look the tab up again.
    if (!app.active || *app.active >= app.docs.size()) return;
    app.docs[*app.active].content.pending_selection = std::pair(page, n);
    app.switch_mode(state::Mode::Edit, true);
}

}  // namespace

void add_image(QuorvantApp& app, const std::string& name, ImageBytes bytes) {
    if (!app.active || *app.active >= app.docs.size()) return;
    canvas::DocView& view = app.docs[*app.active];
    const auto* doc = app.tab_document(*app.active);
    if (!doc) return;
    const std::uint64_t page = view.page;
    // Must be counted before apply_edit: afterwards the count would include the new item, and the
    // selection would point one past it.
    const std::uint64_t n = next_item(app, *doc, page);
    edit_ops::AddImage add;
    add.name = name;
    add.image = std::move(bytes);
    add.page = page;
    // When the edit is not applied there is no new item, so the selection and the mode stay as
    // they were.
    if (!app.apply_edit(std::move(add))) return;
    select_added(app, page, n);
}

// width and height are the size wanted on the page; a pair that is not positive and finite means
// unknown and is measured from the bytes. An empty source means the picture's origin object is not
// known.
void paste_picture(QuorvantApp& app, std::optional<std::pair<std::uint32_t, std::uint16_t>> source,
                   const std::string& name, ImageBytes bytes, double width, double height) {
    if (!app.active || *app.active >= app.docs.size() || !bytes) return;
    canvas::DocView& view = app.docs[*app.active];
    const auto* doc = app.tab_document(*app.active);
    // The page index is checked here because the page's size is read from the same list further
    // down.
    if (!doc || view.page >= doc->info.pages.size()) return;
    const std::uint64_t page = view.page;
    // Written as a negated test so that NaN, which fails every comparison, also counts as unknown;
    // isfinite is there for infinity. The 0 by 0 passed for a copy left by an earlier run takes
    // this branch.
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) {
        // A picture of unknown size shows a pixel a point, as a clipboard image does.
        auto dims = quorvant_engine::codec::dimensions(*bytes, quorvant_engine::codec::kCompareLimit);
        // A result that failed has an error to show, while a zero size is a successful result
        // without one, hence the two texts.
        if (!dims || dims->width == 0 || dims->height == 0) {
            app.notify_fmt(texts::kCouldntRead,
                           {{"name", name}, {"e", dims ? std::string("the image is empty") : dims.error()}});
            return;
        }
        // Both sides are replaced even if only one was bad, so the proportions come from the
        // picture: 200 by 0 for a 600 by 400 pixel image becomes 600 by 400.
        width = dims->width;
        height = dims->height;
    }
    const auto [page_w, page_h] = doc->info.pages[page].size;
    edit_ops::CopiedPicture picture;
    if (source) picture.source = edit_ops::ObjectId{source->first, source->second};
    picture.name = name;
    picture.bytes = std::move(bytes);
    picture.placement = quorvant_engine::pictures::centred_on_page(page_w, page_h, width, height);
    const std::uint64_t n = next_item(app, *doc, page);
    edit_ops::Paste paste;
    paste.picture = std::move(picture);
    paste.page = page;
    if (!app.apply_edit(std::move(paste))) return;
    select_added(app, page, n);
}

void paste_picture_file(QuorvantApp& app, const std::string& path,
                        std::optional<std::pair<std::uint32_t, std::uint16_t>> source, double width,
                        double height) {
    // Going through read_then gives a pasted file the same size limit and guard as a chosen one.
    // The size is only passed along, zeros included, for paste_picture to judge.
    read_then(app, app.guard_for(current_doc(app)), path,
              [source, width, height](QuorvantApp& a, const std::string& name, ImageBytes bytes) {
                  paste_picture(a, source, name, std::move(bytes), width, height);
              });
}

void add_clipboard_png(QuorvantApp& app, std::vector<std::uint8_t> png) {
    const pk::DocGuard guard = app.guard_for(current_doc(app));
    // The bytes are already in memory, so read_then has no part here; the job is for decoding and
    // encoding, which would otherwise hold up the frame.
    app.start_file_job(
        std::string(i18n::t(kReadingImage)),
        [guard, png = std::move(png)](quorvant_engine::Session&, FileJobControl& job) mutable -> FileJobFinish {
            if (job.cancelled()) return {};
            // The pixels as the clipboard gave them, written again as a plain RGBA PNG.
            auto made = [&]() -> quorvant_core::Result<std::vector<std::uint8_t>, std::string> {
                // kCopyLimit is handed to the decoder, and a failure here or in the encoding
                // leaves the inner lambda as an error, so one check below handles both.
                auto rgba = quorvant_engine::codec::decode(png, quorvant_engine::codec::kCopyLimit);
                if (!rgba) return std::unexpected(std::move(rgba).error());
                return workflows::create_ui::png_from_rgba(rgba->width, rgba->height, rgba->pixels);
            }();
            if (!made) {
                return [e = made.error()](QuorvantApp& a) {
                    // There is no file to name, so the translated clipboard title fills that place
                    // in the message.
                    a.notify_fmt(texts::kCouldntRead, {{"name", std::string(i18n::t(texts::kClipboardTitle))}, {"e", e}});
                };
            }
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*made));
            return [guard, bytes](QuorvantApp& a) {
                if (!a.guard_passes(guard)) {
                    a.notify_tr(texts::kDocumentChanged);
                    return;
                }
                add_image(a, std::string(kPastedImage), bytes);
            };
        });
}

std::optional<ImageBox> page_image_box(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    if (!app.active) return std::nullopt;
    const auto* doc = app.tab_document(*app.active);
    if (!doc) return std::nullopt;
    const auto images = quorvant_engine::document::page_images(*doc, app.session.services(), page);
    // The list is built afresh on each call, so an index remembered from before an edit may now be
    // past its end.
    if (image >= images.size()) return std::nullopt;
    const auto& im = images[image];
    // The visible part wins over the full bounds, the same choice start_copy makes for the copied
    // size. The corners are passed on unsorted, so a caller wanting a width should take the
    // absolute difference, as start_copy does.
    const auto& b = im.visible ? *im.visible : im.bounds;
    return ImageBox{b.x0, b.y0, b.x1, b.y1};
}

}  // namespace quorvant_ui::app
