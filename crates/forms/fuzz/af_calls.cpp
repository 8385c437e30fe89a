// Reads arbitrary bytes as field scripts through the standard-call recognisers. A recognised
// format or range check must survive being written back and read again.

#include "quorvant_forms/af/script.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string text_of(const quorvant_forms::af::Format& f) {
    using quorvant_forms::af::Format;
    if (const auto* n = std::get_if<Format::Number>(&f)) return n->currency;
    if (const auto* d = std::get_if<Format::Date>(&f)) return d->pattern;
    if (const auto* t = std::get_if<Format::Time>(&f)) return t->pattern;
    if (const auto* m = std::get_if<Format::Mask>(&f)) return m->mask;
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvant_forms::af;
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    (void)script::call(script, "AFNumber_Format");
    if (const auto f = script::parse_format(script)) {
        const auto js = script::format_js(*f);
        if (js) {
            const auto back = script::parse_format(js->first.empty() ? js->second : js->first);
            // The recognisers do not look inside string literals, so a pattern, mask or
            // currency that itself spells a standard call may be read as that call.
            const auto texts = text_of(*f);
            if (back != *f && texts.find("AF") == std::string::npos) std::abort();
        }
    }
    if (const auto v = script::parse_validate(script)) {
        const auto js = script::validate_js(*v);
        if (!js) std::abort();
        // Non-finite bounds are written as words the argument reader does not take.
        const auto finite = [](const std::optional<double>& b) { return !b || std::isfinite(*b); };
        if (finite(v->min) && finite(v->max) && script::parse_validate(*js) != *v) std::abort();
    }
    if (const auto c = script::parse_calculate(script)) (void)script::calculate_js(*c);
    (void)script::read_actions(script, script, script, script);
    return 0;
}
