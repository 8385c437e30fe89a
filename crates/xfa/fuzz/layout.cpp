// Lays out arbitrary templates with arbitrary data: the bytes before the first NUL are read as
// the XFA text holding the template, the bytes after it as the datasets (without a NUL the
// same text serves as both). A hostile form must end in bounded time and memory with a laid-out
// form or the layout's error, never crash.

#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = quorvant_xfa::packets::to_text({data, size});
    const auto nul = text.find('\0');
    const std::string_view all(text);
    const auto form_text = nul == std::string::npos ? all : all.substr(0, nul);
    const auto data_text = nul == std::string::npos ? all : all.substr(nul + 1);
    auto parsed = quorvant_xfa::parse::parse(form_text);
    if (!parsed) return 0;
    const auto tree = quorvant_xfa::data::path::parse_datasets(data_text);
    (void)quorvant_xfa::layout::layout(parsed->first, tree ? &*tree : nullptr);
    return 0;
}
