// Places names in the field tree, unlinks, redraws, copies, deletes and adds fields of arbitrary
// documents.
// The input is a field name, a line feed, then the bytes opened as a document: a damaged or
// hostile file, and any name, must end in bounded time and memory and never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace tree = quorvant_forms::author::tree;
    namespace look = quorvant_forms::author::look;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line = input.find('\n');
    if (line == std::string_view::npos || line > 512) return 0;
    const std::string name(input.substr(0, line));
    const auto* pdf = data + line + 1;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(pdf, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);

    const auto parts = tree::name_parts(name);
    if (parts && (parts->empty() || parts->size() > tree::kMaxNameParts)) std::abort();
    if (!opened) return 0;
    Document& doc = *opened;

    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    (void)tree::free_name("Text", fields, tree::top_names(doc));
    if (parts) {
        if (const auto form = tree::ensure_form(doc)) {
            const auto made = doc.add(quorvant_cos::Object(quorvant_cos::Dict()));
            (void)tree::attach(doc, *form, made, *parts);
        }
    }
    for (std::size_t i = 0; i < fields.size() && i < 4; ++i) (void)tree::detach(doc, fields[i].reference);
    const auto left = quorvant_forms::read::fields_with_adopted(doc).fields;
    for (std::size_t i = 0; i < left.size() && i < 8; ++i) (void)look::redraw_widgets(doc, left[i].name);
    namespace lifecycle = quorvant_forms::author::lifecycle;
    if (!left.empty()) {
        const std::vector<std::uint64_t> pages{0, 1, 2};
        (void)lifecycle::duplicate_field(doc, left.front().name, pages);
        (void)lifecycle::delete_field_object(doc, left.back().reference);
    }
    (void)lifecycle::add_field(doc, 0, {10, 10, 60, 30}, quorvant_forms::NewField::Text{}, name);
    (void)lifecycle::add_field(doc, 0, {10, 40, 30, 60}, quorvant_forms::NewField::Radio{"on", name}, std::nullopt);
    return 0;
}
