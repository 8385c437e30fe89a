// A page's content streams decoded under one operation's allowance.

#include <cstdint>

#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::budget {

// Items that do not resolve to a stream leave no result, so a position here need not match one in
// the array. Streams are charged in array order against one allowance: a large early one leaves
// less for the rest, and once nothing remains each later stream with data fails.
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

// Unlike decode_contents, gives one entry per item whatever it resolves to, so positions match the
// array; a null pointer gives no entries.
std::vector<ContentEntry> DecodeBudget::content_entries(const document::Document& doc,
                                                        const object::Object* contents,
                                                        std::size_t cap) {
    std::vector<ContentEntry> out;
    if (contents == nullptr) return out;
    auto take = [&](const Object& item) {
        ContentEntry e;
        e.item = item;
        e.resolved = doc.resolve(item);
        if (const Stream* s = e.resolved->as_stream()) {
            e.kind = ContentEntry::Kind::Stream;
            e.data = charge_marked(*s, cap);
        } else {
            // Null also covers a reference whose object cannot be read or whose generation
            // differs, since resolve answers Null for both.
            e.kind = e.resolved->is_null() ? ContentEntry::Kind::Null : ContentEntry::Kind::Other;
        }
        out.push_back(std::move(e));
    };
    const auto resolved = doc.resolve(*contents);
    if (const auto* arr = resolved->as_array()) {
        out.reserve(arr->size());
        for (const auto& item : *arr) take(item);
    } else {
        // Passes the value as given, not the resolved one, so the entry's item keeps the
        // reference.
        take(*contents);
    }
    return out;
}

}  // namespace quorvant_cos::budget
