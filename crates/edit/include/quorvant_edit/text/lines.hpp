#pragma once
// A page's content as its text lines, and the one way page content is edited.
//
// Readers and writers see a page's content the same way: its content streams decoded, each
// followed by one space, joined (Pieces::join) and tokenized once (parse_pieces). An op index is
// a position in that operator list, so indices taken while reading address the same operators
// when writing, as long as the content has not changed in between.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/text/interp.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_edit::text {

// One visual text line and the operators that draw it (page space).
struct TextLine {
    // One run joined into the line.
    struct Run {
        std::string text;
        // word_boxes' size after this run's boxes were appended.
        std::size_t boxes_end = 0;
        // A space was put into the line's text just before this run's.
        bool space_before = false;
    };
    // The runs' texts with single spaces at word gaps, in logical order.
    std::string text;
    // Emptied when logical reordering changed the text.
    std::vector<Run> runs;
    std::vector<interp::Box> word_boxes;
    // Per run: its op, then its merged ops.
    std::vector<std::uint64_t> ops;
    // The content stream (of /Contents) holding the first run's operator; for lines read across
    // form XObjects, the segment: the page's stream, or the number of the form read.
    std::size_t stream = 0;
    std::uint64_t bt_op = 0;
    std::optional<std::uint64_t> block;
    interp::Origin origin;
    interp::Matrix matrix;
    interp::Matrix line_matrix;
    interp::Matrix ctm;
    double y_scale = 0.0;
    interp::Point start{};
    double size = 0.0;
    std::string font_key;
    std::string base_font;
    std::optional<std::string> fallback_name;
    std::optional<std::string> font_problem;
    interp::Paint paint;
    Rgb fill{0, 0, 0};
    interp::Box bounds{};
    interp::Box oriented{};
    bool bold = false;
    bool italic = false;
    bool mapped = true;
    bool indic = false;
    bool rtl = false;
    bool actual_text = false;
    // Some run adds to the clipping path (Tr 4 to 7).
    bool clipping = false;

    TextLine clone() const { return *this; }
};

namespace lines {

// One /Contents item and its decoded bytes (empty for an item that is not a stream or does not
// decode). `damaged`: the bytes are what a damaged stream gave up; they are for reading only.
struct ContentStream {
    quorvant_cos::Object entry;  // as stored in the page
    std::vector<std::uint8_t> bytes;
    bool damaged = false;
};
using StreamList = std::vector<ContentStream>;

// What a splice rule decides for one operator: keep it (an empty list: no edit; otherwise the
// list goes in front of it), or replace it by the list (an empty list deletes it).
struct SpliceEdit {
    std::vector<interp::Op> ops;
    bool keep = true;
};
using SpliceRule = std::function<SpliceEdit(std::size_t index)>;

// The page at a 0-based index; "page {} does not exist" past the last.
Result<quorvant_model::Page> page_dict(const quorvant_cos::document::Document& doc,
                                       std::uint64_t index);

// The page's /Contents items with their bytes, charged to `budget`. Fails only when the
// allowance runs out ("the page content is too large to read: {}"); any other bad item reads as
// empty.
Result<StreamList> content_streams_within(const quorvant_cos::document::Document& doc,
                                          const quorvant_model::Page& page,
                                          quorvant_cos::budget::DecodeBudget& budget);
// The same under a fresh allowance.
Result<StreamList> content_streams(const quorvant_cos::document::Document& doc,
                                   const quorvant_model::Page& page);

// The streams' bytes joined as every reader and writer joins them.
quorvant_content::Pieces join(const StreamList& streams);

// The new bytes of each stream after asking `rule` once per operator of `ops` (parse_pieces of
// `pieces`), in order. Bytes outside the edited operators stay as they were. Never fails.
std::vector<std::vector<std::uint8_t>> splice(const quorvant_content::Pieces& pieces,
                                              std::span<const interp::Op> ops,
                                              const SpliceRule& rule);

// The page's new /Contents: unchanged streams as stored, each changed one a new Flate stream
// added to `doc` (its old dictionary without /Length and /DL). Refuses, adding nothing, when a
// damaged stream's bytes would change.
Result<quorvant_cos::Object> rewritten_contents(
    quorvant_cos::document::Document& doc, const StreamList& streams,
    const std::vector<std::vector<std::uint8_t>>& new_bytes);

// The page's text lines in content order, ActualText honoured. "page {} does not exist" past the
// last page; the errors of text_lines_in.
Result<std::vector<TextLine>> text_lines(const quorvant_cos::document::Document& doc,
                                         std::uint64_t index);
// The lines of a page record; `properties`: whether marked-content properties (and so
// ActualText) are read. Nothing in the document changes.
Result<std::vector<TextLine>> text_lines_in(const quorvant_cos::document::Document& doc,
                                            const quorvant_model::Page& page, bool properties);

// Whether `run` could continue the line's word with the same look.
bool compatible_word(const TextLine& line, const interp::Shown& run);

// The fill colour the last g, k, rg, sc or scn of the list sets, as red, green and blue.
Rgb fill_color(std::span<const interp::Op> fill_ops);

// The content stream of the operator starting at `start`: the boundaries at or before it, at
// most the last stream.
std::size_t stream_of(const quorvant_content::Pieces& pieces, std::size_t start);

}  // namespace lines
}  // namespace quorvant_edit::text
