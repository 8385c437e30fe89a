// Linked PDF files: the path a remote go-to link names, and reading that file within limits.

#include "links/remote.hpp"

#include "links/text.hpp"

#include "quorvant_platform/read_file.hpp"

#include <system_error>
#include <utility>

namespace quorvant_engine::links {
namespace {

using Error = RemoteDocumentPathError;
using Refused = morvo_docpath::Refused;

Error error(Error::Kind kind) { return Error{kind, Refused::Invalid, {}}; }
Error not_local(Refused reason) { return Error{Error::Kind::NotLocal, reason, {}}; }
Error unreadable(int err) {
    return Error{Error::Kind::Unreadable, Refused::Invalid,
                 std::generic_category().message(err)};
}

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "scheme:" with at least two characters before the colon; one letter is a drive.
bool looks_like_url(std::string_view spec) {
    const auto colon = spec.find(':');
    if (colon == std::string_view::npos || colon < 2 || !is_ascii_letter(spec[0])) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = spec[i];
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The last component must be a file name ending in ".pdf" (any case) with a stem; trailing
// separators and "." components are not a name of their own.
bool names_pdf(std::string_view path) {
    while (true) {
        if (path.ends_with('/')) {
            path.remove_suffix(1);
        } else if (path == "." || path.ends_with("/.")) {
            path.remove_suffix(1);
        } else {
            break;
        }
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "..") return false;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    return ext.size() == 3 && (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'd' &&
           (ext[2] | 0x20) == 'f';
}

} // namespace

std::string RemoteDocumentPathError::message() const {
    switch (kind) {
        case Kind::Empty:
            return "the file specification is empty";
        case Kind::TooLong:
            return "the file specification is too long";
        case Kind::HiddenCharacters:
            return "the file specification contains hidden or control characters";
        case Kind::NotLocal:
            return "only local document paths are supported: " +
                   std::string(morvo_docpath::message(reason));
        case Kind::RelativeWithoutSource:
            return "a relative link needs a source document path";
        case Kind::NotPdf:
            return "the linked file is not a .pdf file";
        case Kind::NotRegularFile:
            return "the linked path is not a regular file";
        case Kind::TooLarge:
            return "the linked file is too large to open";
        case Kind::Unreadable:
            return "the linked file couldn't be read: " + os_text;
    }
    std::unreachable();
}

quorvant_core::Result<std::string, RemoteDocumentPathError>
resolve_remote_document_path(std::optional<std::string_view> source, std::string_view spec) {
    // The resolver's caller trims the link: spaces around a path are never part of it.
    const std::string_view trimmed = text::trim_white(spec);
    if (trimmed.empty()) return std::unexpected(error(Error::Kind::Empty));
    if (spec.size() > kMaxFileSpecBytes) return std::unexpected(error(Error::Kind::TooLong));
    for (std::size_t i = 0; i < trimmed.size();) {
        const auto c = text::next(trimmed, i);
        if (!c || hides_text(*c)) return std::unexpected(error(Error::Kind::HiddenCharacters));
    }
    if (looks_like_url(trimmed)) return std::unexpected(not_local(Refused::NotFilePath));

    const auto resolved = morvo_docpath::resolve(trimmed, source);
    if (resolved && resolved->starts_with('/')) return *resolved;
    if (!resolved && resolved.error() != Refused::Invalid) {
        return std::unexpected(not_local(resolved.error()));
    }
    // Refused as invalid, or a result that is not an absolute POSIX path (relative, or a drive
    // or share of another system).
    if (source && source->starts_with('/')) return std::unexpected(not_local(Refused::Invalid));
    if (morvo_docpath::resolve(trimmed, std::nullopt)) {
        return std::unexpected(error(Error::Kind::RelativeWithoutSource));
    }
    return std::unexpected(not_local(Refused::Invalid));
}

namespace detail {

quorvant_core::Result<std::vector<std::uint8_t>, RemoteDocumentPathError>
read_remote_document_within(const std::string& path, std::uint64_t limit) {
    if (!names_pdf(path)) return std::unexpected(error(Error::Kind::NotPdf));
    // Opened without blocking and looked at through the descriptor: a FIFO (or a file swapped
    // for one) would otherwise hold the open worker for good.
    auto data = quorvant_platform::read_regular_file(path, limit);
    if (data) return std::move(*data);
    switch (data.error().kind) {
        case quorvant_platform::ReadFileError::Kind::System:
            return std::unexpected(unreadable(data.error().code));
        case quorvant_platform::ReadFileError::Kind::NotRegularFile:
            return std::unexpected(error(Error::Kind::NotRegularFile));
        case quorvant_platform::ReadFileError::Kind::TooLarge:
            return std::unexpected(error(Error::Kind::TooLarge));
    }
    std::unreachable();
}

} // namespace detail

quorvant_core::Result<std::vector<std::uint8_t>, RemoteDocumentPathError>
read_remote_document(const std::string& path) {
    return detail::read_remote_document_within(path, kMaxLinkedFileBytes);
}

} // namespace quorvant_engine::links
