// Erasing the parts of an ink drawing an eraser gesture passes over.

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_annot::modify {
namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using Stroke = std::vector<Point>;

constexpr std::uint64_t kMaxSegmentSamples = 2000;

bool within_coordinates(double v) {
    return std::isfinite(v) && std::fabs(v) < create::kCoordinateLimit;
}

// The strokes of "InkList": numbers of each stroke in (x, y) pairs, a trailing odd one dropped;
// an element that is no array gives an empty stroke.
std::vector<Stroke> strokes_of(const quorvant_cos::document::Document& doc, const Dict& annot) {
    std::vector<Stroke> out;
    const Object* list = annot.get("InkList");
    if (list == nullptr) return out;
    const auto resolved = doc.resolve(*list);
    const Array* array = resolved->as_array();
    if (array == nullptr) return out;
    for (const Object& item : *array) {
        const auto stroke_value = doc.resolve(item);
        Stroke stroke;
        if (const Array* numbers = stroke_value->as_array()) {
            std::optional<double> x;
            for (const Object& n : *numbers) {
                const auto v = doc.resolve(n)->as_f64();
                if (!v) continue;
                if (x) {
                    stroke.emplace_back(*x, *v);
                    x.reset();
                } else {
                    x = *v;
                }
            }
        }
        out.push_back(std::move(stroke));
    }
    return out;
}

// How many samples a segment is cut into: at most r / 2 apart, within the per-segment bound.
std::uint64_t steps(const Point& a, const Point& b, double half_radius) {
    const double length = std::hypot(b.first - a.first, b.second - a.second);
    const double k = std::ceil(length / half_radius);
    // NaN (never from usable input) and tiny steps alike end at the bound.
    if (!(k >= 1)) return 1;
    return k >= static_cast<double>(kMaxSegmentSamples) ? kMaxSegmentSamples
                                                        : static_cast<std::uint64_t>(k);
}

std::uint64_t sample_count(const std::vector<Stroke>& strokes, double half_radius) {
    std::uint64_t total = 0;
    for (const Stroke& s : strokes) {
        if (s.size() <= 1) {
            total += s.size();
            continue;
        }
        for (std::size_t i = 0; i + 1 < s.size(); ++i)
            total += steps(s[i], s[i + 1], half_radius);
        total += 1;
        // Stop counting as soon as the answer is known.
        if (total > kMaxEraseSamples) return total;
    }
    return total;
}

// The eraser: a disc at one point or swept along a polyline, with a box around it that rejects
// far samples without a distance test.
class Eraser {
  public:
    Eraser(std::span<const Point> path, double radius) : path_(path), r_(radius) {
        for (const Point& p : path) {
            lo_x_ = std::min(lo_x_, p.first - radius);
            hi_x_ = std::max(hi_x_, p.first + radius);
            lo_y_ = std::min(lo_y_, p.second - radius);
            hi_y_ = std::max(hi_y_, p.second + radius);
        }
    }

    bool touches(const Point& p) const {
        if (p.first < lo_x_ || p.first > hi_x_ || p.second < lo_y_ || p.second > hi_y_)
            return false;
        if (path_.size() == 1) return within(p, path_[0]);
        for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
            const Point& s = path_[i];
            const Point& e = path_[i + 1];
            const double dx = e.first - s.first;
            const double dy = e.second - s.second;
            const double len2 = dx * dx + dy * dy;
            double t = 0;
            if (len2 > 0) {
                t = ((p.first - s.first) * dx + (p.second - s.second) * dy) / len2;
                t = std::clamp(t, 0.0, 1.0);
            }
            if (within(p, {s.first + t * dx, s.second + t * dy})) return true;
        }
        return false;
    }

  private:
    bool within(const Point& p, const Point& c) const {
        return std::hypot(p.first - c.first, p.second - c.second) <= r_;
    }

    std::span<const Point> path_;
    double r_;
    double lo_x_ = INFINITY, hi_x_ = -INFINITY, lo_y_ = INFINITY, hi_y_ = -INFINITY;
};

// The border width the new rectangle's margin is made of; a negative width is taken as it is.
double margin_width(const Dict& annot) {
    const Object* bs = annot.get("BS");
    const Dict* style = bs ? lookup::dict_of(*bs) : nullptr;
    const Object* w = style ? style->get("W") : nullptr;
    const auto width = w ? w->as_f64() : std::nullopt;
    return width.value_or(1.0);
}

} // namespace

quorvant_core::Result<bool, AnnotError>
erase_ink(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t position,
          std::span<const Point> path, double radius, const Meta& meta) {
    auto found = lookup::annot_ref(doc, page, position);
    if (!found) return std::unexpected(found.error());
    const quorvant_cos::ObjRef ref = found->second;
    if ((flags(doc, ref) & kLocked) != 0)
        return std::unexpected(AnnotError::invalid("the comment is locked"));
    const Dict annot = lookup::annot_dict(doc, ref);
    if (annot.name("Subtype") != std::string_view("Ink"))
        return std::unexpected(AnnotError::invalid("only drawings can be erased"));
    const bool path_usable = std::all_of(path.begin(), path.end(), [](const Point& p) {
        return within_coordinates(p.first) && within_coordinates(p.second);
    });
    if (path.empty() || !path_usable || !std::isfinite(radius) || !(radius > 0))
        return std::unexpected(AnnotError::invalid("invalid eraser path"));

    const std::vector<Stroke> strokes = strokes_of(doc, annot);
    // The per-segment bound alone lets a file's ink list of many far-apart points ask for
    // billions of samples; the drawing as a whole is bounded before any is laid.
    const double half = radius / 2;
    if (sample_count(strokes, half) > kMaxEraseSamples)
        return std::unexpected(AnnotError::invalid("the drawing is too large to erase"));

    const Eraser eraser(path, radius);
    std::vector<Stroke> pieces;
    std::optional<Rect> box;
    bool erased = false;
    Stroke piece;
    auto end_piece = [&] {
        if (piece.size() >= 2) {
            if (const auto b = create::bounds(piece)) {
                box = box ? Rect{std::min((*box)[0], (*b)[0]), std::min((*box)[1], (*b)[1]),
                                 std::max((*box)[2], (*b)[2]), std::max((*box)[3], (*b)[3])}
                          : *b;
            }
            pieces.push_back(std::move(piece));
        }
        piece.clear();
    };
    auto take = [&](const Point& p) {
        if (eraser.touches(p)) {
            erased = true;
            end_piece();
        } else {
            piece.push_back(p);
        }
    };
    for (const Stroke& s : strokes) {
        if (s.size() == 1) take(s[0]);
        for (std::size_t i = 0; s.size() > 1 && i + 1 < s.size(); ++i) {
            const Point& a = s[i];
            const Point& b = s[i + 1];
            const std::uint64_t k = steps(a, b, half);
            for (std::uint64_t j = 0; j < k; ++j) {
                // Multiplying before dividing keeps samples of round strokes exact.
                const double n = static_cast<double>(j);
                const double d = static_cast<double>(k);
                take({a.first + (b.first - a.first) * n / d, a.second + (b.second - a.second) * n / d});
            }
        }
        if (s.size() > 1) take(s.back());
        end_piece();
    }

    if (!erased) return false;
    if (pieces.empty()) {
        if (auto gone = delete_annotation(doc, page, position); !gone)
            return std::unexpected(gone.error());
        return true;
    }

    const double margin = margin_width(annot) / 2 + 1;
    const Rect b = box.value_or(Rect{0, 0, 0, 0});
    const Rect rect{b[0] - margin, b[1] - margin, b[2] + margin, b[3] + margin};
    Array ink;
    ink.reserve(pieces.size());
    for (const Stroke& p : pieces) {
        Array numbers;
        numbers.reserve(p.size() * 2);
        for (const Point& pt : p) {
            numbers.push_back(Object::real(pt.first));
            numbers.push_back(Object::real(pt.second));
        }
        ink.push_back(Object(std::move(numbers)));
    }
    auto updated = doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
        d.set("InkList", Object(std::move(ink)));
        d.set("Rect", Object(create::num_array(rect)));
        touch(d, meta);
    });
    if (!updated) return std::unexpected(AnnotError(updated.error()));
    if (auto drawn = draw::set_appearance(doc, ref); !drawn) return std::unexpected(drawn.error());
    return true;
}

} // namespace quorvant_annot::modify
