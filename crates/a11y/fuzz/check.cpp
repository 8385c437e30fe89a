// Arbitrary bytes as a document checked against all 32 rules, and the report written: nothing
// crashes or hangs, every rule has a result and none keeps more than 201 findings.

#include "quorvant_a11y/check.hpp"

#include "quorvant_a11y/report.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Doc = quorvant_cos::document::Document;
    namespace a11y = quorvant_a11y;
    auto opened = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size),
                               {}, Doc::kMaxDecodeLimit);
    if (!opened) return 0;
    a11y::Options all;
    for (std::size_t i = 0; i < a11y::kRuleCount; ++i)
        all.rules.insert(static_cast<a11y::Rule>(i));
    const auto report = a11y::check(*opened, all);
    if (report.results.size() != a11y::kRuleCount) std::abort();
    for (const auto& r : report.results)
        if (r.findings.size() > a11y::kKeptFindings + 1) std::abort();
    const auto html = a11y::report::report_html(report, "fuzz.pdf", "2000-01-01", "en",
                                                [](std::string_view s) { return std::string(s); });
    if (html.empty()) std::abort();
    return 0;
}
