// Writes values into the first fields of arbitrary bytes opened as a document, by name and as a
// batch, then resets the form: a damaged or hostile file must end in bounded time and memory
// and never crash; whatever fails, fails with a form error.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/values.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace forms = quorvant_forms;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    const auto fields = forms::read::fields_with_adopted(*doc).fields;
    forms::scripting::NoScripts none;
    // Every kind of value into each of the first fields, so every writer meets the file.
    const std::vector<forms::FieldValue> values = {
        forms::FieldValue::Text{"1"}, forms::FieldValue::Text{""}, forms::FieldValue::Check{true},
        forms::FieldValue::Radio{}, forms::FieldValue::Choice{{"a", "b"}}};
    std::vector<std::pair<std::string, forms::FieldValue>> batch;
    for (std::size_t i = 0; i < fields.size() && i < 6; ++i) {
        const auto& value = values[i % values.size()];
        (void)forms::values::set_value_with(*doc, fields[i].name, value, none);
        batch.emplace_back(fields[i].name, forms::FieldValue::Text{"x"});
    }
    (void)forms::values::set_values(*doc, batch);
    (void)forms::values::reset(*doc, std::nullopt);
    if (!fields.empty()) (void)forms::values::field_chain(*doc, fields.front().reference);
    return 0;
}
