// Tokenizes arbitrary bytes as a calculation script, finds its field sites and renames the
// first name it reads. Every range must lie in the script and the tokens must come in order.

#include "quorvant_forms/af/calc.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvant_forms::af;
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const auto js = calc::js_tokens(script);
    std::size_t end = 0;
    for (const auto& [range, token] : js.tokens) {
        if (range.start < end || range.end <= range.start || range.end > size) std::abort();
        end = range.end;
    }
    for (const auto& c : js.comments)
        if (c.start > c.end || c.end > size) std::abort();
    std::size_t start = 0;
    for (const auto& [range, site] : calc::calculation_sites(script)) {
        if (range.start < start || range.end > size || range.start > range.end) std::abort();
        start = range.start;
    }
    const auto reads = calc::calculation_reads(script);
    if (!reads.empty()) {
        const auto renamed = calc::rename_in_calculation(script, reads.front(), "Renamed.field");
        if (renamed && calc::calculation_reads(*renamed).empty()) std::abort();
    }
    if (const auto c = calc::notation_range(script, js.comments)) {
        const auto notation = script.substr(c->start, c->end - c->start);
        (void)calc::notation_js(notation);
        (void)calc::calculate(Calculate::FieldNotation{std::string(notation)},
                              [](std::string_view) { return std::vector<std::string>{"1"}; });
    }
    return 0;
}
