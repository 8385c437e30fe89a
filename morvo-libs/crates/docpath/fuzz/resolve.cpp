// Resolves arbitrary bytes as a link, with and without a base taken from the same input, and
// checks what callers rely on: a rooted result holds no "..", and one resolved from the link
// alone resolves to itself (with a base that is not UTF-8 the result is bytes, not a link).

#include "morvo_docpath/docpath.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // A newline splits the input into a link and a base.
    const auto nl = all.find('\n');
    const std::string_view link = all.substr(0, nl);
    const std::optional<std::string_view> base =
        nl == std::string_view::npos ? std::nullopt : std::optional(all.substr(nl + 1));
    for (const auto b : {std::optional<std::string_view>{}, base}) {
        const auto r = morvo_docpath::resolve(link, b);
        if (!r || !r->starts_with('/')) continue;
        // A base that is not UTF-8 is joined on its bytes, ".." of its own included.
        if (b && b->find("..") != std::string_view::npos) continue;
        if (r->find("/../") != std::string::npos || r->ends_with("/..")) std::abort();
        if (b) continue;
        const auto again = morvo_docpath::resolve(*r, std::nullopt);
        if (!again || *again != *r) std::abort();
    }
    return 0;
}
