// Moving a group of images by one page offset in a single rewrite of the page content.

#include <cmath>
#include <map>

#include "quorvant_cos/budget.hpp"
#include "quorvant_edit/images.hpp"

namespace quorvant_edit::images {

using quorvant_cos::Object;
namespace lines = text::lines;

namespace {

EditError move_error(std::string text) { return EditError::message_of(std::move(text)); }

bool bounded(double v) { return std::isfinite(v) && std::fabs(v) <= 1e12; }
bool bounded(const Matrix& m) {
    return bounded(m.a) && bounded(m.b) && bounded(m.c) && bounded(m.d) && bounded(m.e) &&
           bounded(m.f);
}
bool invertible(const Matrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::fabs(det) >= 1e-12;
}

Op move_cm_op(const Matrix& m) {
    return Op("cm", {Object::real(m.a), Object::real(m.b), Object::real(m.c), Object::real(m.d),
                     Object::real(m.e), Object::real(m.f)});
}

std::optional<Matrix> cm_matrix(const Op& op) {
    if (op.name != "cm") return std::nullopt;
    auto n = op.nums<6>();
    if (!n) return std::nullopt;
    return Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
}

const char* const kTooLarge = "the image move is too large";

}  // namespace

Result<void> translate_images(Document& doc, std::uint64_t page,
                              std::span<const std::uint64_t> positions,
                              std::pair<double, double> offset) {
    if (positions.empty()) return {};
    auto listed = page_images(doc, page);
    if (!listed) return std::unexpected(std::move(listed).error());
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    quorvant_cos::budget::DecodeBudget budget;
    auto streams = lines::content_streams_within(doc, *record, budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    const auto [dx, dy] = offset;

    // Keyed by the Do's operator index, so a position given twice moves its image once.
    std::map<std::size_t, std::pair<Matrix, Matrix>> bare;  // local translation, ctm
    for (const std::uint64_t p : positions) {
        if (p >= listed->size()) return std::unexpected(move_error("a selected image no longer exists"));
        const PageImage& im = (*listed)[p];
        const Matrix& m = im.ctm;
        const double det = m.a * m.d - m.b * m.c;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
            return std::unexpected(move_error("a selected image has no area"));
        }
        const double lx = (dx * m.d - dy * m.c) / det, ly = (-dx * m.b + dy * m.a) / det;
        if (!bounded(lx) || !bounded(ly)) return std::unexpected(move_error(kTooLarge));
        bare[static_cast<std::size_t>(im.op_index)] = {Matrix{1, 0, 0, 1, lx, ly}, m};
    }

    const auto pieces = joined(*streams);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    const auto& ops = parsed.ops;

    bool in_text = false;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].name == "BT") in_text = true;
        else if (ops[i].name == "ET") in_text = false;
        else if (in_text && bare.contains(i)) {
            return std::unexpected(move_error("an image inside a text object cannot be moved in a group"));
        }
    }

    std::map<std::size_t, lines::SpliceEdit> plan;
    const Matrix page_move{1, 0, 0, 1, dx, dy};
    // An image clipped to a rectangle of its own moves with that rectangle.
    for (auto it = bare.begin(); it != bare.end();) {
        const std::size_t i = it->first;
        bool pattern = i >= 5 && i + 1 < ops.size() && ops[i + 1].name == "Q" &&
                       ops[i - 1].name == "cm" && ops[i - 2].name == "n" &&
                       (ops[i - 3].name == "W" || ops[i - 3].name == "W*") &&
                       ops[i - 4].name == "re";
        if (pattern) {
            std::size_t j = i - 5;
            while (j > 0 && ops[j].name == "cm") --j;
            pattern = ops[j].name == "q";
        }
        const auto c = pattern ? cm_matrix(ops[i - 1]) : std::nullopt;
        if (!c) {
            ++it;
            continue;
        }
        auto c_inverse = c->invert();
        if (!invertible(*c) || !c_inverse) return std::unexpected(move_error(kTooLarge));
        const Matrix q = c_inverse->then(it->second.second);
        auto q_inverse = q.invert();
        if (!invertible(q) || !q_inverse) return std::unexpected(move_error(kTooLarge));
        const Matrix to = q.then(page_move).then(*q_inverse);
        if (!bounded(to)) return std::unexpected(move_error(kTooLarge));
        it = bare.erase(it);
        const auto p = cm_matrix(ops[i - 5]);
        if (p && bounded(to.then(*p))) {
            plan[i - 5] = lines::SpliceEdit{{move_cm_op(to.then(*p))}, false};
        } else {
            plan[i - 4] = lines::SpliceEdit{{move_cm_op(to)}, true};
        }
    }
    // A placement an earlier edit wrote right around the Do is rewritten, not wrapped again.
    for (auto it = bare.begin(); it != bare.end();) {
        const std::size_t i = it->first;
        if (auto e = enclosing_transform(ops, i, i)) {
            const Matrix k = it->second.first.then(e->second);
            if (!bounded(k)) return std::unexpected(move_error(kTooLarge));
            plan[e->first] = lines::SpliceEdit{{move_cm_op(k)}, false};
            it = bare.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [i, move] : bare) {
        if (i >= ops.size() || ops[i].name != "Do") {
            return std::unexpected(move_error("a selected image operation is missing"));
        }
        plan[i] = lines::SpliceEdit{
            {Op("q", {}), move_cm_op(move.first), Op(ops[i].name, ops[i].operands), Op("Q", {})}, false};
    }

    const auto spliced = lines::splice(pieces, ops, [&](std::size_t i) {
        auto found = plan.find(i);
        if (found == plan.end()) return lines::SpliceEdit{};
        return std::move(found->second);
    });
    auto contents = lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    auto updated = doc.update_dict(record->id.num, record->id.generation, [&](quorvant_cos::Dict& d) {
        d.set("Contents", std::move(*contents));
    });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return {};
}

}  // namespace quorvant_edit::images
