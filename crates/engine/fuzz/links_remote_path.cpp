// Resolves arbitrary bytes as the file specification of a remote go-to link, with and without a
// source document path taken from the same input, and checks that an answer is an absolute
// path without ".." and, from the specification alone, without control characters (a source
// path is the document's own and is taken as it is).

#include "quorvant_engine/links.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // A newline splits the input into a specification and a source path.
    const auto nl = all.find('\n');
    const std::string_view spec = all.substr(0, nl);
    const std::optional<std::string_view> source =
        nl == std::string_view::npos ? std::nullopt : std::optional(all.substr(nl + 1));
    for (const auto src : {std::optional<std::string_view>{}, source}) {
        const auto r = quorvant_engine::links::resolve_remote_document_path(src, spec);
        if (!r) {
            if (r.error().message().empty()) std::abort();
            continue;
        }
        if (!r->starts_with('/')) std::abort();
        // ".." of a source path that is not UTF-8 is kept as bytes; the link's never is.
        if (src && src->find("..") != std::string_view::npos) continue;
        if (r->find("/../") != std::string::npos || r->ends_with("/..")) std::abort();
        if (src) continue;
        for (const char c : *r) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
    return 0;
}
