// The file dialogs the workflows ask with, and reading a picked file under the name it goes by.

#include "quorvant_ui/workflows/files.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/files.hpp"

namespace quorvant_ui::workflows::files {
namespace {

constexpr std::string_view kPdfImagesText = "PDF, images and text";
constexpr std::string_view kText = "Text";
constexpr std::string_view kFallbackName = "file.pdf";

}  // namespace

// The labels are translated on each call, so they follow the current language. The switch has no
// default: a kind it does not list would give an ask without filters.
platform::pickers::Ask files_picker(services::FilePurpose purpose) {
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFiles;
    switch (purpose.kind) {
    case services::FilePurpose::Combine:
    case services::FilePurpose::InsertPages:
    case services::FilePurpose::OnePdf:
    case services::FilePurpose::PdfPerFile:
        ask.filters = {
            {std::string(i18n::t(kPdfImagesText)),
             {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt",
              "text"}},
            {"PDF", {"pdf"}},
        };
        break;
    case services::FilePurpose::WordList: ask.filters = {{std::string(i18n::t(kText)), {"txt"}}}; break;
    case services::FilePurpose::SourceFont:
    case services::FilePurpose::Replacement:
    case services::FilePurpose::OcrFiles: ask.filters = {{"PDF", {"pdf"}}}; break;
    }
    return ask;
}

// Works on a shrinking view of the path and never touches the disk. "/tmp/a.pdf/./" loses its last
// slash, then the dot, then the next slash, and gives "a.pdf".
std::string picked_name(std::string_view path) {
    // The last normal component: trailing separators and "." parts do not count, and a path
    // that ends in ".." or is a root has none.
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        const auto slash = path.rfind('/');
        const std::string_view last =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        // Drops just the dot; the slash before it goes at the top of the next round. Each round
        // shortens the path, so the loop ends: "." becomes empty and takes the fallback.
        if (last == ".") {
            path.remove_suffix(1);
            continue;
        }
        if (last.empty() || last == "..") return std::string(kFallbackName);
        // Linux file names need not be UTF-8. Only the name is converted; read_named opens the
        // path as given.
        return quorvant_core::utf8::lossy(last);
    }
}

Named read_named(const std::string& path) { return read_named(path, app::files::kMaxReadBytes); }

Named read_named(const std::string& path, std::uint64_t limit) {
    return Named{picked_name(path), app::files::read_regular_file(path, limit)};
}

// "a.tar.gz" gives "a.tar"; a name whose only dot comes first gives an empty stem.
std::string name_stem(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string export_stem(std::string_view name) {
    while (name.ends_with(".pdf")) name.remove_suffix(4);
    while (name.ends_with(".PDF")) name.remove_suffix(4);
    return std::string(name);
}

// The search starts after the last slash, so the dot in "/v1.2/notes" is no extension. ".profile"
// has none either, while "notes." gives an empty string, not nullopt.
std::optional<std::string> extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(last.substr(dot + 1));
}

// The order is part of the result: XFA data leads with XML and adds XDP, other data leads with
// XFDF. `comments` wins when both flags are set.
platform::pickers::Filters data_export_types(bool comments, bool xfa) {
    const std::pair<std::string, std::vector<std::string>> xfdf{"XFDF", {"xfdf"}},
        fdf{"FDF", {"fdf"}}, xml{"XML", {"xml"}}, xdp{"XDP", {"xdp"}}, csv{"CSV", {"csv"}},
        text{std::string(i18n::t(kText)), {"txt"}};
    if (comments) return {xfdf, fdf};
    if (xfa) return {xml, xdp, xfdf, fdf, csv, text};
    return {xfdf, fdf, xml, csv, text};
}

}  // namespace quorvant_ui::workflows::files
