#pragma once
// How a document's pages are drawn (comments shown or not, which layers are visible) and the
// lookups the window asks of an open document: refreshed font lists, addresses in the page text
// that could become links, and its form data in the data-file formats. Everything runs on the
// session's thread; an unknown id makes setters answer false and lookups answer empty.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_engine::session {

class Session;

// Each setter answers whether anything changed; a change rebuilds the document's render pool
// and raises its change counter, so that views drop the pictures drawn before.
bool set_hide_comments(Session& session, doc_state::DocId id, bool hide);
// Whether the document's pages are drawn without their comments (false for an unknown id).
bool hides_comments(Session& session, doc_state::DocId id);
bool set_layer_visible(Session& session, doc_state::DocId id, std::size_t index, bool visible);
// The operations in order, skipping references that name no layer (the later of two layers
// with one reference wins). With `preserve_radio_groups`, showing a layer hides the other
// members of every radio-button group that holds it.
bool set_layer_state(
    Session& session, doc_state::DocId id,
    const std::vector<std::pair<quorvant_render::inspect::LayerOp, quorvant_render::inspect::ObjId>>&
        ops,
    bool preserve_radio_groups);

// After a content change left the inspection stale: the font list read again from the display
// bytes (kept when they cannot be read).
void refresh_fonts(Session& session, doc_state::DocId id);

// An address in the page text that could become a link: its page (0-based), one box per line
// it covers in page user space (x0, y0, x1, y1), and the address.
struct LinkProposal {
    std::uint64_t page = 0;
    std::vector<std::array<double, 4>> boxes;
    std::string url;
    friend bool operator==(const LinkProposal&, const LinkProposal&) = default;
};
// The addresses of every page in page and text order, leaving out boxes under an existing link.
std::vector<LinkProposal> find_urls(Session& session, doc_state::DocId id);
// The same, calling `step` with the pages read so far and the page count before each page;
// `step` answering false stops the search, and then nothing is found.
std::vector<LinkProposal> find_urls(Session& session, doc_state::DocId id,
                                    const std::function<bool(std::size_t, std::size_t)>& step);

// The document's form data (and, for XFDF and FDF, its comments) in the chosen format; the
// document's name is written as the reference to the PDF.
quorvant_core::Result<std::vector<std::uint8_t>, EditError> export_data(
    Session& session, doc_state::DocId id, quorvant_xfdf::Format format, bool comments,
    bool fields);

}  // namespace quorvant_engine::session

namespace quorvant_engine::layers {

// The layers' states, in inspection order, become the render configuration's layer choices and
// the pool is rebuilt.
void use_layer_choices(document::Document& doc);

}  // namespace quorvant_engine::layers
