// Reads arbitrary bytes as a push button's script and as a default appearance string. A
// script that stays a script comes back trimmed, never grown; a default appearance always
// gives a usable size, a font name without its slash, and a colour with a stroking form.

#include "quorvant_forms/af.hpp"
#include "quorvant_forms/appearance.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvant_forms;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const af::ButtonAction action = af::button_script(input);
    if (const auto* js = std::get_if<af::ButtonAction::JavaScript>(&action)) {
        if (input.find(js->script) == std::string_view::npos) std::abort();
    }

    const appearance::Da da = appearance::parse_da(input);
    if (!(da.size >= 0 && da.size <= 300)) std::abort();
    if (da.font.starts_with('/')) std::abort();
    const std::string stroke = appearance::stroke_op(da.colour);
    if (!stroke.ends_with(" G") && !stroke.ends_with(" RG") && !stroke.ends_with(" K"))
        std::abort();
    return 0;
}
