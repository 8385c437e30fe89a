#pragma once
// The print PDF of an open document: a private copy in its current state, with the layers as
// shown on screen made the default configuration, laid out on sheets by the print library; or,
// when only low-resolution printing is allowed or images are asked for, the pages drawn as
// pictures and those laid out instead. Nothing here changes the open document.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_print/progress.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_print::settings {
struct Settings;
enum class Content : std::uint8_t;
}  // namespace quorvant_print::settings
namespace quorvant_print {
using settings::Settings;
}  // namespace quorvant_print

namespace quorvant_engine::printing {

// The bytes to spool. Refused with NotAllowed "printing" when the security settings forbid it;
// the print library's and the rasteriser's failures arrive as Print errors with their texts,
// a stopped `progress` as the Print error quorvant_print::kStopped. The steps reported are the
// pages drawn when the pages print as images, else the sheets placed.
quorvant_core::Result<std::vector<std::uint8_t>, EditError> print_pdf(
    session::Session& session, doc_state::DocId doc, const quorvant_print::Settings& settings,
    const quorvant_print::Progress& progress = {});

// One entry per page of the document: whether the page's text runs upright, asked only for the
// listed 0-based pages (the others are false). Empty for an unknown or unreadable document.
std::vector<bool> print_text_up(session::Session& session, doc_state::DocId doc,
                                const std::vector<std::uint64_t>& pages);

}  // namespace quorvant_engine::printing

namespace quorvant_engine::print_raster {

// An image-only PDF with one page per listed 0-based page, in that order: each page drawn at
// `resolution` clamped to 72…600 dpi (lowered for pages past the renderer's pixel limits) from a
// private copy that keeps only the annotations `content` prints, even those hidden in the view,
// flattened onto white and, when `grayscale`, turned grey. Every image page has the size of its
// document page. Uses only the session's services and the document given; the error is a text
// (quorvant_print::kStopped once `progress` is stopped, looked at before each page, each of
// which it reports as a step).
quorvant_core::Result<doc_state::Bytes, std::string> rasterize(
    session::Session& session, const document::Document& doc,
    const std::vector<std::uint64_t>& pages, double resolution, bool grayscale,
    quorvant_print::settings::Content content, const quorvant_print::Progress& progress = {});

// Premultiplied RGBA over white in place: each colour channel + (255 − alpha), at most 255, and
// alpha 255; grey as (299 R + 587 G + 114 B) / 1000 in whole numbers.
void flatten(std::span<std::uint8_t> rgba, bool grayscale);

// The render scale of a page of `width` × `height` points asked at `target`: at most 8192 pixels
// a side and 64,000,000 in all.
float page_scale(float target, float width, float height);

}  // namespace quorvant_engine::print_raster
