/*
 * Decides, from the text of a path, what name to offer for a PDF, which folder a document belongs
 * to and whether two paths mean the same file. Two private helpers carry most of it: one splits a
 * path into its meaningful parts, the other folds case and separators so that marker folders can
 * be searched for. The folder answer depends on the mail check, since a temporary copy opened from
 * a mail program must not count as the document's home. The functions share no state and can be
 * called in any order.
 */
#include "quorvant_ui/editing/save.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_ui/platform/files.hpp"

#include <string>
#include <vector>

namespace quorvant_ui::editing::save {
namespace {

// The parts of a path, without empty and "." parts.
std::vector<std::string_view> components(std::string_view path) {
    // The results are views into `path` and must not outlive it. ".." is kept, not resolved:
    // "/a/./b//../c" gives a, b, "..", c.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") out.push_back(part);
        at = end + 1;
    }
    return out;
}

// Lower-cases ASCII letters only and turns backslashes into slashes, so markers searched for in
// the result must be written in that form. Bytes of other UTF-8 characters are left alone.
std::string folded(std::string_view path) {
    std::string s(path);
    for (char& c : s) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// After `marker`: exactly one non-empty folder, then a non-empty file name.
bool one_folder_then_file(std::string_view rest) {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    const std::string_view name = rest.substr(slash + 1);
    return !name.empty() && name.find('/') == std::string_view::npos;
}

} // namespace

std::string suggested_pdf_name(std::string_view display_name) {
    std::string out(display_name);
    // The length test comes first so that out.size() - 4 can't wrap. Case is ignored: "Scan.PDF"
    // stays as it is, while "scan.docx" becomes "scan.docx.pdf".
    const bool has_pdf = out.size() >= 4 && [&] {
        constexpr std::string_view kPdf = ".pdf";
        for (std::size_t i = 0; i < 4; ++i) {
            char c = out[out.size() - 4 + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != kPdf[i]) return false;
        }
        return true;
    }();
    if (!has_pdf) out += ".pdf";
    return out;
}

std::string short_name(std::string_view path) {
    const auto parts = components(path);
    // A path with no parts, such as "/", or one ending in ".." has no name of its own, so it is
    // shown whole.
    if (parts.empty() || parts.back() == "..") return quorvant_core::utf8::lossy(path);
    return quorvant_core::utf8::lossy(parts.back());
}

bool is_mail_temp_copy(std::string_view path) {
    const std::string p = folded(path);
    for (const std::string_view marker :
         {std::string_view("/inetcache/content.outlook/"),
          std::string_view("/temporary internet files/content.outlook/")}) {
        // Continues past a match that fails, because the marker may occur again deeper in the
        // path. A rest of "ab12/a.pdf" passes; "a.pdf" or "ab12/x/a.pdf" doesn't.
        for (auto at = p.find(marker); at != std::string::npos; at = p.find(marker, at + 1)) {
            if (one_folder_then_file(std::string_view(p).substr(at + marker.size()))) return true;
        }
    }
    return p.find("/packages/microsoft.outlookforwindows_") != std::string::npos ||
           p.find("/library/containers/com.apple.mail/data/library/mail downloads/") !=
               std::string::npos;
}

std::optional<std::string> document_folder(const std::optional<std::string>& path) {
    if (!path || is_mail_temp_copy(*path)) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(*path).parent_path();
    // A bare file name has no parent, so there is no folder to report.
    if (folder.empty()) return std::nullopt;
    return folder.string();
}

// Identical text is equal at once, even if it can't be made absolute. Otherwise both are made
// absolute and compared part by part, so doubled slashes and "." don't matter but letter case
// does. If either conversion fails the answer is false.
bool same_file(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto abs_a = quorvant_platform::dirs::lexical_absolute(std::filesystem::path(a));
    const auto abs_b = quorvant_platform::dirs::lexical_absolute(std::filesystem::path(b));
    if (!abs_a || !abs_b) return false;
    return components(abs_a->native()) == components(abs_b->native());
}

} // namespace quorvant_ui::editing::save
