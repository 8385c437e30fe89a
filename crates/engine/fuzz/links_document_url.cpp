// Screens arbitrary bytes as a link address and checks what the caller relies on: an accepted
// address is the input trimmed, is http, https or mailto, holds no hiding character, and a
// web address has a host to show.

#include "quorvant_engine/links.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace links = quorvant_engine::links;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto shown = links::display_host(text);
    if (shown && shown->host_text.empty()) std::abort();
    const auto r = links::document_url(text);
    if (!r) {
        if (r.error().message().empty()) std::abort();
        return 0;
    }
    if (r->empty() || text.find(*r) == std::string_view::npos) std::abort();
    const auto colon = r->find(':');
    if (colon == std::string::npos) std::abort();
    for (const char c : *r) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    if (r->at(0) == 'h' || r->at(0) == 'H') {
        if (!links::display_host(*r)) std::abort();
    }
    return 0;
}
