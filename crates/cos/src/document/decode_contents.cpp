// A page's content streams decoded under one operation's allowance.

#include <cstdint>

#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::budget {

std::vector<quorvant_core::Result<std::vector<std::uint8_t>, CosError>>
DecodeBudget::decode_contents(const document::Document& doc, const object::Object& contents) {
    std::vector<quorvant_core::Result<std::vector<std::uint8_t>, CosError>> out;
    const auto resolved = doc.resolve(contents);
    auto take = [&](const Object& o) {
        if (const Stream* s = o.as_stream())
            out.push_back(charge(*s, SIZE_MAX, &Stream::decoded_within_counted));
    };
    if (const auto* arr = resolved->as_array()) {
        for (const auto& e : *arr) take(*doc.resolve(e));
    } else {
        take(*resolved);
    }
    return out;
}

}  // namespace quorvant_cos::budget
