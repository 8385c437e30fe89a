#include "quorvant_edit/background.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quorvant_content/ops.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_edit::background {

namespace {

using quorvant_content::Matrix;
using quorvant_cos::Dict;
using quorvant_cos::Object;

constexpr std::size_t kMaxSaved = 64;
constexpr std::size_t kMaxClips = 64;

struct PathRect {
    Quad quad;
    bool positive = false;
};

std::optional<double> number(const Object& o) {
    if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) return std::nullopt;
    return o.as_f64();
}

// The last `count` operands as numbers; none when there are fewer or one is not a number.
std::optional<std::vector<double>> last_numbers(const std::vector<Object>& operands,
                                                std::size_t count) {
    if (operands.size() < count) return std::nullopt;
    std::vector<double> out;
    out.reserve(count);
    for (std::size_t i = operands.size() - count; i < operands.size(); ++i) {
        const auto v = number(operands[i]);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

Rgb from_cmyk(double c, double m, double y, double k) {
    return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
}

std::optional<Dict> resolved_dict(const Doc& doc, const Dict& holder, std::string_view key) {
    const Object* v = holder.get(key);
    if (!v) return std::nullopt;
    return dictionary_of(*doc.resolve(*v));
}

bool normal_blend(const Doc& doc, const Object& value) {
    const auto resolved = doc.resolve(value);
    if (const auto name = resolved->as_name()) return *name == "Normal" || *name == "Compatible";
    if (const auto* array = resolved->as_array()) {
        if (array->empty()) return false;
        const auto first = doc.resolve((*array)[0]);
        const auto name = first->as_name();
        return name && (*name == "Normal" || *name == "Compatible");
    }
    return false;
}

class Reader {
public:
    Reader(const Doc& doc, const Dict& gstates, quorvant_content::Rect crop)
        : doc_(doc), gstates_(gstates), crop_(crop) {}

    // The result once decided; none while the search goes on.
    std::optional<std::optional<Rgb>> step(const quorvant_content::Op& op) {
        const std::string& name = op.name;
        const auto& operands = op.operands;
        if (name == "q") {
            if (saved_.size() < kMaxSaved)
                saved_.push_back(state_);
            else
                ++beyond_;
        } else if (name == "Q") {
            if (beyond_ > 0) {
                --beyond_;
            } else if (!saved_.empty()) {
                state_ = std::move(saved_.back());
                saved_.pop_back();
            }
        } else if (name == "cm") {
            if (const auto m = Matrix::from_operands(operands)) state_.ctm = m->then(state_.ctm);
        } else if (name == "g") {
            set_colour(operands, 1, State::Space::Gray);
        } else if (name == "rg") {
            set_colour(operands, 3, State::Space::Rgb);
        } else if (name == "k") {
            set_colour(operands, 4, State::Space::Cmyk);
        } else if (name == "cs") {
            state_.fill.reset();
            state_.space = State::Space::Other;
            if (!operands.empty()) {
                if (const auto n = operands.front().as_name()) {
                    if (*n == "G" || *n == "DeviceGray") state_.space = State::Space::Gray;
                    if (*n == "RGB" || *n == "DeviceRGB") state_.space = State::Space::Rgb;
                    if (*n == "CMYK" || *n == "DeviceCMYK") state_.space = State::Space::Cmyk;
                }
            }
        } else if (name == "sc" || name == "scn") {
            state_.fill.reset();
            const std::size_t want = state_.space == State::Space::Gray  ? 1
                                     : state_.space == State::Space::Rgb ? 3
                                     : state_.space == State::Space::Cmyk ? 4
                                                                          : 0;
            if (want != 0 && operands.size() == want) {
                if (const auto v = last_numbers(operands, want)) state_.fill = colour_of(*v);
            }
        } else if (name == "gs") {
            if (!operands.empty()) {
                if (const auto n = operands.front().as_name()) {
                    if (const auto d = resolved_dict(doc_, gstates_, *n))
                        apply_gstate(doc_, *d, state_);
                }
            }
        } else if (name == "re") {
            if (const auto v = last_numbers(operands, 4)) {
                const double x = (*v)[0], y = (*v)[1], w = (*v)[2], h = (*v)[3];
                const Matrix& m = state_.ctm;
                const double det = m.a * m.d - m.b * m.c;
                rects_.push_back({quad(m, x, y, x + w, y + h), det * w * h > 0});
            } else {
                other_segments_ = true;
            }
        } else if (name == "m" || name == "l" || name == "c" || name == "v" || name == "y" ||
                   name == "h") {
            other_segments_ = true;
        } else if (name == "W" || name == "W*") {
            clip_waits_ = true;
        } else if (name == "n") {
            if (clip_waits_ && state_.clip) {
                if (rects_.size() == 1 && !other_segments_ && state_.clip->size() < kMaxClips)
                    state_.clip->push_back(rects_.front().quad);
                else
                    state_.clip.reset();
            }
            rects_.clear();
            other_segments_ = false;
            clip_waits_ = false;
        } else if (name == "f" || name == "F" || name == "f*" || name == "B" || name == "B*") {
            return decide();
        } else if (name == "S" || name == "s" || name == "b" || name == "b*" || name == "Tj" ||
                   name == "TJ" || name == "'" || name == "\"" || name == "Do" || name == "sh" ||
                   name == "BI") {
            return std::optional<Rgb>{};
        }
        return std::nullopt;
    }

    const State& state() const { return state_; }
    std::size_t saved() const { return saved_.size(); }
    std::size_t beyond() const { return beyond_; }

private:
    Rgb colour_of(const std::vector<double>& v) const {
        if (v.size() == 1) return {v[0], v[0], v[0]};
        if (v.size() == 3) return {v[0], v[1], v[2]};
        return from_cmyk(v[0], v[1], v[2], v[3]);
    }

    void set_colour(const std::vector<Object>& operands, std::size_t count, State::Space space) {
        state_.space = space;
        const auto v = last_numbers(operands, count);
        if (v)
            state_.fill = colour_of(*v);
        else
            state_.fill.reset();
    }

    std::optional<Rgb> decide() const {
        if (rects_.empty() || other_segments_) return std::nullopt;
        const bool orientation = rects_.front().positive;
        for (const PathRect& r : rects_)
            if (r.positive != orientation) return std::nullopt;
        if (!state_.clip) return std::nullopt;
        for (const Quad& q : *state_.clip)
            if (!covers(q, crop_)) return std::nullopt;
        const bool covered = std::any_of(rects_.begin(), rects_.end(),
                                         [&](const PathRect& r) { return covers(r.quad, crop_); });
        if (!covered) return std::nullopt;
        if (!(state_.fill_alpha >= 0.999) || !state_.normal || !state_.fill || clip_waits_)
            return std::nullopt;
        Rgb out = *state_.fill;
        for (double& c : out) c = std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 1.0);
        return out;
    }

    const Doc& doc_;
    const Dict& gstates_;
    quorvant_content::Rect crop_;
    State state_;
    std::vector<State> saved_;
    std::size_t beyond_ = 0;
    std::vector<PathRect> rects_;
    bool other_segments_ = false;
    bool clip_waits_ = false;
};

}  // namespace

std::optional<Dict> dictionary_of(const Object& object) {
    if (const auto* s = object.as_stream()) return s->dict;
    if (const auto* d = object.as_dict()) return *d;
    return std::nullopt;
}

void apply_gstate(const Doc& doc, const Dict& gstate, State& state) {
    if (const Object* ca = gstate.get("ca")) {
        const auto v = doc.resolve(*ca);
        if (const auto a = number(*v)) state.fill_alpha = std::isfinite(*a) ? *a : 0.0;
    }
    if (const Object* mask = gstate.get("SMask")) {
        const auto v = doc.resolve(*mask);
        if (v->as_name() != "None") state.normal = false;
    }
    if (const Object* bm = gstate.get("BM")) {
        if (!normal_blend(doc, *bm)) state.normal = false;
    }
}

Quad quad(const Matrix& m, double x0, double y0, double x1, double y1) {
    const auto at = [&](double x, double y) {
        return std::pair{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    };
    const auto [ax, ay] = at(x0, y0);
    const auto [bx, by] = at(x1, y0);
    const auto [cx, cy] = at(x1, y1);
    const auto [dx, dy] = at(x0, y1);
    return {ax, ay, bx, by, cx, cy, dx, dy};
}

bool covers(const Quad& q, const quorvant_content::Rect& r) {
    for (double v : q)
        if (!std::isfinite(v)) return false;
    double area2 = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t j = (i + 1) % 4;
        area2 += q[2 * i] * q[2 * j + 1] - q[2 * j] * q[2 * i + 1];
    }
    if (!(std::fabs(area2) >= 0x1p-52)) return false;
    const double x0 = std::min(r.x0, r.x1), x1 = std::max(r.x0, r.x1);
    const double y0 = std::min(r.y0, r.y1), y1 = std::max(r.y0, r.y1);
    const double ix = (x1 - x0) * 0.005, iy = (y1 - y0) * 0.005;
    const double corners[4][2] = {
        {x0 + ix, y0 + iy}, {x1 - ix, y0 + iy}, {x1 - ix, y1 - iy}, {x0 + ix, y1 - iy}};
    const double sign = area2 > 0 ? 1.0 : -1.0;
    for (const auto& p : corners) {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t j = (i + 1) % 4;
            const double ex = q[2 * j] - q[2 * i], ey = q[2 * j + 1] - q[2 * i + 1];
            const double cross = ex * (p[1] - q[2 * i + 1]) - ey * (p[0] - q[2 * i]);
            if (cross * sign < 0) return false;
        }
    }
    return true;
}

Result<std::optional<Rgb>> page_background(const Doc& doc, std::uint64_t index) {
    const auto pages = quorvant_model::pages(doc);
    if (index >= pages.size()) return std::unexpected(EditError::no_page(index));
    const quorvant_model::Page& page = pages[index];
    const quorvant_content::Rect crop = page.crop(doc);
    Dict gstates;
    if (const auto resources = resolved_dict(doc, page.dict, "Resources"))
        gstates = resolved_dict(doc, *resources, "ExtGState").value_or(Dict{});

    quorvant_cos::budget::DecodeBudget budget;
    auto streams = QV_TRY(text::lines::content_streams_within(doc, page, budget));
    const quorvant_content::Pieces pieces = text::lines::join(streams);
    quorvant_content::Ops ops(pieces.bytes, pieces.ends);
    Reader reader(doc, gstates, crop);
    while (auto op = ops.next())
        if (auto decided = reader.step(*op)) return *decided;
    return std::optional<Rgb>{};
}

}  // namespace quorvant_edit::background
