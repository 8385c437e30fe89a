/*
 * Turns PDF objects written as text, or files on disk, into open documents, and finds fields by
 * name in what the reader returns. Both ways load the bytes into a shared buffer and open it with
 * the largest decode limit. Text that does not open throws, while a file that does not open gives
 * an empty optional and leaves the choice to the caller.
 */
#pragma once
// Small forms written as PDF text for the reader's tests: objects "N 0 obj … endobj" with the
// catalog as object 1, and the corpus files opened the same way.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace form_fixture {

using Doc = quorvant_cos::document::Document;

inline Doc open_bytes(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
    return std::move(*doc);
}

inline Doc doc_of(std::string_view objects) {
    std::string text = "%PDF-1.7\n";
    text += objects;
    // build_pdf fills in the marks in double braces. The root is fixed, so the objects passed in
    // must have the catalog as object 1.
    text += "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return open_bytes(quorvant_testkit::build_pdf(text));
}

inline std::optional<Doc> open_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Doc::open_as(bytes, {}, Doc::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// Returns the first field with the name, or null. The pointer leads into the caller's vector,
// which must outlive it and stay unchanged.
inline const quorvant_forms::Field* named(const std::vector<quorvant_forms::Field>& fields,
                                          std::string_view name) {
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const quorvant_forms::Field& f) { return f.name == name; });
    return it == fields.end() ? nullptr : &*it;
}

inline std::vector<std::string> names(const std::vector<quorvant_forms::Field>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name);
    return out;
}

} // namespace form_fixture
