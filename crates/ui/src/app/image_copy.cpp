// Copying a page image to the clipboard: as a file in its stored format, written to the
// clipboard folder and offered as a file, or as pixels offered as a PNG image.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "quorvant_engine/page_images.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/text_copy.hpp"
#include "quorvant_ui/canvas/image_pick.hpp"

namespace quorvant_ui::app {

namespace {

namespace qt = quorvant_toolkit;

constexpr std::string_view kCouldntCopy = "Couldn't copy the image: {e}";
constexpr std::string_view kCopiedAsFile = "The image has been copied as a {ext} file";
constexpr std::string_view kCopiedPixels = "The image has been copied ({w} \u00d7 {h} pixels)";
// The clipboard's own failures, as the user reads them inside kCouldntCopy.
constexpr std::string_view kClipboardUnsupported =
    "The selected clipboard is not supported with the current system configuration.";
constexpr std::string_view kClipboardConversion =
    "The image or the text that was about the be transferred to/from the clipboard could not "
    "be converted to the appropriate format.";
constexpr std::string_view kClipboardEmpty =
    "The clipboard contents were not available in the requested format or the clipboard is "
    "empty.";
constexpr std::string_view kClipboardUnknown = "Unknown error while interacting with the clipboard: ";

std::string clipboard_text(const qt::ClipboardError& e) {
    switch (e.kind) {
    case qt::ClipboardError::Kind::NoDisplay:
    case qt::ClipboardError::Kind::ToolMissing: return std::string(kClipboardUnsupported);
    case qt::ClipboardError::Kind::Empty: return std::string(kClipboardEmpty);
    case qt::ClipboardError::Kind::Failed: return std::string(kClipboardUnknown) + e.detail;
    }
    return std::string(kClipboardUnknown) + e.detail;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The common start of both copies: the running text copy goes, then the tab, the copy
// permission (which explains a refusal itself) and the engine document must be there.
quorvant_engine::document::Document* image_copy_start(QuorvantApp& app) {
    if (app.document_copy) {
        app.document_copy->cancel();
        app.document_copy.reset();
    }
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    const DocId id = app.docs[*app.active].doc;
    if (!app.may_copy(id)) return nullptr;
    auto found = app.session.find(id);
    return found ? *found : nullptr;
}

}  // namespace

void copy_page_image_file(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    quorvant_engine::document::Document* doc = image_copy_start(app);
    if (!doc) return;
    auto fail = [&](const std::string& e) { app.notify_fmt(kCouldntCopy, {{"e", e}}); };
    auto file = quorvant_engine::document::page_image_copy_file(*doc, app.session.services(), page,
                                                                image);
    if (!file) return fail(file.error());
    const std::string name =
        canvas::image_pick::copied_image_name(doc->name, page, image, file->kind);
    auto written = canvas::image_pick::write_copied_image(
        quorvant_platform::dirs::clipboard_dir(nullptr), name, file->bytes);
    if (!written) return fail(written.error());
    qt::Clipboard* clipboard = app.ctx ? app.ctx->clipboard() : nullptr;
    if (!clipboard) return fail(std::string(kClipboardUnsupported));
    if (auto put = clipboard->set_files({written->string()}); !put)
        return fail(clipboard_text(put.error()));
    app.notify_fmt(kCopiedAsFile, {{"ext", upper(file->kind)}});
}

bool copy_page_image(QuorvantApp& app, std::uint64_t page, std::uint64_t image) {
    quorvant_engine::document::Document* doc = image_copy_start(app);
    if (!doc) return false;
    auto fail = [&](const std::string& e) {
        app.notify_fmt(kCouldntCopy, {{"e", e}});
        return false;
    };
    auto rgba = quorvant_engine::document::page_image_rgba(*doc, app.session.services(), page, image);
    if (!rgba) return fail(rgba.error());
    qt::Clipboard* clipboard = app.ctx ? app.ctx->clipboard() : nullptr;
    if (!clipboard) return fail(std::string(kClipboardUnsupported));
    // The decoder's pixels are straight RGBA, which is what PNG stores.
    auto png = qt::encode_png(static_cast<int>(rgba->width), static_cast<int>(rgba->height),
                              rgba->pixels);
    if (!png) return fail(std::string(kClipboardConversion));
    if (auto put = clipboard->set_png(std::move(*png)); !put)
        return fail(clipboard_text(put.error()));
    app.notify_fmt(kCopiedPixels,
               {{"w", std::to_string(rgba->width)}, {"h", std::to_string(rgba->height)}});
    return true;
}

}  // namespace quorvant_ui::app
