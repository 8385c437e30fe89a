#pragma once
// What a source file is, text decoding, and new documents of blank or plain-text pages.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_create/types.hpp"

namespace quorvant_create {

using NewDoc = quorvant_cos::document::Document;
template <class T>
using Made = quorvant_core::Result<T, CreateError>;

// Pdf when "%PDF-" lies within the first 1,024 bytes, Image for the signatures of the image
// kinds the library reads, Text for a name ending in ".txt" or ".text" (any ASCII case);
// nothing otherwise.
std::optional<SourceKind> source_kind(std::string_view name, std::span<const std::uint8_t> bytes);

// The text of a text file as UTF-8: by byte-order mark, as UTF-8 when valid, else as
// windows-1252 or, for Turkish letters without any acute vowel, windows-1254. Malformed
// sequences become U+FFFD.
std::string decode_text(std::span<const std::uint8_t> bytes);

// `count` empty pages of width × height points (3…14,400 each, 1…10,000 pages).
Made<NewDoc> blank(std::uint32_t count, double width, double height);

// Pages of the text in 11-point (or `font_size`) Helvetica. Refuses, naming the line, a
// character WinAnsi cannot encode.
Made<NewDoc> from_text(std::string_view title, std::string_view text, double width,
                       double height, double font_size);

struct Escaped {
    NewDoc doc;
    std::uint64_t escapes = 0;
};
// As from_text, with each character WinAnsi lacks written as "[U+XXXX]" under a note on top.
Made<Escaped> from_text_escaped(std::string_view title, std::string_view text, double width,
                                double height, double font_size);

// The layout alone, without any check of the characters.
Made<NewDoc> set_text(std::string_view title, std::string_view text, double width,
                      double height, double font_size);

// Appends a page with these resources (and content, compressed) to the document's page tree.
Made<quorvant_cos::ObjRef> add_page(NewDoc& doc, quorvant_cos::Dict resources,
                                    std::optional<std::vector<std::uint8_t>> content,
                                    double width, double height);

// Gives the document an Info dictionary with the title and the producer.
void set_title(NewDoc& doc, std::string_view title);

}  // namespace quorvant_create
