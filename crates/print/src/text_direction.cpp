// How the text of a page runs on the displayed page: each text-showing operator votes with the
// direction of its baseline, forms included.

#include <cmath>
#include <cstdint>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_print/imposition.hpp"
#include "quorvant_print/sheets.hpp"

namespace quorvant_print::sheets {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using ContentMatrix = quorvant_content::Matrix;

// Bounds the memory that unmatched q operators can take; a q met while 256 matrices are held saves
// nothing.
constexpr std::size_t kMostSaved = 256;
// The page runs at depth 0 and Do is followed while depth is at most 3, so forms run at depths 1
// to 4. The limit also ends a form that draws itself.
constexpr unsigned kDeepestFollowed = 3;

// Returns a copy, so the dictionary outlives the resolved object. Null and values of other types
// give nullopt, which lets callers pass the result of get() straight in.
std::optional<Dict> dict_of(const quorvant_cos::document::Document& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    if (const Dict* d = resolved->as_dict()) return *d;
    return std::nullopt;
}

bool shows_text(const std::string& op) {
    return op == "Tj" || op == "TJ" || op == "'" || op == "\"";
}

}  // namespace

// Adds one to `score` for each operator whose baseline runs up and takes one off when it runs
// down. `score` and `budget` are shared by the whole recursion, while the matrices belong to one
// call.
void text_direction(const quorvant_cos::document::Document& doc,
                    std::span<const std::uint8_t> content, const Dict& resources,
                    const ContentMatrix& initial, unsigned depth, std::int64_t& score,
                    quorvant_cos::budget::DecodeBudget& budget) {
    const auto parsed = quorvant_content::parse_pieces(content, {});
    ContentMatrix ctm = initial;
    std::vector<ContentMatrix> saved;
    double a = 1, b = 0;
    for (const auto& op : parsed.ops) {
        const std::string& name = op.name;
        if (name == "q") {
            if (saved.size() < kMostSaved) saved.push_back(ctm);
        } else if (name == "Q") {
            if (saved.empty()) {
                // A Q without a q falls back to the matrix the stream started with.
                ctm = initial;
            } else {
                ctm = saved.back();
                saved.pop_back();
            }
        } else if (name == "cm") {
            if (const auto m = ContentMatrix::from_operands(op.operands)) ctm = m->then(ctm);
        } else if (name == "BT") {
            a = 1;
            b = 0;
        } else if (name == "Tm") {
            const auto m = ContentMatrix::from_operands(op.operands);
            // Only the direction matters, so the translation is dropped; a malformed Tm counts as
            // the identity.
            a = m ? m->a : 1;
            b = m ? m->b : 0;
        } else if (shows_text(name)) {
            // The baseline vector (a, b) goes through the linear part of ctm. With an identity
            // ctm, Tm 0 1 -1 0 gives x = 0, y = 1 and a vote up; level text and exact diagonals
            // cast none.
            const double x = a * ctm.a + b * ctm.c, y = a * ctm.b + b * ctm.d;
            if (y > std::abs(x)) ++score;
            else if (-y > std::abs(x)) --score;
        } else if (name == "Do" && depth <= kDeepestFollowed) {
            if (op.operands.size() != 1) continue;
            const auto form_name = op.operands.front().as_name();
            if (!form_name) continue;
            const auto xobjects = dict_of(doc, resources.get("XObject"));
            if (!xobjects) continue;
            const Object* entry = xobjects->get(*form_name);
            if (!entry) continue;
            const auto target = doc.resolve(*entry);
            const Stream* form = target->as_stream();
            if (!form || form->dict.name("Subtype") != std::optional<std::string_view>("Form"))
                continue;
            ContentMatrix matrix;
            if (const Object* m = form->dict.get("Matrix")) {
                const auto resolved = doc.resolve(*m);
                if (const auto* items = resolved->as_array())
                    if (auto six = ContentMatrix::from_operands(*items)) matrix = *six;
            }
            // A form without its own /Resources looks names up in those of the stream that draws
            // it.
            const Dict own = dict_of(doc, form->dict.get("Resources")).value_or(resources);
            if (budget.streams_left == 0) continue;
            // Taken before decoding, so a form that fails to decode uses up its turn as well.
            --budget.streams_left;
            auto decoded = budget.charge(*form, SIZE_MAX, &Stream::decoded_within_counted);
            if (!decoded) continue;
            text_direction(doc, *decoded, own, matrix.then(ctm), depth + 1, score, budget);
        }
    }
}

bool text_reads_up(const quorvant_cos::document::Document& doc, std::uint64_t page) {
    const auto pages = quorvant_model::pages(doc);
    if (page >= pages.size()) return false;
    const auto& p = pages[page];
    // Starting from the inverted view matrix makes the votes count on the displayed page.
    const ContentMatrix initial = p.view_matrix(doc).invert().value_or(ContentMatrix{});
    const Dict resources = dict_of(doc, p.dict.get("Resources")).value_or(Dict{});
    quorvant_cos::budget::DecodeBudget budget;
    const auto content =
        imposition::decoded_contents(doc, p.dict, budget).value_or(std::vector<std::uint8_t>{});
    std::int64_t score = 0;
    text_direction(doc, content, resources, initial, 0, score, budget);
    // A tie, a page without text and undecodable contents all end as false.
    return score > 0;
}

}  // namespace quorvant_print::sheets
