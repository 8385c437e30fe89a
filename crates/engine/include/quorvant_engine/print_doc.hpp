#pragma once
// The print PDF of an open document: a private copy in its current state, with the layers as
// shown on screen made the default configuration, laid out on sheets by the print library; or,
// when only low-resolution printing is allowed or images are asked for, the pages drawn as
// pictures and those laid out instead. Nothing here changes the open document.

#include <cstdint>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_print::settings {
struct Settings;
}  // namespace quorvant_print::settings
namespace quorvant_print {
using settings::Settings;
}  // namespace quorvant_print

namespace quorvant_engine::printing {

// The bytes to spool. Refused with NotAllowed "printing" when the security settings forbid it;
// the print library's and the rasteriser's failures arrive as Print errors with their texts.
quorvant_core::Result<std::vector<std::uint8_t>, EditError> print_pdf(
    session::Session& session, doc_state::DocId doc, const quorvant_print::Settings& settings);

// One entry per page of the document: whether the page's text runs upright, asked only for the
// listed 0-based pages (the others are false). Empty for an unknown or unreadable document.
std::vector<bool> print_text_up(session::Session& session, doc_state::DocId doc,
                                const std::vector<std::uint64_t>& pages);

}  // namespace quorvant_engine::printing

namespace quorvant_engine::print_raster {

// An image-only PDF with one page per listed 0-based page, in that order, each the page drawn
// from the document's display bytes at `dpi` (at least 72; lowered for very large pages) and
// composited over white, grey by the 0.299, 0.587, 0.114 weights when `grayscale`. `content`
// 1 draws every annotation; the other choices draw only links and form fields. The error is a
// text naming the page that could not be drawn.
quorvant_core::Result<doc_state::Bytes, std::string> rasterize(const document::Document& doc,
                                                               const std::vector<std::uint64_t>& pages,
                                                               double dpi, bool grayscale,
                                                               std::uint8_t content);

}  // namespace quorvant_engine::print_raster
