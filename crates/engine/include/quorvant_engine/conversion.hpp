#pragma once
// Files that are not open as tabs made into PDFs the session can use: conversion of images and
// text, one PDF combined from many files, the field renames a combination would make, and the
// summary of a document's comments. Every new file is written with the session's write_new,
// which reads it back before handing the bytes out.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_create/types.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::sources {

// One file to combine: its display name, its bytes and an optional page-range text.
struct CombineItem {
    std::string name;
    doc_state::Bytes bytes;
    std::optional<std::string> pages;
};

// (old full field name, new full field name).
using Renames = std::vector<std::pair<std::string, std::string>>;
using Images = std::vector<std::pair<std::string, doc_state::Bytes>>;

// The sniffed kind and the PDF: a PDF's own bytes after checking it opens as a page source, an
// image or a text file made into a new PDF.
quorvant_core::Result<std::pair<quorvant_create::SourceKind, doc_state::Bytes>, EditError>
convert_to_pdf(const session::Session& session, const std::string& name,
               const doc_state::Bytes& bytes);
// A PDF's bytes as they are (also an unrecognised file named "*.pdf"), else convert_to_pdf.
quorvant_core::Result<doc_state::Bytes, EditError> as_pdf(const session::Session& session,
                                                          const std::string& name,
                                                          const doc_state::Bytes& bytes);
// One page per image, sized from its pixels and the resolution.
quorvant_core::Result<doc_state::Bytes, EditError> create_from_images_with_resolution(
    const session::Session& session, const Images& images, std::optional<double> resolution);
// `groups[i]`, when present, names the file item i comes from: items of one group open once.
// `passwords[i]` opens item i. Same-named fields of different files are renamed apart unless
// `keep_field_names`.
quorvant_core::Result<std::pair<doc_state::Bytes, Renames>, EditError> combine_grouped_reporting(
    const session::Session& session, const std::vector<CombineItem>& items,
    const std::vector<std::optional<std::uint64_t>>& groups,
    const std::vector<std::optional<std::string>>& passwords, bool keep_field_names);
quorvant_core::Result<doc_state::Bytes, EditError> combine_grouped(
    const session::Session& session, const std::vector<CombineItem>& items,
    const std::vector<std::optional<std::uint64_t>>& groups,
    const std::vector<std::optional<std::string>>& passwords);
// One rename list per item; an item that cannot be opened gets an empty one.
std::vector<Renames> combine_field_conflicts(const session::Session& session,
                                             const std::vector<CombineItem>& items,
                                             const std::vector<std::optional<std::string>>& passwords);
// A new PDF listing the comments of an open document; `order` is a comments::SummaryOrder.
quorvant_core::Result<doc_state::Bytes, EditError> summarize_comments(session::Session& session,
                                                                      doc_state::DocId doc,
                                                                      std::uint8_t order);

}  // namespace quorvant_engine::sources
