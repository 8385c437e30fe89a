// The redaction content interpreter. The content is tokenized once over the joined pieces; each
// operator belongs to the piece holding its last byte, and only pieces that changed are written
// back, operator by operator. Every operator is written out as soon as it is judged, so a walk
// holds about the content's size in memory however many operators it has.

#include "quorvant_redact/interp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "quorvant_content/ops.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_redact/image.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/tags.hpp"
#include "quorvant_redact/type3.hpp"

namespace quorvant_redact::interp {

using quorvant_content::Rect;
using quorvant_cos::document::Document;

namespace {

const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

bool is_number(const Object& o) {
    return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

double first_number_or(const Op& op, double fallback) {
    if (op.operands.empty() || !is_number(op.operands.front())) return fallback;
    return *op.operands.front().as_f64();
}

Matrix translation(double tx, double ty) { return Matrix{1, 0, 0, 1, tx, ty}; }

Area area_of(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

std::pair<double, double> apply(const Matrix& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) &&
           std::isfinite(m.d) && std::isfinite(m.e) && std::isfinite(m.f);
}

const std::shared_ptr<const Metrics>& fallback_metrics() {
    static const std::shared_ptr<const Metrics> kFallback =
        std::make_shared<const Metrics>(Metrics::fallback());
    return kFallback;
}

// Moves the text position by tx along the text x axis.
void advance(Matrix& tm, double tx) {
    tm.e += tx * tm.a;
    tm.f += tx * tm.b;
}

// Appends a TJ number, merged into a number just before it.
void push_number(quorvant_cos::Array& array, double n) {
    if (!array.empty() && is_number(array.back())) {
        array.back() = number(*array.back().as_f64() + n);
        return;
    }
    array.push_back(number(n));
}

bool is_path_construction(std::string_view n) {
    return n == "m" || n == "l" || n == "c" || n == "v" || n == "y" || n == "h" || n == "re" ||
           n == "W" || n == "W*";
}

bool is_path_painting(std::string_view n) {
    return n == "S" || n == "s" || n == "f" || n == "F" || n == "f*" || n == "B" || n == "B*" ||
           n == "b" || n == "b*" || n == "n";
}

using Point = std::pair<double, double>;

// One segment of a path in page space: a line to `to`, or a curve through two control points.
struct Segment {
    Point c1, c2, to;
    bool curve = false;
};

// One subpath: where its operators lie in the path's bytes, its start and segments in page
// space, and whether it was closed.
struct Subpath {
    std::size_t start = 0;
    std::size_t end = 0;
    Point from{0, 0};
    std::vector<Segment> segments;
    bool closed = false;
    bool rect = false;  // drawn by re
};

// Construction operators waiting for their painting operator, already written out, with their
// geometry for judging them against the marks.
struct PendingPath {
    std::vector<std::uint8_t> bytes;
    std::optional<Area> box;
    std::vector<Subpath> subpaths;
    // The current point in the path's own space, for the v operator.
    Point current{0, 0};
    bool clip = false;
    bool pending = false;
    bool empty() const { return !pending; }
    void widen(double x, double y) {
        if (!box) {
            box = Area{x, y, x, y};
            return;
        }
        auto& b = *box;
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
    void clear() {
        bytes.clear();
        box.reset();
        subpaths.clear();
        current = {0, 0};
        clip = false;
        pending = false;
    }
};

// The subpath as a closed polyline in page space, curves cut into straight pieces.
constexpr int kCurvePieces = 16;

std::vector<Point> polyline(const Subpath& sub) {
    std::vector<Point> out{sub.from};
    Point at = sub.from;
    for (const Segment& s : sub.segments) {
        if (!s.curve) {
            out.push_back(s.to);
        } else {
            for (int k = 1; k <= kCurvePieces; ++k) {
                const double t = static_cast<double>(k) / kCurvePieces, u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                out.emplace_back(a * at.first + b * s.c1.first + c * s.c2.first + d * s.to.first,
                                 a * at.second + b * s.c1.second + c * s.c2.second +
                                     d * s.to.second);
            }
        }
        at = s.to;
    }
    return out;
}

// Whether the segment a-b has a piece of positive length strictly inside the box, or lies in it
// as a point (Liang-Barsky clipping).
bool segment_enters(Point a, Point b, const Area& box) {
    double t0 = 0, t1 = 1;
    const double dx = b.first - a.first, dy = b.second - a.second;
    const auto clip = [&](double p, double q) {
        if (p == 0) return q > 0;
        const double r = q / p;
        if (p < 0) {
            if (r >= t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r <= t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!clip(-dx, a.first - box[0]) || !clip(dx, box[2] - a.first) ||
        !clip(-dy, a.second - box[1]) || !clip(dy, box[3] - a.second))
        return false;
    return t0 < t1 || (dx == 0 && dy == 0);
}

// Whether a polyline (closed when `closed`) enters the box.
bool line_enters(const std::vector<Point>& points, bool closed, const Area& box) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        if (segment_enters(points[i], points[i + 1], box)) return true;
    if (points.size() == 1) return segment_enters(points[0], points[0], box);
    return closed && points.size() > 2 && segment_enters(points.back(), points.front(), box);
}

// The winding number of the closed polylines around the point.
int winding(const std::vector<std::vector<Point>>& rings, Point p) {
    int w = 0;
    for (const auto& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point a = ring[i], b = ring[(i + 1) % ring.size()];
            const double cross = (b.first - a.first) * (p.second - a.second) -
                                 (p.first - a.first) * (b.second - a.second);
            if (a.second <= p.second) {
                if (b.second > p.second && cross > 0) ++w;
            } else if (b.second <= p.second && cross < 0) {
                --w;
            }
        }
    }
    return w;
}

// A BDC written out unchanged, with where its bytes lie, so that its property list can be
// replaced once the walk knows whether its section lost content.
struct MarkedRecord {
    std::size_t piece = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    Op op;
    bool touched = false;
    bool open = true;
};

// One open BMC or BDC of the content as parsed.
struct OpenSection {
    std::size_t record = SIZE_MAX;
    bool touched = false;
};

constexpr std::array<std::string_view, 4> kSectionTexts{"ActualText", "Alt", "E", "T"};

std::optional<Area> form_bbox(const Document& doc, const Dict& form) {
    const Object* v = form.get("BBox");
    if (!v) return std::nullopt;
    const auto resolved = doc.resolve(*v);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array || array->size() != 4) return std::nullopt;
    std::array<double, 4> n{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto e = doc.resolve((*array)[i]);
        if (!e || !is_number(*e)) return std::nullopt;
        n[i] = *e->as_f64();
    }
    return Area{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                std::max(n[1], n[3])};
}

Matrix form_matrix(const Document& doc, const Dict& form) {
    const Object* v = form.get("Matrix");
    if (!v) return {};
    const auto resolved = doc.resolve(*v);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return {};
    return Matrix::from_operands(*array).value_or(Matrix{});
}

// The walk of one content: its pieces, the operator being judged and where it goes.
class Interpreter {
  public:
    Interpreter(Document& doc, Scope& scope, std::span<const std::vector<std::uint8_t>> pieces,
                const Dict& resources, const Gs& gs)
        : doc_(doc), scope_(scope), pieces_(pieces), resources_(resources) {
        walk_.gs = gs;
        walk_.fallback = fallback_metrics();
        if (!walk_.gs.font) walk_.gs.font = walk_.fallback;
        walk_.fonts = res_dict(doc, resources, "Font");
        walk_.ext_gstates = res_dict(doc, resources, "ExtGState");
        walk_.xobjects = res_dict(doc, resources, "XObject");
    }

    Output run() {
        const auto joined = quorvant_content::Pieces::join(pieces_);
        const std::size_t count = pieces_.size();
        // The count-only pass changes nothing, so it writes nothing either.
        writing_ = !scope_.count_only;
        bytes_.assign(count, {});
        changed_.assign(count, false);
        if (scope_.drop_hidden_layers) properties_ = res_dict(doc_, resources_, "Properties");
        quorvant_content::Ops tokens(joined.bytes, joined.ends);
        while (auto op = tokens.next()) {
            if (count == 0) continue;
            const std::size_t first = joined.piece_of(op->range.start);
            const std::size_t last = joined.piece_of(op->range.end == 0 ? 0 : op->range.end - 1);
            // An operator split across streams rewrites every stream it touches.
            if (first < last)
                for (std::size_t i = first; i <= last && i < count; ++i) changed_[i] = true;
            if (last != current_) {
                flush();
                current_ = std::min(last, count - 1);
            }
            op_changed_ = false;
            const bool marker = op->name == "BMC" || op->name == "BDC" || op->name == "EMC";
            if (writing_ && marker) open_or_close(*op);
            if (scope_.drop_hidden_layers && hidden_filter_drops(*op)) {
                if (writing_ && !marker) touch_sections();
                if (!marker) hidden_state(*op);
                continue;
            }
            judge(*op);
            if (writing_ && op_changed_ && !marker) touch_sections();
        }
        if (count > 0) flush();
        if (writing_) clean_marked_sections();
        if (tokens.skipped() > 0) walk_.out.unreadable = true;
        scope_.hidden_count += hidden_sections_;

        const auto edges = joined.comment_edges(quorvant_content::Parsed{
            {}, tokens.take_comment_flags(), 0, 0});
        Output& out = walk_.out;
        out.contents.assign(count, std::nullopt);
        for (std::size_t i = 0; i < count && writing_; ++i) {
            if (!changed_[i] && hidden_sections_ == 0) continue;
            std::vector<std::uint8_t> piece;
            piece.reserve(bytes_[i].size() + 2);
            if (i < edges.size() && edges[i].first) piece.push_back('\n');
            piece.insert(piece.end(), bytes_[i].begin(), bytes_[i].end());
            if (i < edges.size() && edges[i].second) piece.push_back('%');
            std::vector<std::uint8_t>().swap(bytes_[i]);
            out.contents[i] = std::move(piece);
        }
        return std::move(out);
    }

  private:
    // Writes the pending path unchanged and the finished piece; an unchanged piece's bytes are
    // not needed unless hidden sections later change every piece.
    void flush() {
        emit_path();
        if (!changed_[current_] && !scope_.drop_hidden_layers && !holds_live_record(current_))
            std::vector<std::uint8_t>().swap(bytes_[current_]);
    }

    // A piece whose BDC may still have its property list replaced keeps its bytes.
    bool holds_live_record(std::size_t piece) const {
        for (auto it = records_.rbegin(); it != records_.rend() && it->piece == piece; ++it)
            if (it->open || it->touched) return true;
        return false;
    }

    void open_or_close(const Op& op) {
        if (op.name != "EMC") {
            sections_open_.push_back({});
            return;
        }
        if (sections_open_.empty()) return;
        close_section();
    }

    void close_section() {
        const OpenSection top = sections_open_.back();
        sections_open_.pop_back();
        if (top.touched && !sections_open_.empty()) sections_open_.back().touched = true;
        if (top.record != SIZE_MAX) {
            records_[top.record].open = false;
            records_[top.record].touched = top.touched;
        }
    }

    // A content operator that was not kept as it stood: every section around it lost content.
    // Only the innermost is marked now; closing a section passes the mark outwards.
    void touch_sections() {
        if (!sections_open_.empty()) sections_open_.back().touched = true;
    }

    // Sections that lost or changed content lose the texts that could repeat it: their BDC gets
    // an inline copy of its property list without them. The shared /Properties entry stays.
    void clean_marked_sections() {
        while (!sections_open_.empty()) close_section();
        if (records_.empty()) return;
        const Dict properties = res_dict(doc_, resources_, "Properties");
        std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patches;
        std::size_t piece = SIZE_MAX;
        auto apply_patches = [&] {
            if (patches.empty()) return;
            auto& b = bytes_[piece];
            std::vector<std::uint8_t> rebuilt;
            rebuilt.reserve(b.size());
            std::size_t at = 0;
            for (auto& [index, bytes] : patches) {
                const MarkedRecord& r = records_[index];
                rebuilt.insert(rebuilt.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                               b.begin() + static_cast<std::ptrdiff_t>(r.start));
                rebuilt.insert(rebuilt.end(), bytes.begin(), bytes.end());
                at = r.end;
            }
            rebuilt.insert(rebuilt.end(), b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
            b = std::move(rebuilt);
            changed_[piece] = true;
            patches.clear();
        };
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const MarkedRecord& r = records_[i];
            if (r.piece != piece) {
                apply_patches();
                piece = r.piece;
            }
            if (!r.touched) continue;
            auto cleaned = cleaned_properties(properties, r.op.operands[1]);
            if (!cleaned) continue;
            Op replaced = r.op;
            replaced.operands[1] = Object(std::move(*cleaned));
            std::vector<std::uint8_t> bytes;
            quorvant_content::write_op(replaced, bytes);
            patches.emplace_back(i, std::move(bytes));
            ++scope_.stats.properties_cleaned;
        }
        apply_patches();
    }

    std::optional<Dict> cleaned_properties(const Dict& properties, const Object& operand) const {
        const Object* value = &operand;
        if (const auto n = operand.as_name()) {
            value = properties.get(*n);
            if (!value) return std::nullopt;
        }
        const auto resolved = doc_.resolve(*value);
        const Dict* d = resolved ? dict_of(*resolved) : nullptr;
        if (!d) return std::nullopt;
        Dict copy = *d;
        bool removed = false;
        for (const auto key : kSectionTexts) removed = copy.remove(key).has_value() || removed;
        if (!removed) return std::nullopt;
        return copy;
    }

    void emit(const Op& op) {
        if (writing_) quorvant_content::write_op(op, bytes_[current_]);
    }
    void emit_list(OpList& list) {
        for (const Op& op : list.ops) emit(op);
        if (list.changed) change();
        list.ops.clear();
        list.changed = false;
    }
    void change() {
        changed_[current_] = true;
        op_changed_ = true;
    }

    void emit_path() {
        if (path_.empty()) return;
        auto& b = bytes_[current_];
        b.insert(b.end(), path_.bytes.begin(), path_.bytes.end());
        // A path written out at the end of a stream goes on from its current point in the next.
        const Point current = path_.current;
        path_.clear();
        path_.current = current;
    }

    // Content of a hidden layer paints nothing, yet the state it sets holds for what follows
    // it: colours, line styles, the CTM and the graphics-state stack, text objects, fonts and
    // positions, and clips. Only what paints goes; shown text becomes the advance it made.
    void hidden_state(const Op& op) {
        const std::string_view n = op.name;
        if (op.image || n == "Do" || n == "sh") return;
        if (is_path_construction(n)) return buffer_path(op);
        if (is_path_painting(n)) {
            if (path_.clip) return paint(Op("n", {}));
            path_.clear();
            return;
        }
        if (n == "Tj" || n == "TJ" || n == "'" || n == "\"") {
            if (!writing_) return;
            scope_.hide_all_text = true;
            judge(op);
            scope_.hide_all_text = false;
            return;
        }
        judge(op);
    }

    bool hidden_filter_drops(const Op& op) {
        const bool inside = !sections_.empty() && sections_.back();
        if (op.name == "BDC" && op.operands.size() >= 2 && op.operands[0].as_name() == "OC") {
            bool hidden = false;
            const Object& props = op.operands[1];
            if (const auto n = props.as_name()) {
                if (const Object* found = properties_.get(*n))
                    hidden = scope_.layer_hidden(doc_, *found);
            } else {
                hidden = scope_.layer_hidden(doc_, props);
            }
            sections_.push_back(inside || hidden);
            if (!inside && hidden) ++hidden_sections_;
            return inside || hidden;
        }
        if (op.name == "BMC" || op.name == "BDC") {
            sections_.push_back(inside);
            return inside;
        }
        if (op.name == "EMC") {
            if (sections_.empty()) return false;
            const bool popped = sections_.back();
            sections_.pop_back();
            return popped;
        }
        return inside;
    }

    void judge(const Op& op) {
        const std::string_view n = op.name;
        if (is_path_construction(n)) return buffer_path(op);
        if (is_path_painting(n)) return paint(op);
        emit_path();
        if (op.image) return inline_image(op);
        if (n == "Do") return xobject(op);
        if (n == "sh") {
            if (scope_.count_only) return emit(op);
            OpList list;
            const bool kept = Walk::shading(walk_.gs, scope_.marks, op, list);
            if (!kept) ++scope_.stats.shadings_clipped;
            emit_list(list);
            if (kept) emit(op);
            return;
        }
        if (n == "BDC" && writing_ && op.operands.size() >= 2 && !sections_open_.empty() &&
            sections_open_.back().record == SIZE_MAX) {
            MarkedRecord r{current_, bytes_[current_].size(), 0, op};
            emit(op);
            r.end = bytes_[current_].size();
            sections_open_.back().record = records_.size();
            records_.push_back(std::move(r));
            return;
        }
        if (n == "gs" && soft_mask(op)) return;
        if (n == "q" || n == "Q" || n == "cm" || n == "gs" || n == "Tf") {
            walk_.graphics_state(doc_, scope_, op);
            return emit(op);
        }
        if (n == "Tj" || n == "TJ" || n == "'" || n == "\"") {
            OpList list;
            const bool kept = walk_.show_text(scope_, op, list);
            emit_list(list);
            if (kept) emit(op);
            return;
        }
        text_state(op);
        emit(op);
    }

    void text_state(const Op& op) {
        const std::string_view n = op.name;
        Gs& gs = walk_.gs;
        if (n == "BT") {
            walk_.tm = walk_.tlm = Matrix{};
        } else if (n == "Tc") {
            gs.char_spacing = first_number_or(op, 0);
        } else if (n == "Tw") {
            gs.word_spacing = first_number_or(op, 0);
        } else if (n == "TL") {
            gs.leading = first_number_or(op, 0);
        } else if (n == "Ts") {
            gs.rise = first_number_or(op, 0);
        } else if (n == "w") {
            gs.line_width = std::fabs(first_number_or(op, 1.0));
        } else if (n == "Tz") {
            gs.h_scale = first_number_or(op, 100) / 100.0;
        } else if (n == "Tr") {
            gs.render_mode = 0;
            if (!op.operands.empty()) {
                const Object& v = op.operands.front();
                if (const auto* i = std::get_if<std::int64_t>(&v.value)) {
                    gs.render_mode = *i;
                } else if (const auto* r = std::get_if<double>(&v.value); r && !std::isnan(*r)) {
                    constexpr double kMax = 9.2e18;
                    gs.render_mode = static_cast<std::int64_t>(std::clamp(std::trunc(*r), -kMax, kMax));
                }
            }
        } else if (n == "Td" || n == "TD") {
            if (const auto t = op.nums<2>()) {
                walk_.tlm = translation((*t)[0], (*t)[1]).then(walk_.tlm);
                walk_.tm = walk_.tlm;
                if (n == "TD") gs.leading = -(*t)[1];
            }
        } else if (n == "T*") {
            walk_.tlm = translation(0, -gs.leading).then(walk_.tlm);
            walk_.tm = walk_.tlm;
        } else if (n == "Tm") {
            if (const auto m = op.nums<6>()) {
                walk_.tm = walk_.tlm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
            }
        }
    }

    void buffer_path(const Op& op) {
        const Matrix& ctm = walk_.gs.ctm;
        const std::string_view n = op.name;
        const auto page_point = [&](double x, double y) {
            const auto p = apply(ctm, x, y);
            path_.widen(p.first, p.second);
            return Point{p.first, p.second};
        };
        // A subpath starts at m and at re; anything drawn before a first m starts one too.
        const auto open_subpath = [&](Point from) {
            if (!path_.subpaths.empty()) path_.subpaths.back().end = path_.bytes.size();
            path_.subpaths.push_back({path_.bytes.size(), 0, from, {}, false});
        };
        const auto current_subpath = [&]() -> Subpath& {
            if (path_.subpaths.empty()) open_subpath(page_point(path_.current.first, path_.current.second));
            return path_.subpaths.back();
        };
        std::vector<double> v;
        for (const Object& o : op.operands)
            if (is_number(o)) v.push_back(*o.as_f64());
        if (n == "re") {
            if (const auto r = op.nums<4>()) {
                const auto [x, y, w, h] = *r;
                open_subpath(page_point(x, y));
                auto& sub = path_.subpaths.back();
                for (const auto& [px, py] : {std::pair{x + w, y}, std::pair{x + w, y + h},
                                             std::pair{x, y + h}})
                    sub.segments.push_back({{}, {}, page_point(px, py), false});
                sub.closed = true;
                sub.rect = true;
                path_.current = {x, y};
            }
        } else if (n == "W" || n == "W*") {
            path_.clip = true;
        } else if (n == "h") {
            if (!path_.subpaths.empty()) {
                path_.subpaths.back().closed = true;
                // After h the current point is the subpath's start; a later segment without an m
                // starts a new subpath there.
                const Point from = path_.subpaths.back().from;
                if (const auto inverse = ctm.invert())
                    path_.current = apply(*inverse, from.first, from.second);
            }
        } else if (n == "m" && v.size() >= 2) {
            open_subpath(page_point(v[0], v[1]));
            path_.current = {v[0], v[1]};
        } else if (n == "l" && v.size() >= 2) {
            Subpath& sub = current_subpath();
            sub.segments.push_back({{}, {}, page_point(v[0], v[1]), false});
            path_.current = {v[0], v[1]};
        } else if ((n == "c" && v.size() >= 6) || ((n == "v" || n == "y") && v.size() >= 4)) {
            Subpath& sub = current_subpath();
            Point c1, c2, to;
            if (n == "c") {
                c1 = page_point(v[0], v[1]);
                c2 = page_point(v[2], v[3]);
                to = page_point(v[4], v[5]);
                path_.current = {v[4], v[5]};
            } else if (n == "v") {
                c1 = page_point(path_.current.first, path_.current.second);
                c2 = page_point(v[0], v[1]);
                to = page_point(v[2], v[3]);
                path_.current = {v[2], v[3]};
            } else {
                c1 = page_point(v[0], v[1]);
                c2 = to = page_point(v[2], v[3]);
                path_.current = {v[2], v[3]};
            }
            sub.segments.push_back({c1, c2, to, true});
        }
        if (writing_) quorvant_content::write_op(op, path_.bytes);
        if (!path_.subpaths.empty()) path_.subpaths.back().end = path_.bytes.size();
        path_.pending = true;
    }

    // What painting the pending path does to the marks: it stays as it is; it goes whole (its
    // filled area crosses a mark's edge, or holds a mark in a way one hole can't undo); or it
    // is rewritten, with holes cut out of its fill where it holds a mark whole and without the
    // subpaths whose stroke enters one.
    struct PathPlan {
        bool keep = true;
        bool remove = false;
        std::vector<Area> holes;
        std::vector<int> hole_turns;  // +1 drawn counter-clockwise on the page, -1 clockwise
        std::vector<bool> stroked;    // per subpath: still stroked
    };

    // Whether the path's box comes near enough to the mark to be judged: a fill's must overlap
    // it, a stroke's (a straight line's box may have no width) must meet it grown by the reach.
    static bool near_mark(const Area& box, const Area& mark, bool strokes, double reach) {
        if (!strokes) return overlaps(box, mark);
        return std::min(box[2], mark[2] + reach) >= std::max(box[0], mark[0] - reach) &&
               std::min(box[3], mark[3] + reach) >= std::max(box[1], mark[1] - reach);
    }

    // How far a stroke paints beyond its path on the page: half the line width, doubled for
    // joins and caps; a zero-width line still paints a pixel.
    double stroke_reach() const {
        const Matrix& m = walk_.gs.ctm;
        const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
        const double reach = walk_.gs.line_width * scale;
        return std::isfinite(reach) ? std::max(0.5, reach) : 1e9;
    }

    PathPlan plan_path(bool fills, bool strokes, bool even_odd, bool closes) const {
        PathPlan plan;
        std::vector<std::vector<Point>> rings;
        rings.reserve(path_.subpaths.size());
        for (const Subpath& sub : path_.subpaths) rings.push_back(polyline(sub));
        plan.stroked.assign(rings.size(), true);
        const double reach = stroke_reach();
        // A path within a mark goes whole, as the mark's own box would.
        if (Scope::covered(scope_.marks, *path_.box)) {
            plan.keep = false;
            plan.remove = true;
            return plan;
        }
        for (const Area& mark : scope_.marks) {
            const Area grown{mark[0] - reach, mark[1] - reach, mark[2] + reach, mark[3] + reach};
            if (!near_mark(*path_.box, mark, strokes, reach)) continue;
            if (fills && overlaps(*path_.box, mark)) {
                // An edge along the mark's own, as a hole cut earlier leaves it, is no crossing.
                constexpr double kEdge = 0.01;
                const Area inner{mark[0] + kEdge, mark[1] + kEdge, mark[2] - kEdge, mark[3] - kEdge};
                for (const auto& ring : rings) {
                    if (line_enters(ring, true, inner)) {
                        plan.keep = false;
                        plan.remove = true;
                        return plan;
                    }
                }
                const Point centre{(mark[0] + mark[2]) / 2, (mark[1] + mark[3]) / 2};
                const int w = winding(rings, centre);
                const bool inside = even_odd ? (w % 2 != 0) : w != 0;
                if (inside) {
                    if (!even_odd && w != 1 && w != -1) {
                        plan.keep = false;
                        plan.remove = true;
                        return plan;
                    }
                    plan.keep = false;
                    plan.holes.push_back(mark);
                    plan.hole_turns.push_back(w > 0 ? -1 : 1);
                }
            }
            if (strokes) {
                for (std::size_t i = 0; i < rings.size(); ++i) {
                    const bool closed = path_.subpaths[i].closed || (closes && i + 1 == rings.size());
                    if (plan.stroked[i] && line_enters(rings[i], closed, grown)) {
                        plan.stroked[i] = false;
                        plan.keep = false;
                    }
                }
            }
        }
        // Holes that overlap cancel each other out where they meet.
        for (std::size_t i = 0; i < plan.holes.size(); ++i)
            for (std::size_t j = i + 1; j < plan.holes.size(); ++j)
                if (overlaps(plan.holes[i], plan.holes[j])) plan.remove = true;
        return plan;
    }

    // The hole of one mark as a closed subpath in the path's own space.
    bool write_hole(const Area& mark, int turns, std::vector<std::uint8_t>& out) const {
        const auto inverse = walk_.gs.ctm.invert();
        if (!inverse) return false;
        std::array<Point, 4> corners{Point{mark[0], mark[1]}, Point{mark[2], mark[1]},
                                     Point{mark[2], mark[3]}, Point{mark[0], mark[3]}};
        if (turns < 0) std::reverse(corners.begin(), corners.end());
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const auto [x, y] = apply(*inverse, corners[k].first, corners[k].second);
            // Written exactly: a hole rounded into the mark would read as a fill crossing it.
            const auto exact = [](double v) { return std::isfinite(v) ? Object::real(v) : Object::integer(0); };
            quorvant_content::write_op(Op(k == 0 ? "m" : "l", {exact(x), exact(y)}), out);
        }
        quorvant_content::write_op(Op("h", {}), out);
        return true;
    }

    void append_subpath(const Subpath& sub) {
        auto& b = bytes_[current_];
        b.insert(b.end(), path_.bytes.begin() + static_cast<std::ptrdiff_t>(sub.start),
                 path_.bytes.begin() + static_cast<std::ptrdiff_t>(sub.end));
    }

    // Writes what is left of the path under the plan; false when nothing could be kept.
    bool rewrite_path(const Op& op, const PathPlan& plan, bool fills, bool closes) {
        const std::string_view n = op.name;
        const bool even_odd = n.ends_with('*');
        if (fills) {
            for (const Subpath& sub : path_.subpaths) append_subpath(sub);
            for (std::size_t i = 0; i < plan.holes.size(); ++i)
                if (!write_hole(plan.holes[i], plan.hole_turns[i], bytes_[current_])) return false;
            emit(Op(even_odd ? "f*" : "f", {}));
        }
        const bool strokes = n != "f" && n != "F" && n != "f*";
        if (strokes) {
            bool any = false;
            for (std::size_t i = 0; i < path_.subpaths.size(); ++i) {
                if (!plan.stroked[i]) continue;
                append_subpath(path_.subpaths[i]);
                any = true;
            }
            // A closing operator closes the last subpath only: it stays when that one does.
            const bool close_last = closes && !plan.stroked.empty() && plan.stroked.back();
            if (any) emit(Op(close_last ? "s" : "S", {}));
            if (!any && !fills) return false;
        }
        path_.clear();
        return true;
    }

    void paint(const Op& op) {
        const std::string_view n = op.name;
        const bool fills = n != "S" && n != "s";
        const bool strokes = n == "S" || n == "s" || n.starts_with('B') || n.starts_with('b');
        const bool judged = path_.box && n != "n" && !scope_.marks.empty() && !scope_.area;
        const double reach = judged && strokes ? stroke_reach() : 0.0;
        const bool near =
            judged && std::any_of(scope_.marks.begin(), scope_.marks.end(), [&](const Area& m) {
                return near_mark(*path_.box, m, strokes, reach);
            });
        if (!near) {
            emit_path();
            return emit(op);
        }
        const bool closes = n == "s" || n == "b" || n == "b*";
        const PathPlan plan = plan_path(fills, strokes, n.ends_with('*'), closes);
        if (plan.keep) {
            emit_path();
            return emit(op);
        }
        // What the check counts is shape left under a mark: a fill that crosses one or lies in
        // one, a stroke that enters one. A fill that holds a mark whole shows only its colour
        // there, and so does one rectangle filled within it, as the overlay's own box is.
        if (scope_.count_only) {
            const bool one_box = fills && !strokes && path_.subpaths.size() == 1 &&
                                 path_.subpaths.front().rect &&
                                 Scope::covered(scope_.marks, *path_.box);
            const bool shape = (plan.remove && !one_box) ||
                               std::find(plan.stroked.begin(), plan.stroked.end(), false) !=
                                   plan.stroked.end();
            if (shape) ++walk_.out.findings;
            emit_path();
            return emit(op);
        }
        change();
        // A path that also clips keeps clipping while it paints nothing: dropping the clip would
        // uncover whatever the document clipped away after it, far from the mark too.
        if (path_.clip) {
            ++scope_.stats.paths_removed;
            emit_path();
            return emit(Op("n", {}));
        }
        if (!plan.remove) {
            const std::size_t mark = bytes_[current_].size();
            if (rewrite_path(op, plan, fills, closes)) return;
            bytes_[current_].resize(mark);
        }
        ++scope_.stats.paths_removed;
        path_.clear();
    }

    std::optional<Area> first_overlap(const Area& box) const {
        for (const Area& m : scope_.marks)
            if (overlaps(box, m)) return m;
        return std::nullopt;
    }

    void inline_image(const Op& op) {
        const Area box = area_of(walk_.gs.ctm.bbox({0, 0, 1, 1}));
        if (!first_overlap(box)) return emit(op);
        if (scope_.count_only) {
            ++walk_.out.findings;
            return emit(op);
        }
        ++scope_.stats.images_removed;
        change();
    }

    void drop_xobject(const std::string& name, ObjRef ref) {
        walk_.out.dropped_names.push_back(name);
        walk_.out.dropped_refs.push_back(ref);
        change();
    }

    void xobject(const Op& op) {
        if (op.operands.empty()) return emit(op);
        const auto name_view = op.operands.back().as_name();
        if (!name_view) return emit(op);
        const std::string name(*name_view);
        const Object* entry = walk_.xobjects.get(name);
        const auto ref = entry ? entry->as_ref() : std::nullopt;
        if (!ref) return emit(op);
        const auto target = doc_.get(ref->num);
        const auto* stream = target ? target->as_stream() : nullptr;
        if (!stream) return emit(op);
        const Dict& dict = stream->dict;

        if (const Object* oc = dict.get("OC")) {
            bool hidden = false;
            if (oc->as_ref()) {
                hidden = scope_.layer_hidden(doc_, *oc);
            } else if (const auto cached = scope_.layer_cache.find(*ref);
                       cached != scope_.layer_cache.end()) {
                hidden = cached->second;
            } else {
                hidden = scope_.layer_hidden(doc_, *oc);
                scope_.layer_cache.emplace(*ref, hidden);
            }
            if (hidden) {
                ++scope_.hidden_count;
                if (!scope_.count_only) return drop_xobject(name, *ref);
            }
        }

        const auto subtype = dict.name("Subtype");
        if (subtype == "Image") return image_xobject(op, name, *ref, *stream);
        if (subtype == "Form") return form_xobject(op, name, *ref, *stream);
        emit(op);
    }

    // A form that cannot be followed: gone in the apply pass, so nothing under a mark survives
    // through it; in a count-only pass it is hidden content when hidden content is counted.
    void form_not_followed(const Op& op, const std::string& name, ObjRef ref) {
        if (!scope_.count_only) {
            ++scope_.stats.forms_removed;
            return drop_xobject(name, ref);
        }
        if (scope_.area || scope_.drop_hidden_layers) ++scope_.hidden_count;
        emit(op);
    }

    // The page's decode allowance ran out: the apply pass keeps the Do and fails the page; a
    // count-only pass counts it as something that could still be there.
    void form_over_budget(const Op& op, quorvant_cos::CosError error) {
        if (!scope_.count_only) {
            walk_.out.error = std::move(error);
        } else if (scope_.area || scope_.drop_hidden_layers) {
            ++scope_.hidden_count;
        } else {
            ++walk_.out.findings;
        }
        emit(op);
    }

    // The resources a form or group draws with: its own, or those of the content drawing it.
    Dict own_resources(const Dict& dict) const {
        const Object* own = dict.get("Resources");
        const auto resolved = own ? doc_.resolve(*own) : nullptr;
        const Dict* d = resolved ? dict_of(*resolved) : nullptr;
        return d ? *d : resources_;
    }

    // Walks nested content (a form's, a soft-mask group's) one level deeper, with fonts of its
    // own, and takes what it found, removed and copied into this walk's output; the rest (its
    // new bytes and resource changes) is the caller's.
    Output walk_nested(const std::vector<std::vector<std::uint8_t>>& piece, const Dict& resources,
                       const Gs& gs) {
        ++scope_.depth;
        auto fonts = std::move(scope_.fonts);
        scope_.fonts.clear();
        Output sub = process_from(doc_, scope_, piece, resources, gs);
        scope_.fonts = std::move(fonts);
        --scope_.depth;
        Output& out = walk_.out;
        out.findings += sub.findings;
        out.vertical_text = out.vertical_text || sub.vertical_text;
        out.unreadable = out.unreadable || sub.unreadable;
        out.dropped_refs.insert(out.dropped_refs.end(), sub.dropped_refs.begin(),
                                sub.dropped_refs.end());
        std::move(sub.retired.begin(), sub.retired.end(), std::back_inserter(out.retired));
        std::move(sub.copies.begin(), sub.copies.end(), std::back_inserter(out.copies));
        sub.retired.clear();
        sub.copies.clear();
        if (sub.error && !out.error) out.error = std::move(sub.error);
        return sub;
    }

    void form_xobject(const Op& op, const std::string& name, ObjRef ref,
                      const quorvant_cos::Stream& stream) {
        const Dict& dict = stream.dict;
        const Matrix m = form_matrix(doc_, dict).then(walk_.gs.ctm);
        const bool redacting = !scope_.area && !scope_.drop_hidden_layers;
        if (const auto bbox = form_bbox(doc_, dict); bbox && redacting) {
            const Area box = area_of(m.bbox({(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]}));
            if (!first_overlap(box)) return emit(op);
        }
        if (scope_.depth > kMaxFormDepth) return form_not_followed(op, name, ref);
        if (scope_.budget.streams_left == 0) {
            return form_over_budget(
                op, quorvant_cos::CosError::decode(
                        "the page draws more than " +
                        std::to_string(quorvant_cos::budget::kDefaultStreams) + " form XObjects"));
        }
        --scope_.budget.streams_left;
        auto decoded = scope_.budget.charge(stream, SIZE_MAX,
                                            &quorvant_cos::Stream::decoded_strict_within_counted);
        if (!decoded) {
            // Bad data of the form's own is never copied from recovered bytes.
            if (scope_.budget.remaining > 0) return form_not_followed(op, name, ref);
            return form_over_budget(op, decoded.error());
        }

        const Dict form_resources = own_resources(dict);
        Gs gs = walk_.gs;
        gs.ctm = m;
        const std::vector<std::vector<std::uint8_t>> piece{std::move(*decoded)};
        Output sub = walk_nested(piece, form_resources, gs);
        Output& out = walk_.out;
        if (scope_.count_only) return emit(op);

        std::optional<std::vector<std::uint8_t>> fresh_bytes;
        if (!sub.contents.empty()) fresh_bytes = std::move(sub.contents.front());
        if (!fresh_bytes && sub.added_xobjects.empty() && sub.dropped_names.empty() &&
            sub.added_ext_gstates.empty())
            return emit(op);
        auto key = std::pair{ref, copy_key(fresh_bytes, sub)};
        if (const auto made = scope_.form_copies.find(key); made != scope_.form_copies.end())
            return draw_copy(name, ref, made->second);
        auto copied = form_copy(stream, form_resources, fresh_bytes, sub);
        if (!copied) {
            out.error = std::move(copied.error());
            return emit(op);
        }
        const ObjRef added = doc_.add(Object(std::move(copied->first)));
        scope_.form_copies.emplace(std::move(key), added);
        auto marked = tags::touched(doc_, form_resources, piece.front(),
                                    fresh_bytes ? std::span<const std::uint8_t>(*fresh_bytes)
                                                : std::span<const std::uint8_t>(piece.front()));
        out.copies.push_back({ref, added, std::move(marked.changed), std::move(marked.emptied)});
        std::move(copied->second.begin(), copied->second.end(), std::back_inserter(out.retired));
        ++scope_.stats.forms_copied;
        draw_copy(name, ref, added);
    }

    // A graphics state whose soft mask is a group that meets a mark: the group is content like a
    // form's, which can show the very text the mark covers. The count-only pass counts what is
    // under the marks in it; the apply pass rewrites it into a copy, named by a copy of the
    // mask and of the graphics state under a fresh name, and the gs names the copy. True when
    // the gs was written out here.
    bool soft_mask(const Op& op) {
        if (scope_.area || scope_.drop_hidden_layers || scope_.marks.empty()) return false;
        if (op.operands.empty()) return false;
        const auto name_view = op.operands[0].as_name();
        if (!name_view) return false;
        const std::string name(*name_view);
        const Object* entry = walk_.ext_gstates.get(name);
        const auto state_obj = entry ? doc_.resolve(*entry) : nullptr;
        const Dict* state = state_obj ? state_obj->as_dict() : nullptr;
        const Object* mask_entry = state ? state->get("SMask") : nullptr;
        const auto mask_obj = mask_entry ? doc_.resolve(*mask_entry) : nullptr;
        const Dict* mask = mask_obj ? mask_obj->as_dict() : nullptr;
        const Object* group_entry = mask ? mask->get("G") : nullptr;
        const auto group_ref = group_entry ? group_entry->as_ref() : std::nullopt;
        if (!group_ref) return false;
        const auto group_obj = doc_.get(group_ref->num);
        const auto* group = group_obj ? group_obj->as_stream() : nullptr;
        if (!group) return false;
        const Matrix m = form_matrix(doc_, group->dict).then(walk_.gs.ctm);
        if (const auto bbox = form_bbox(doc_, group->dict)) {
            const Area box = area_of(m.bbox({(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]}));
            if (!first_overlap(box)) return false;
        }
        // A group that can't be read can't be shown clean: the page is refused.
        if (scope_.depth > kMaxFormDepth || scope_.budget.streams_left == 0) {
            walk_.out.unreadable = true;
            return false;
        }
        --scope_.budget.streams_left;
        auto decoded = scope_.budget.charge(*group, SIZE_MAX,
                                            &quorvant_cos::Stream::decoded_strict_within_counted);
        if (!decoded) {
            walk_.out.unreadable = true;
            return false;
        }
        const Dict group_resources = own_resources(group->dict);
        // A soft mask's group starts from the initial graphics state, in the space of the gs.
        Gs gs = Gs::initial();
        gs.ctm = m;
        const std::vector<std::vector<std::uint8_t>> piece{std::move(*decoded)};
        Output sub = walk_nested(piece, group_resources, gs);
        Output& out = walk_.out;
        if (scope_.count_only) return false;
        std::optional<std::vector<std::uint8_t>> fresh_bytes;
        if (!sub.contents.empty()) fresh_bytes = std::move(sub.contents.front());
        if (!fresh_bytes && sub.added_xobjects.empty() && sub.dropped_names.empty() &&
            sub.added_ext_gstates.empty())
            return false;
        auto copied = form_copy(*group, group_resources, fresh_bytes, sub);
        if (!copied) {
            out.error = std::move(copied.error());
            return false;
        }
        std::move(copied->second.begin(), copied->second.end(), std::back_inserter(out.retired));
        const ObjRef group_copy = doc_.add(Object(std::move(copied->first)));
        Dict mask_copy = *mask;
        mask_copy.set("G", Object(group_copy));
        Dict state_copy = *state;
        state_copy.set("SMask", Object(std::move(mask_copy)));
        const ObjRef added = doc_.add(Object(std::move(state_copy)));
        const std::string fresh = fresh_name(scope_, walk_.ext_gstates);
        walk_.ext_gstates.set(fresh, Object(added));
        out.added_ext_gstates.emplace_back(fresh, added);
        ++scope_.stats.forms_copied;
        const Op renamed("gs", {Object::name(fresh)});
        walk_.graphics_state(doc_, scope_, renamed);
        change();
        emit(renamed);
        return true;
    }

    // What makes two copies of one form the same: the new content and the XObjects its walk
    // added and dropped.
    static std::string copy_key(const std::optional<std::vector<std::uint8_t>>& bytes,
                                const Output& sub) {
        std::string key = bytes ? std::string(bytes->begin(), bytes->end()) + '\0' : std::string(1, '\1');
        for (const auto& [n, r] : sub.added_xobjects)
            key += n + ' ' + r.to_string() + '\0';
        for (const auto& n : sub.dropped_names) key += n + '\0';
        for (const auto& [n, r] : sub.added_ext_gstates) key += n + ' ' + r.to_string() + '\0';
        return key;
    }

    // The Do names the copy, under the name this content already gives it or a fresh one.
    void draw_copy(const std::string& name, ObjRef ref, ObjRef copy) {
        std::optional<std::string> known;
        for (const auto& [n, v] : walk_.xobjects)
            if (v.as_ref() == copy) known = n;
        if (!known) {
            known = fresh_name(scope_, walk_.xobjects);
            walk_.xobjects.set(*known, Object(copy));
            walk_.out.added_xobjects.emplace_back(*known, copy);
        }
        drop_xobject(name, ref);
        emit(Op("Do", {Object::name(*known)}));
    }

    // The rewritten form as a new stream for this page only, with the property values its
    // pruned resources retired. The form itself stays for everything else that draws it.
    quorvant_core::Result<std::pair<quorvant_cos::Stream, std::vector<Object>>,
                          quorvant_cos::CosError>
    form_copy(const quorvant_cos::Stream& stream, const Dict& form_resources,
              const std::optional<std::vector<std::uint8_t>>& fresh_bytes, const Output& sub) {
        Dict dict = stream.dict;
        dict.remove("Length");
        Dict resources = form_resources;
        std::vector<Object> retired;
        if (!sub.added_xobjects.empty() || !sub.dropped_names.empty()) {
            Dict xobjects = res_dict(doc_, resources, "XObject");
            if (fresh_bytes)
                prune::prune(xobjects, sub.dropped_names,
                             std::span<const std::vector<std::uint8_t>>(&*fresh_bytes, 1));
            for (const auto& [n, r] : sub.added_xobjects) xobjects.set(n, Object(r));
            resources.set("XObject", Object(std::move(xobjects)));
        }
        if (!sub.added_ext_gstates.empty()) {
            Dict states = res_dict(doc_, resources, "ExtGState");
            for (const auto& [n, r] : sub.added_ext_gstates) states.set(n, Object(r));
            resources.set("ExtGState", Object(std::move(states)));
        }
        if (fresh_bytes) {
            const std::span<const std::vector<std::uint8_t>> content(&*fresh_bytes, 1);
            auto removed = prune::prune_properties(doc_, resources, content);
            if (!removed) return std::unexpected(removed.error());
            retired = std::move(*removed);
            if (auto r = prune::prune_form_resources(doc_, resources, *fresh_bytes); !r)
                return std::unexpected(r.error());
            if (auto r = prune::prune_unused_states(doc_, resources, content); !r)
                return std::unexpected(r.error());
            if (auto r = type3::prune_type3_from_resources(doc_, resources, content); !r)
                return std::unexpected(r.error());
        }
        if (!(resources == form_resources)) dict.set("Resources", Object(std::move(resources)));
        quorvant_cos::Stream copy = fresh_bytes ? quorvant_cos::Stream::flate(std::move(dict), *fresh_bytes)
                                                : quorvant_cos::Stream(std::move(dict), stream.data);
        return std::pair{std::move(copy), std::move(retired)};
    }

    void image_xobject(const Op& op, const std::string& name, ObjRef ref,
                       const quorvant_cos::Stream& stream) {
        const Area box = area_of(walk_.gs.ctm.bbox({0, 0, 1, 1}));
        if (!first_overlap(box)) return emit(op);
        // The check counts an image that still shows something under a mark: one the apply
        // pass would have removed whole, or one with a pixel there not yet cleared.
        if (scope_.count_only) {
            if (Scope::covered(scope_.marks, box) ||
                image::shows_under(doc_, stream, walk_.gs.ctm, scope_.marks, &scope_.budget))
                ++walk_.out.findings;
            return emit(op);
        }
        auto remove_whole = [&] {
            ++scope_.stats.images_removed;
            drop_xobject(name, ref);
        };
        if (Scope::covered(scope_.marks, box)) return remove_whole();
        auto cleared = image::clear(doc_, stream, walk_.gs.ctm, scope_.marks, &scope_.budget);
        if (std::holds_alternative<image::Unchanged>(cleared)) return emit(op);
        if (std::holds_alternative<image::Remove>(cleared)) return remove_whole();
        const ObjRef added = doc_.add(Object(std::move(std::get<quorvant_cos::Stream>(cleared))));
        const std::string fresh = fresh_name(scope_, walk_.xobjects);
        walk_.xobjects.set(fresh, Object(added));
        walk_.out.added_xobjects.emplace_back(fresh, added);
        drop_xobject(name, ref);
        ++scope_.stats.images_cleared;
        emit(Op("Do", {Object::name(fresh)}));
    }

    Document& doc_;
    Scope& scope_;
    std::span<const std::vector<std::uint8_t>> pieces_;
    const Dict& resources_;
    Walk walk_;
    Dict properties_;
    std::vector<std::vector<std::uint8_t>> bytes_;
    std::vector<bool> changed_;
    std::size_t current_ = 0;
    PendingPath path_;
    bool writing_ = true;
    std::vector<bool> sections_;
    std::uint64_t hidden_sections_ = 0;
    // Marked-content clean-up (apply pass): the open sections as parsed and the BDCs written.
    std::vector<OpenSection> sections_open_;
    std::vector<MarkedRecord> records_;
    bool op_changed_ = false;
};

}  // namespace

bool overlaps(const Area& a, const Area& b) {
    for (double v : a)
        if (std::isnan(v)) return false;
    for (double v : b)
        if (std::isnan(v)) return false;
    return std::min(a[2], b[2]) > std::max(a[0], b[0]) &&
           std::min(a[3], b[3]) > std::max(a[1], b[1]);
}

bool glyph_under(const Area& glyph, const Area& mark) {
    const double bw = glyph[2] - glyph[0];
    const double bh = glyph[3] - glyph[1];
    const double ox = std::min(glyph[2], mark[2]) - std::max(glyph[0], mark[0]);
    const double oy = std::min(glyph[3], mark[3]) - std::max(glyph[1], mark[1]);
    return ox > std::min(0.2 * bw, 1.0) && oy > std::min(0.2 * bh, 1.0);
}

Object number(double v) {
    if (!std::isfinite(v)) return Object::integer(0);
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return Object::integer(static_cast<std::int64_t>(v));
    const double scaled = std::round(v * 10'000.0);
    if (!std::isfinite(scaled)) return Object::real(v);
    const double r = scaled / 10'000.0;
    if (r == std::trunc(r) && std::fabs(r) < 1e15) return Object::integer(static_cast<std::int64_t>(r));
    return Object::real(r);
}

// ---- Scope ----

bool Scope::covered(std::span<const Area> marks, const Area& box) {
    constexpr double kTolerance = 0.01;
    return std::any_of(marks.begin(), marks.end(), [&](const Area& m) {
        return box[0] >= m[0] - kTolerance && box[1] >= m[1] - kTolerance &&
               box[2] <= m[2] + kTolerance && box[3] <= m[3] + kTolerance;
    });
}

bool Scope::layer_hidden(const Document& doc, const Object& value) {
    if (!drop_hidden_layers) return false;
    const auto ref = value.as_ref();
    if (ref) {
        if (const auto it = verdicts.find(*ref); it != verdicts.end()) return it->second;
        if (hidden_groups.contains(*ref)) {
            verdicts.emplace(*ref, true);
            return true;
        }
    }
    const auto resolved = doc.resolve(value);
    const Dict* d = resolved ? dict_of(*resolved) : nullptr;
    if (!d || d->name("Type") != "OCMD") return false;

    std::vector<ObjRef> members;
    if (const Object* ocgs = d->get("OCGs")) {
        const auto list = doc.resolve(*ocgs);
        if (const auto* array = list ? list->as_array() : nullptr) {
            for (const Object& e : *array)
                if (const auto r = e.as_ref()) members.push_back(*r);
        } else if (const auto r = ocgs->as_ref()) {
            members.push_back(*r);
        }
    }
    auto is_hidden = [&](ObjRef r) { return hidden_groups.contains(r); };
    const bool some_hidden = std::any_of(members.begin(), members.end(), is_hidden);
    const bool all_hidden = std::all_of(members.begin(), members.end(), is_hidden);

    bool hidden = false;
    const Object* ve = d->get("VE");
    if (ve) {
        Path path;
        std::uint32_t nodes = kExpressionNodes;
        switch (visibility_expression(doc, *ve, 0, path, nodes)) {
        case Visibility::Off: hidden = true; break;
        case Visibility::On: hidden = false; break;
        case Visibility::Undecidable: {
            if (some_hidden) {
                hidden = true;
            } else {
                Path again;
                std::uint32_t budget_left = kExpressionNodes;
                hidden = expression_mentions_hidden(doc, *ve, 0, again, budget_left);
            }
            break;
        }
        }
    } else if (members.empty()) {
        hidden = false;
    } else {
        const Object* p = d->get("P");
        const auto policy_obj = p ? doc.resolve(*p) : nullptr;
        const auto policy = policy_obj ? policy_obj->as_name() : std::nullopt;
        if (!p || policy == "AnyOn") {
            hidden = all_hidden;
        } else if (policy == "AllOn") {
            hidden = some_hidden;
        } else if (policy == "AnyOff") {
            hidden = !some_hidden;
        } else if (policy == "AllOff") {
            hidden = !all_hidden;
        } else {
            hidden = some_hidden;
        }
    }

    if (!hidden) {
        for (ObjRef m : members)
            if (is_hidden(m)) keep.insert(m);
        if (ve) {
            std::unordered_set<ObjRef> found;
            Path path;
            std::uint32_t nodes = kExpressionNodes;
            if (collect_hidden_expression_groups(doc, *ve, hidden_groups, 0, path, nodes, found))
                keep.insert(found.begin(), found.end());
            else
                keep.insert(hidden_groups.begin(), hidden_groups.end());
        }
    }
    if (ref) verdicts.emplace(*ref, hidden);
    return hidden;
}

namespace {

// Takes a reference off the walk's path when the walk returns.
struct OnPath {
    Scope::Path& path;
    std::optional<ObjRef> ref;
    ~OnPath() {
        if (ref) path.erase(*ref);
    }
};

bool is_group_by_reference(const Object& expr, const Object& resolved) {
    const Dict* d = dict_of(resolved);
    return expr.as_ref() && d && d->name("Type") == "OCG";
}

}  // namespace

Scope::Visibility Scope::visibility_expression(const Document& doc, const Object& expr,
                                               std::uint32_t level, Path& path,
                                               std::uint32_t& nodes) const {
    if (level > kMaxExpressionDepth || nodes == 0) return Visibility::Undecidable;
    --nodes;
    OnPath guard{path, std::nullopt};
    if (const auto r = expr.as_ref()) {
        if (!path.insert(*r).second) return Visibility::Undecidable;
        guard.ref = r;
    }
    const auto resolved = doc.resolve(expr);
    if (!resolved) return Visibility::Undecidable;
    if (is_group_by_reference(expr, *resolved))
        return hidden_groups.contains(*expr.as_ref()) ? Visibility::Off : Visibility::On;
    const auto* array = resolved->as_array();
    if (!array || array->size() < 2 || array->size() > 4'097) return Visibility::Undecidable;
    const auto op = (*array)[0].as_name();
    if (!op) return Visibility::Undecidable;
    const std::span<const Object> operands(array->data() + 1, array->size() - 1);
    if (*op == "Not") {
        if (operands.size() != 1) return Visibility::Undecidable;
        switch (visibility_expression(doc, operands[0], level + 1, path, nodes)) {
        case Visibility::On: return Visibility::Off;
        case Visibility::Off: return Visibility::On;
        case Visibility::Undecidable: return Visibility::Undecidable;
        }
        return Visibility::Undecidable;
    }
    if (*op != "Or" && *op != "And") return Visibility::Undecidable;
    const bool is_or = *op == "Or";
    bool any_on = false;
    bool all_on = true;
    for (const Object& operand : operands) {
        const auto v = visibility_expression(doc, operand, level + 1, path, nodes);
        if (v == Visibility::Undecidable) return Visibility::Undecidable;
        any_on = any_on || v == Visibility::On;
        all_on = all_on && v == Visibility::On;
    }
    return (is_or ? any_on : all_on) ? Visibility::On : Visibility::Off;
}

bool Scope::expression_mentions_hidden(const Document& doc, const Object& expr,
                                       std::uint32_t level, Path& path,
                                       std::uint32_t& nodes) const {
    if (nodes == 0 || level > kMaxExpressionDepth) return true;
    --nodes;
    OnPath guard{path, std::nullopt};
    if (const auto r = expr.as_ref()) {
        if (hidden_groups.contains(*r)) return true;
        if (!path.insert(*r).second) return true;
        guard.ref = r;
    }
    const auto resolved = doc.resolve(expr);
    if (!resolved) return false;
    if (const auto* array = resolved->as_array()) {
        for (const Object& e : *array)
            if (expression_mentions_hidden(doc, e, level + 1, path, nodes)) return true;
        return false;
    }
    if (const Dict* d = dict_of(*resolved)) {
        if (d->name("Type") == "OCG" && expr.as_ref())
            return hidden_groups.contains(*expr.as_ref());
        return true;
    }
    return false;
}

bool Scope::collect_hidden_expression_groups(const Document& doc, const Object& expr,
                                             const std::unordered_set<ObjRef>& hidden,
                                             std::uint32_t level, Path& path,
                                             std::uint32_t& nodes,
                                             std::unordered_set<ObjRef>& out) {
    if (level > kMaxExpressionDepth || nodes == 0) return false;
    --nodes;
    OnPath guard{path, std::nullopt};
    if (const auto r = expr.as_ref()) {
        if (!path.insert(*r).second) return false;
        guard.ref = r;
    }
    const auto resolved = doc.resolve(expr);
    if (!resolved) return false;
    if (is_group_by_reference(expr, *resolved)) {
        if (hidden.contains(*expr.as_ref())) out.insert(*expr.as_ref());
        return true;
    }
    const auto* array = resolved->as_array();
    if (!array || array->empty()) return false;
    const auto op = (*array)[0].as_name();
    if (!op) return false;
    const std::size_t operands = array->size() - 1;
    const bool fits = ((*op == "Or" || *op == "And") && operands >= 1 && operands <= 4'096) ||
                      (*op == "Not" && operands == 1);
    if (!fits) return false;
    for (std::size_t i = 1; i < array->size(); ++i)
        if (!collect_hidden_expression_groups(doc, (*array)[i], hidden, level + 1, path, nodes, out))
            return false;
    return true;
}

// ---- Gs and Walk ----

Gs Gs::initial() {
    Gs gs;
    gs.font = fallback_metrics();
    return gs;
}

void Walk::graphics_state(const Document& doc, Scope& scope, const Op& op) {
    const std::string_view n = op.name;
    if (n == "q") {
        // Deeper nesting than any real content uses: the states can't all be kept, and guessing
        // which one a Q restores could misplace text under a mark.
        if (saved.size() >= kMaxSaveDepth) {
            out.unreadable = true;
            return;
        }
        saved.push_back(gs);
    } else if (n == "Q") {
        if (saved.empty()) return;
        gs = std::move(saved.back());
        saved.pop_back();
    } else if (n == "cm") {
        if (const auto m = op.nums<6>())
            gs.ctm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(gs.ctm);
    } else if (n == "Tf") {
        if (op.operands.empty()) return;
        if (op.operands.size() >= 2 && is_number(op.operands[1]))
            gs.font_size = *op.operands[1].as_f64();
        const auto name = op.operands[0].as_name();
        if (!name) return;
        const Object* entry = fonts.get(*name);
        const auto resolved = entry ? doc.resolve(*entry) : nullptr;
        const Dict* font = resolved ? dict_of(*resolved) : nullptr;
        gs.vertical = font ? is_vertical(doc, *font) : false;
        const std::string key(*name);
        auto it = scope.fonts.find(key);
        if (it == scope.fonts.end()) {
            auto metrics = font ? std::make_shared<const Metrics>(Metrics::from_dict(doc, *font))
                                : fallback;
            it = scope.fonts.emplace(key, std::move(metrics)).first;
        }
        gs.font = it->second;
    } else if (n == "gs") {
        if (op.operands.empty()) return;
        const auto name = op.operands[0].as_name();
        if (!name) return;
        const Object* entry = ext_gstates.get(*name);
        const auto resolved = entry ? doc.resolve(*entry) : nullptr;
        const Dict* state = resolved ? resolved->as_dict() : nullptr;
        if (const Object* lw = state ? state->get("LW") : nullptr)
            if (const auto width = doc.resolve(*lw); width && is_number(*width))
                gs.line_width = std::fabs(*width->as_f64());
        const Object* font_entry = state ? state->get("Font") : nullptr;
        if (!font_entry) return;
        const auto font_value = doc.resolve(*font_entry);
        const auto* pair = font_value ? font_value->as_array() : nullptr;
        if (!pair || pair->size() != 2) return;
        const auto size = doc.resolve((*pair)[1]);
        if (!size || !is_number(*size)) return;
        const auto font_obj = doc.resolve((*pair)[0]);
        const Dict* font = font_obj ? font_obj->as_dict() : nullptr;
        gs.vertical = font ? is_vertical(doc, *font) : false;
        std::string key(1, '\0');
        key += *name;
        auto it = scope.fonts.find(key);
        if (it == scope.fonts.end()) {
            auto metrics = font ? std::make_shared<const Metrics>(Metrics::from_dict(doc, *font))
                                : fallback;
            it = scope.fonts.emplace(std::move(key), std::move(metrics)).first;
        }
        gs.font = it->second;
        gs.font_size = *size->as_f64();
    }
}

bool Walk::show_text(Scope& scope, const Op& op, OpList& list) {
    if (op.operands.empty()) return true;
    const std::string_view n = op.name;
    if (n == "\"") {
        if (is_number(op.operands[0])) gs.word_spacing = *op.operands[0].as_f64();
        if (op.operands.size() >= 2 && is_number(op.operands[1]))
            gs.char_spacing = *op.operands[1].as_f64();
    }
    if (n == "'" || n == "\"") {
        tlm = translation(0, -gs.leading).then(tlm);
        tm = tlm;
    }
    std::span<const Object> items;
    const Object& last = op.operands.back();
    if (n == "TJ") {
        if (const auto* array = last.as_array()) items = *array;
    } else {
        items = std::span<const Object>(&last, 1);
    }

    const Metrics& font = gs.font ? *gs.font : *fallback;
    if (!scope.count_only && !scope.area && !scope.marks.empty() && gs.vertical) {
        for (const Object& item : items)
            if (const auto* s = item.as_string(); s && !s->bytes.empty()) out.vertical_text = true;
    }

    const double tfs = gs.font_size;
    const double tz = gs.h_scale;
    const Matrix text_space{tfs * tz, 0, 0, tfs, 0, gs.rise};
    auto hit = [&](double w) {
        if (scope.hide_all_text) return true;
        const Matrix trm = text_space.then(tm).then(gs.ctm);
        const Area box = area_of(trm.bbox({0, font.descent, w, font.ascent}));
        const double bw = box[2] - box[0];
        const double bh = box[3] - box[1];
        if (scope.area) {
            if (gs.render_mode == 3 || gs.render_mode == 7) return true;
            const bool tiny = bw < 0.01 && bh < 0.01;
            return !tiny && !overlaps(box, *scope.area);
        }
        if (scope.marks.empty()) return false;
        if (!(bw >= 0.01) || !(bh >= 0.01)) {
            const auto [ox, oy] = apply(tm.then(gs.ctm), 0, gs.rise);
            return std::any_of(scope.marks.begin(), scope.marks.end(), [&](const Area& m) {
                return ox >= m[0] && ox <= m[2] && oy >= m[1] && oy <= m[3];
            });
        }
        return std::any_of(scope.marks.begin(), scope.marks.end(),
                           [&](const Area& m) { return glyph_under(box, m); });
    };

    // Only the apply pass rebuilds the array; the count-only pass just counts.
    const bool rebuild = !scope.count_only;
    quorvant_cos::Array result;
    std::uint64_t removed = 0;
    for (const Object& item : items) {
        if (is_number(item)) {
            const double num = *item.as_f64();
            advance(tm, -num / 1000.0 * tfs * tz);
            if (num != 0 && rebuild) push_number(result, num);
            continue;
        }
        const auto* s = item.as_string();
        if (!s) continue;
        std::string pending;
        std::size_t at = 0;
        for (const auto& part : font.codes(s->bytes)) {
            const std::size_t len = std::min(part.bytes, s->bytes.size() - at);
            const double w = font.width(part.code);
            const bool gone = hit(w);
            double tx = w * tfs + gs.char_spacing;
            if (len == 1 && part.code == 32) tx += gs.word_spacing;
            if (gone) {
                ++removed;
                if (rebuild) {
                    if (!pending.empty()) result.push_back(Object::string(std::move(pending)));
                    pending.clear();
                    if (tfs != 0) {
                        const double spacing = -tx * 1000.0 / tfs;
                        if (spacing != 0) push_number(result, spacing);
                    }
                }
            } else if (rebuild) {
                pending.append(s->bytes, at, len);
            }
            at += len;
            advance(tm, tx * tz);
        }
        if (!pending.empty()) result.push_back(Object::string(std::move(pending)));
    }

    if (removed == 0) return true;
    if (scope.count_only) {
        out.findings += removed;
        return true;
    }
    scope.stats.glyphs_removed += removed;
    list.changed = true;
    if (n == "\"") {
        list.ops.emplace_back("Tw", std::vector<Object>{number(gs.word_spacing)});
        list.ops.emplace_back("Tc", std::vector<Object>{number(gs.char_spacing)});
    }
    if (n == "'" || n == "\"") list.ops.emplace_back("T*", std::vector<Object>{});
    list.ops.emplace_back("TJ", std::vector<Object>{Object(std::move(result))});
    return false;
}

bool Walk::shading(const Gs& gs, std::span<const Area> marks, const Op& op, OpList& list) {
    const Matrix& m = gs.ctm;
    const double det = m.a * m.d - m.c * m.b;
    if (!finite(m) || !std::isfinite(det) || std::fabs(det) < 1e-12) return true;
    const auto inverse = m.invert();
    if (!inverse) return true;
    constexpr double kClamp = 1'000'000;
    constexpr double kOuter = 1'000'010;
    std::vector<Op> clips;
    auto point = [&](std::string_view name, double x, double y) {
        const auto [ux, uy] = apply(*inverse, x, y);
        clips.emplace_back(name, std::vector<Object>{number(ux), number(uy)});
    };
    for (const Area& a : marks) {
        if (!(std::max(a[0], -kClamp) < std::min(a[2], kClamp)) ||
            !(std::max(a[1], -kClamp) < std::min(a[3], kClamp)))
            continue;
        point("m", -kOuter, -kOuter);
        point("l", kOuter, -kOuter);
        point("l", kOuter, kOuter);
        point("l", -kOuter, kOuter);
        clips.emplace_back("h", std::vector<Object>{});
        point("m", a[0], a[1]);
        point("l", a[0], a[3]);
        point("l", a[2], a[3]);
        point("l", a[2], a[1]);
        clips.emplace_back("h", std::vector<Object>{});
        clips.emplace_back("W*", std::vector<Object>{});
        clips.emplace_back("n", std::vector<Object>{});
    }
    if (clips.empty()) return true;
    list.changed = true;
    list.ops.emplace_back("q", std::vector<Object>{});
    for (auto& c : clips) list.ops.push_back(std::move(c));
    list.ops.push_back(op);
    list.ops.emplace_back("Q", std::vector<Object>{});
    return false;
}

// ---- entry points ----

Output process(Document& doc, Scope& scope, std::span<const std::vector<std::uint8_t>> pieces,
               const Dict& resources) {
    return process_from(doc, scope, pieces, resources, Gs::initial());
}

Output process_from(Document& doc, Scope& scope,
                    std::span<const std::vector<std::uint8_t>> pieces, const Dict& resources,
                    const Gs& gs) {
    try {
        return Interpreter(doc, scope, pieces, resources, gs).run();
    } catch (const std::bad_alloc&) {
        // Nothing partial is handed back: the page reads as one that can't be redacted.
        Output out;
        out.contents.assign(pieces.size(), std::nullopt);
        out.unreadable = true;
        return out;
    }
}

Dict res_dict(const Document& doc, const Dict& resources, std::string_view key) {
    const Object* v = resources.get(key);
    if (!v) return {};
    const auto resolved = doc.resolve(*v);
    const Dict* d = resolved ? dict_of(*resolved) : nullptr;
    return d ? *d : Dict{};
}

std::string fresh_name(Scope& scope, const Dict& xobjects) {
    std::size_t n = scope.issued.size() + 1;
    std::string candidate;
    for (;; ++n) {
        candidate = "QVRedacted" + std::to_string(n);
        if (xobjects.get(candidate)) continue;
        if (std::find(scope.issued.begin(), scope.issued.end(), candidate) != scope.issued.end())
            continue;
        break;
    }
    scope.issued.push_back(candidate);
    return candidate;
}

bool is_vertical(const Document& doc, const Dict& font) {
    const Object* subtype = font.get("Subtype");
    const auto st = subtype ? doc.resolve(*subtype) : nullptr;
    if (!st || st->as_name() != "Type0") return false;
    const Object* encoding = font.get("Encoding");
    const auto enc = encoding ? doc.resolve(*encoding) : nullptr;
    if (!enc) return false;
    if (const auto name = enc->as_name()) return name->size() >= 2 && name->ends_with("-V");
    const auto* cmap = enc->as_stream();
    if (!cmap) return false;
    const Object* wmode = cmap->dict.get("WMode");
    const auto mode = wmode ? doc.resolve(*wmode) : nullptr;
    if (!mode || !is_number(*mode)) return false;
    return *mode->as_f64() == 1.0;
}

}  // namespace quorvant_redact::interp
