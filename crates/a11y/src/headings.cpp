/*
 * Lists a document's headings by walking its structure tree and reading the page text that their
 * marked content points to. headings() hands the tree root's K entry to the walker, which visits
 * elements in order and, at a heading, gathers the marks below it as page and MCID pairs. The
 * interpreter turns a page's content stream into a table from MCID to text, built when a heading
 * first needs that page and then kept. Limits on depth, visits, bytes and headings bound the work,
 * and reaching one shortens the result instead of raising an error.
 */
#include "quorvant_a11y/headings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_content/matrix.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_model/page_tree.hpp"
#include "text.hpp"

namespace quorvant_a11y::headings {

namespace {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_cos::Array;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;
using quorvant_fonts::pdf::Metrics;

constexpr std::size_t kMaxSaved = 256;

using detail::dict_like;

std::optional<double> number(const Object& o) {
    if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) return std::nullopt;
    return o.as_f64();
}

std::optional<double> first_number(const std::vector<Object>& operands) {
    if (operands.empty()) return std::nullopt;
    return number(operands[0]);
}

// translation(tx, ty) x m.
Matrix translated(const Matrix& m, double tx, double ty) {
    // Vectors are rows here, so the shift is measured in the matrix's own units and a to d stay as
    // they are. With a = d = 2, b = c = 0 and e = 10, a tx of 3 gives e = 3 * 2 + 10 = 16.
    Matrix out = m;
    out.e = tx * m.a + ty * m.c + m.e;
    out.f = tx * m.b + ty * m.d + m.f;
    return out;
}

struct Point {
    double x = 0;
    double y = 0;
};

// What q saves and Q restores.
struct Graphics {
    Matrix ctm;
    std::optional<std::string> font;
    double size = 0;     // Tfs
    double spacing = 0;  // Tc
    double words = 0;    // Tw
    double scale = 1;    // Th
    double leading = 0;  // TL
};

bool has_non_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 1;
        if (!detail::unicode_space(detail::decode_at(s, i, len))) return true;
        i += len;
    }
    return false;
}

// The words of `s` joined by single spaces, cut after kMaxTitleChars scalar values.
std::string collapsed(std::string_view s) {
    std::string out;
    std::size_t chars = 0;
    // A space is held back until another word follows, which drops white space at both ends of the
    // input and merges runs inside it: "  a   b " becomes "a b".
    bool pending_space = false;
    std::size_t i = 0;
    while (i < s.size() && chars < kMaxTitleChars) {
        std::size_t len = 1;
        const char32_t c = detail::decode_at(s, i, len);
        if (detail::unicode_space(c)) {
            pending_space = !out.empty();
        } else {
            if (pending_space) {
                out.push_back(' ');
                ++chars;
                pending_space = false;
                if (chars >= kMaxTitleChars) break;
            }
            // Copies the bytes of the whole character, so the cut at the limit does not split a
            // UTF-8 sequence.
            out.append(s.substr(i, len));
            ++chars;
        }
        i += len;
    }
    return out;
}

// The space test between the previous glyph of an MCID, ending at `last`, and the glyph placed
// by `trm` (text matrix times CTM) at font size `size` and horizontal scale `scale`.
bool apart(const Matrix& trm, const Point& last, double size, double scale) {
    // Inverts the 2x2 part of `trm` to express the shift from `last` in text space units, so that
    // rotation or page scaling does not affect the thresholds. A determinant near zero cannot be
    // inverted, and the glyph then counts as apart.
    const double det = trm.a * trm.d - trm.b * trm.c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return true;
    const double dx = trm.e - last.x;
    const double dy = trm.f - last.y;
    const double u = (trm.d * dx - trm.c * dy) / det;
    const double v = (trm.a * dy - trm.b * dx) / det;
    if (!std::isfinite(u) || !std::isfinite(v)) return true;
    // More than half the size off the baseline is taken as another line: at size 10, an offset of
    // 6 separates whatever the distance along the line.
    if (std::abs(v) > 0.5 * std::abs(size)) return true;
    const double em = size * scale;
    // With a negative em the text runs the other way, so the sign of `u` is turned to measure
    // forward travel. For em = 10, a gap of 3 exceeds 2 and separates, a gap of 1 does not, and a
    // step back separates only beyond 10, which keeps kerned glyphs joined.
    const double along = em < 0 ? -u : u;
    return along > 0.2 * std::abs(em) || along < -std::abs(em);
}

// Runs the text operators of one page and collects the text shown under each MCID. It tracks
// graphics and text state to place glyphs, because spaces between them are inferred from position.
// An object serves a single run(), which moves the result out.
class Interpreter {
public:
    Interpreter(const Document& doc, const Dict& page)
        : doc_(doc), fonts_dict_(), properties_() {
        const Dict resources = sub(doc, page, "Resources");
        fonts_dict_ = sub(doc, resources, "Font");
        properties_ = sub(doc, resources, "Properties");
    }

    McidTexts run(const Dict& page) {
        quorvant_cos::budget::DecodeBudget budget;
        const auto bytes = alt::page_content_within(doc_, page, budget);
        const auto parsed = quorvant_content::parse_pieces(bytes, {});
        for (const Op& op : parsed.ops) step(op);
        return std::move(out_);
    }

private:
    void step(const Op& op) {
        const std::string& n = op.name;
        auto& ops = op.operands;
        if (n == "q") {
            // Past kMaxSaved levels q is only counted, and the matching Q operators use up that
            // count before real states are popped. With 258 nested q, 256 are saved and the first
            // two Q merely lower `excess_` to 0.
            if (saved_.size() < kMaxSaved) {
                saved_.push_back(gs_);
            } else {
                ++excess_;
            }
        } else if (n == "Q") {
            if (excess_ > 0) {
                --excess_;
            } else if (!saved_.empty()) {
                gs_ = std::move(saved_.back());
                saved_.pop_back();
            }
        } else if (n == "cm") {
            if (auto m = op.nums<6>()) gs_.ctm = matrix(*m).then(gs_.ctm);
        } else if (n == "BT") {
            tm_ = tlm_ = Matrix{};
        } else if (n == "Tf") {
            set_font(ops);
        } else if (n == "Tc") {
            gs_.spacing = first_number(ops).value_or(0);
        } else if (n == "Tw") {
            gs_.words = first_number(ops).value_or(0);
        } else if (n == "Tz") {
            // Tz carries a percentage, so 50 becomes 0.5, and a missing operand gives the neutral
            // factor 1.
            gs_.scale = first_number(ops).value_or(100) / 100;
        } else if (n == "TL") {
            gs_.leading = first_number(ops).value_or(0);
        } else if (n == "Td" || n == "TD") {
            if (ops.size() < 2) return;
            const auto tx = number(ops[ops.size() - 2]);
            const auto ty = number(ops.back());
            if (!tx || !ty) return;
            // TD also sets the leading, with the sign turned: 0 -14 TD stores 14, so a later T*
            // moves down by 14 again.
            if (n == "TD") gs_.leading = -*ty;
            // Offsets build on the start of the line, not on where the last glyph ended, which is
            // why `tlm_` is kept beside `tm_`.
            tlm_ = translated(tlm_, *tx, *ty);
            tm_ = tlm_;
        } else if (n == "T*") {
            next_line();
        } else if (n == "Tm") {
            if (auto m = op.nums<6>()) tm_ = tlm_ = matrix(*m);
        } else if (n == "BDC") {
            auto id = ops.size() >= 2 ? alt::bdc_mcid(doc_, properties_, ops) : std::nullopt;
            // BDC pushes an entry with or without an MCID, so that EMC pops the right one. A
            // sequence without its own id takes over the enclosing one, and its text still counts
            // for the outer mark.
            marks_.push_back(id ? id : current());
        } else if (n == "BMC") {
            marks_.push_back(current());
        } else if (n == "EMC") {
            if (!marks_.empty()) marks_.pop_back();
        } else if (n == "Tj" || n == "TJ" || n == "'" || n == "\"") {
            show(op);
        }
    }

    static Matrix matrix(const std::array<double, 6>& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

    std::optional<std::int64_t> current() const {
        return marks_.empty() ? std::nullopt : marks_.back();
    }

    void next_line() {
        tlm_ = translated(tlm_, 0, -gs_.leading);
        tm_ = tlm_;
    }

    void set_font(const std::vector<Object>& ops) {
        if (ops.empty()) {
            gs_.font.reset();
            return;
        }
        if (ops.size() >= 2)
            if (auto size = number(ops[1])) gs_.size = *size;
        const auto name = ops[0].as_name();
        if (!name) {
            gs_.font.reset();
            return;
        }
        // The name is stored before the lookup. If no metrics can be built for it, show() finds
        // nothing in `fonts_` and skips the text, and a later Tf with the same name tries again.
        gs_.font = std::string(*name);
        if (fonts_.contains(*gs_.font)) return;
        const Object* entry = fonts_dict_.get(*name);
        if (!entry) return;
        const ObjectPtr resolved = doc_.resolve(*entry);
        const Dict* d = resolved ? dict_like(*resolved) : nullptr;
        if (!d) return;
        fonts_.emplace(*gs_.font, Metrics::from_dict(doc_, *d));
    }

    void show(const Op& op) {
        if (!gs_.font) return;
        const auto found = fonts_.find(*gs_.font);
        if (found == fonts_.end()) return;
        const Metrics& font = found->second;
        const auto& ops = op.operands;
        if (op.name == "'") {
            next_line();
        } else if (op.name == "\"") {
            if (auto w = first_number(ops)) gs_.words = *w;
            if (ops.size() >= 2)
                if (auto c = number(ops[1])) gs_.spacing = *c;
            next_line();
        }
        if (ops.empty()) return;
        const Object& last = ops.back();
        const auto element = [&](const Object& e) {
            if (auto n = number(e)) {
                // TJ numbers are thousandths of the font size and are subtracted: at size 12 and
                // scale 1, -250 moves the next glyph 3 units forward. That exceeds the 0.2 em
                // (2.4) allowed by apart(), so it yields a space.
                tm_ = translated(tm_, -*n / 1000 * gs_.size * gs_.scale, 0);
            } else if (const auto* s = e.as_string()) {
                for (const auto& code : font.codes(s->bytes)) show_code(font, code);
            }
        };
        if (op.name == "TJ") {
            if (const auto* arr = last.as_array(); arr && !arr->empty()) {
                for (const auto& e : *arr) element(e);
            }
            return;
        }
        element(last);
    }

    void show_code(const Metrics& font, const quorvant_fonts::pdf::CodePart& code) {
        const auto m = current();
        // Recording comes before the advance, since record() compares this glyph's origin, still
        // in `tm_`, with the end of the previous one.
        if (m) record(*m, font, code.code);
        const double w = font.width(code.code);
        // Word spacing applies to the single-byte code 32 only, not to a longer code with the same
        // value.
        const double word = code.bytes == 1 && code.code == 32 ? gs_.words : 0;
        const double tx = (w * gs_.size + gs_.spacing + word) * gs_.scale;
        tm_ = translated(tm_, tx, 0);
        if (m) {
            const Matrix trm = tm_.then(gs_.ctm);
            // The end point is stored with the CTM applied, so the comparison still holds when Tm
            // or cm changes the matrices before the next glyph. It is kept per MCID, so a mark
            // that resumes later is compared with its own text.
            last_[*m] = Point{trm.e, trm.f};
        }
    }

    void record(std::int64_t m, const Metrics& font, std::uint32_t code) {
        auto have = out_.find(m);
        // Tested before appending, so the last addition may run past the limit. Later glyphs still
        // advance the position in show_code().
        if (have != out_.end() && have->second.size() > kMaxMarkedBytes) return;
        const auto text = font.unicode.text(code);
        if (!text) return;
        if (have == out_.end()) have = out_.emplace(m, std::string()).first;
        std::string& into = have->second;
        const auto last = last_.find(m);
        // A space is inferred only after existing text and where neither side already has one, so
        // a real space glyph is not doubled.
        if (last != last_.end() && !into.empty() && into.back() != ' ' &&
            (text->empty() || text->front() != ' ')) {
            if (apart(tm_.then(gs_.ctm), last->second, gs_.size, gs_.scale)) into.push_back(' ');
        }
        into += *text;
    }

    const Document& doc_;
    Dict fonts_dict_;
    Dict properties_;
    Graphics gs_;
    std::vector<Graphics> saved_;
    std::size_t excess_ = 0;
    Matrix tm_;
    Matrix tlm_;
    std::vector<std::optional<std::int64_t>> marks_;
    std::unordered_map<std::string, Metrics> fonts_;
    McidTexts out_;
    std::unordered_map<std::int64_t, Point> last_;
};

// One reference from a structure element to page content.
struct Mark {
    std::optional<ObjRef> page;
    std::int64_t mcid = 0;
};

// A structure element: its dictionary (borrowed from the walker's held objects) and reference.
struct Node {
    const Dict* dict = nullptr;
    std::optional<ObjRef> ref;
};

// Pg on the element wins over the inherited page. It counts only as an indirect reference, since
// pages are looked up by reference.
std::optional<ObjRef> own_page(const Dict& d, const std::optional<ObjRef>& inherited) {
    if (auto pg = d.reference("Pg")) return pg;
    return inherited;
}

// The state of one `headings` call. `walk` and `marks` share the visited set and the visit
// count; both keep their pending work on explicit stacks, so no tree shape deepens the call
// stack.
class Walker {
public:
    explicit Walker(const Document& doc, const Dict& root)
        : doc_(doc), page_list_(quorvant_model::pages(doc)) {
        role_map_ = sub(doc, root, "RoleMap");
        for (std::size_t i = 0; i < page_list_.size(); ++i) page_index_.insert_or_assign(page_list_[i].id, i);
    }

    std::vector<Heading> run(const Object& k) {
        walk(k);
        return std::move(out_);
    }

private:
    // Counts a visit as well as testing, so a popped task must pass through it exactly once. The
    // depth test drops one branch, whereas the other two limits also end the loops through
    // exhausted().
    bool stopped(unsigned depth) {
        ++visits_;
        return depth > kMaxDepth || visits_ > kMaxVisits || out_.size() >= kMaxHeadings;
    }
    bool exhausted() const { return visits_ > kMaxVisits || out_.size() >= kMaxHeadings; }

    // An indirect reference taken for the first time, or any direct value: true. Keeps the
    // fetched object alive for the rest of the walk.
    bool first_visit(const Object& node) {
        // Guards against cycles and shared elements: a reference met a second time is skipped, in
        // walk() and marks() alike. Direct values have no id to remember and cannot lead back to
        // themselves.
        auto ref = node.as_ref();
        return !ref || visited_.insert(*ref).second;
    }

    std::optional<Node> element_of(const Object& node) {
        if (const auto* d = node.as_dict()) {
            if (!d->get("S")) return std::nullopt;
            return Node{d, std::nullopt};
        }
        auto ref = node.as_ref();
        if (!ref) return std::nullopt;
        ObjectPtr obj = doc_.get(ref->num);
        const Dict* d = obj ? dict_like(*obj) : nullptr;
        if (!d || !d->get("S")) return std::nullopt;
        // Tasks keep raw pointers into this object's dictionary and arrays, so it must outlive the
        // walk. Moving the pointer does not move the object, and `d` stays valid.
        held_.push_back(std::move(obj));
        return Node{d, ref};
    }

    struct Task {
        const Object* node = nullptr;  // a single node, or
        const Array* items = nullptr;  // the rest of an array from `next`
        std::size_t next = 0;
        std::optional<ObjRef> page;
        std::uint8_t section = 0;
        unsigned depth = 0;
    };

    // Pops the next node from `stack`; an array task yields its next element.
    template <class T>
    static T take(std::vector<T>& stack) {
        T t = stack.back();
        stack.pop_back();
        if (!t.items) return t;
        // The remainder goes back before the element is handled, so whatever the element pushes
        // lies above it and is finished first. For [A, B], index 1 is pushed, A and its children
        // are processed, then B, which keeps document order. The array must not be empty, as its
        // element is read without a check.
        if (t.next + 1 < t.items->size()) {
            T rest = t;
            ++rest.next;
            stack.push_back(rest);
        }
        t.node = &(*t.items)[t.next];
        t.items = nullptr;
        return t;
    }

    void walk(const Object& k) {
        std::vector<Task> stack{Task{&k, nullptr, 0, std::nullopt, 0, 0}};
        while (!stack.empty() && !exhausted()) {
            const Task t = take(stack);
            if (stopped(t.depth)) continue;
            const Object& node = *t.node;
            if (const auto* arr = node.as_array()) {
                if (!arr->empty()) stack.push_back({nullptr, arr, 0, t.page, t.section, t.depth + 1});
                continue;
            }
            if (!first_visit(node)) continue;
            const auto el = element_of(node);
            if (!el) continue;
            const Dict& d = *el->dict;
            const auto page = own_page(d, t.page);
            std::uint8_t section = t.section;
            if (auto s = d.name("S")) {
                const std::string type = alt::standard(doc_, role_map_, *s);
                // Only H1 to H6 match; a type such as H7 is treated like an ordinary element and
                // its children are walked.
                if (type.size() == 2 && type[0] == 'H' && type[1] >= '1' && type[1] <= '6') {
                    heading(*el, page, static_cast<std::uint8_t>(type[1] - '0'), t.depth);
                    // heading() has already gone through the content below, so nothing under a
                    // heading is listed as a heading of its own.
                    continue;
                }
                if (type == "H") {
                    // A plain H takes its level from the number of enclosing Art, Part and Sect
                    // elements: inside a Sect within a Part it is 2, and outside any of them it is
                    // 1.
                    heading(*el, page, section <= 1 ? 1 : section, t.depth);
                    continue;
                }
                if ((type == "Art" || type == "Part" || type == "Sect") && section < 255) ++section;
            }
            if (const Object* kids = d.get("K")) stack.push_back({kids, nullptr, 0, page, section, t.depth + 1});
        }
    }

    // Gathers the content marks below a heading in document order. A bare number is an MCID on the
    // inherited page, an MCR dictionary may name its own page, and an element is descended into.
    // Hitting a limit returns the marks found so far.
    std::vector<Mark> marks(const Object& k, const std::optional<ObjRef>& page, unsigned depth) {
        std::vector<Mark> out;
        std::vector<Task> stack{Task{&k, nullptr, 0, page, 0, depth}};
        while (!stack.empty() && !exhausted()) {
            const Task t = take(stack);
            if (stopped(t.depth)) continue;
            const Object& node = *t.node;
            if (!first_visit(node)) continue;
            if (node.kind() == Object::Kind::Integer || node.kind() == Object::Kind::Real) {
                if (auto id = node.as_int()) out.push_back({t.page, *id});
                continue;
            }
            if (const auto* arr = node.as_array()) {
                if (!arr->empty()) stack.push_back({nullptr, arr, 0, t.page, 0, t.depth + 1});
                continue;
            }
            if (const auto* d = node.as_dict(); d && d->name("Type") == "MCR") {
                const Object* id = d->get("MCID");
                const auto mcid = id ? id->as_int() : std::nullopt;
                if (mcid) out.push_back({own_page(*d, t.page), *mcid});
                continue;
            }
            const auto el = element_of(node);
            if (!el) continue;
            if (const Object* kids = el->dict->get("K"))
                stack.push_back({kids, nullptr, 0, own_page(*el->dict, t.page), 0, t.depth + 1});
        }
        return out;
    }

    const McidTexts& texts_of(std::size_t index) {
        static const McidTexts kNone;
        if (index >= page_list_.size()) return kNone;
        // Interpreting a page is costly, so the result is cached and pages that no heading needs
        // are not read. References into a std::map stay valid when more pages are added.
        auto it = texts_.find(index);
        if (it == texts_.end()) it = texts_.emplace(index, mcid_texts(doc_, page_list_[index].dict)).first;
        return it->second;
    }

    std::optional<std::string> text_of(const Dict& d, std::string_view key) const {
        const Object* v = d.get(key);
        if (!v) return std::nullopt;
        const ObjectPtr r = doc_.resolve(*v);
        const auto* s = r ? r->as_string() : nullptr;
        if (!s) return std::nullopt;
        std::string t = s->to_text();
        // A value of only white space counts as absent, so heading() moves on to its next source.
        if (!has_non_space(t)) return std::nullopt;
        return t;
    }

    void heading(const Node& el, const std::optional<ObjRef>& page, std::uint8_t level, unsigned depth) {
        const Dict& d = *el.dict;
        std::vector<Mark> found;
        if (const Object* kids = d.get("K")) found = marks(*kids, page, depth + 1);
        std::optional<ObjRef> on = page;
        if (!on) {
            // Without a page from the element or its ancestors, the first mark that names one
            // decides. A heading whose page stays unknown or is not in the page list is left out.
            for (const auto& m : found) {
                if (m.page) {
                    on = m.page;
                    break;
                }
            }
        }
        if (!on) return;
        const auto at = page_index_.find(*on);
        if (at == page_index_.end()) return;
        const std::size_t index = at->second;

        // ActualText takes precedence over the visible text, so page content is read only when it
        // is missing. Alt and then T serve when the marks yield nothing.
        auto source = text_of(d, "ActualText");
        if (!source) {
            std::string joined;
            std::size_t running = 0;
            for (const auto& m : found) {
                if (running > kMaxMarkedBytes) break;
                // A mark can lie on another page than the heading, for instance across a page
                // break; an unknown page falls back to the heading's own.
                std::size_t mark_index = index;
                if (m.page)
                    if (auto p = page_index_.find(*m.page); p != page_index_.end()) mark_index = p->second;
                const auto& texts = texts_of(mark_index);
                const auto t = texts.find(m.mcid);
                if (t == texts.end()) continue;
                if (!joined.empty()) joined.push_back(' ');
                joined += t->second;
                running += t->second.size() + 1;
            }
            if (has_non_space(joined)) source = std::move(joined);
        }
        if (!source) source = text_of(d, "Alt");
        if (!source) source = text_of(d, "T");
        if (!source) return;
        out_.push_back({level, collapsed(*source), index, el.ref});
    }

    const Document& doc_;
    std::vector<quorvant_model::Page> page_list_;
    Dict role_map_;
    std::unordered_map<ObjRef, std::size_t> page_index_;
    std::unordered_set<ObjRef> visited_;
    std::map<std::size_t, McidTexts> texts_;
    std::vector<ObjectPtr> held_;
    std::vector<Heading> out_;
    std::uint64_t visits_ = 0;
};

}  // namespace

// Returns a copy, and an empty dictionary if the key is missing or its value does not resolve to
// one, so lookups can be chained without tests.
Dict sub(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return {};
    const ObjectPtr r = doc.resolve(*v);
    const Dict* d = r ? dict_like(*r) : nullptr;
    return d ? *d : Dict{};
}

McidTexts mcid_texts(const Document& doc, const Dict& page) { return Interpreter(doc, page).run(page); }

std::vector<Heading> headings(const Document& doc) {
    const auto root = alt::tree_root(doc);
    if (!root) return {};
    const Object* k = root->get("K");
    if (!k) return {};
    // `k` points into `root`, which therefore has to stay in scope until the run is over.
    Walker walker(doc, *root);
    return walker.run(*k);
}

}  // namespace quorvant_a11y::headings
