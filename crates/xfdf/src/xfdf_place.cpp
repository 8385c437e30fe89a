// XFDF annotation elements turned into annotations of a document and put on their pages.

#include "quorvant_annot/draw.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/xfdf.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_xfdf::xfdf {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::document::Document;

// Tested by locked(); place() keeps an annotation that carries this bit instead of replacing it.
constexpr std::uint64_t kLocked = 128;
// Redaction marks must show: invisible, hidden and noview are cleared on them.
constexpr std::uint64_t kHiding = 1 | 2 | 32;

// Wraps each number as a real object, also when it is whole, so arrays built here hold no
// integers. The caller answers for v pointing at no fewer than count numbers.
Array reals(const double* v, std::size_t count) {
    Array out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(Object::real(v[i]));
    return out;
}

Array reals(const std::vector<double>& v) {
    return reals(v.data(), v.size());
}

// Folds only A to Z, so bytes of non-ASCII characters must match exactly. The size check comes
// first because the loop indexes b by the length of a.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Returns a view into the caller's text, not a copy, so the result lives no longer than that text.
// Text of nothing but spaces gives an empty view.
std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// ORs together the bits of the comma-separated words, with case and surrounding spaces ignored.
// Words that are not in common::kFlagWords add nothing.
std::int64_t flags_of(std::string_view text) {
    std::int64_t bits = 0;
    std::size_t from = 0;
    // The test is <= so that the word after the last comma is also read. For "print,hidden" the
    // comma is at 5, from becomes 6, the second word ends at 12, and from = 13 ends the loop.
    while (from <= text.size()) {
        auto at = text.find(',', from);
        if (at == std::string_view::npos) at = text.size();
        const std::string_view word = trim(text.substr(from, at - from));
        for (const auto& w : common::kFlagWords)
            if (ascii_iequal(word, w.word)) bits |= w.bit;
        from = at + 1;
    }
    return bits;
}

// The first text child of the element; empty when it has none.
std::string_view first_text(const xml::Tree& tree, xml::Index element) {
    for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c))
        if (tree.kind(c) == xml::Kind::Text) return tree.text(c);
    return {};
}

// Each CR LF pair, then each remaining LF, as a single CR.
std::string cr_lines(std::string_view text) {
    // For example "a\r\nb\nc" becomes "a\rb\rc". A CR that stands alone is copied as it is.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\r';
            ++i;
        } else if (text[i] == '\n') {
            out += '\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

// A stream counts by its dictionary, anything else gives null. The pointer leads into held, so
// callers must keep the object alive while they use it.
const Dict* place_dict_of(const Object& held) {
    if (const auto* d = held.as_dict()) return d;
    if (const auto* s = held.as_stream()) return &s->dict;
    return nullptr;
}

// Looks only at a name stored directly under the key: references are not resolved, and a missing
// key or another kind of value gives false.
bool direct_name_is(const Dict& d, std::string_view key, std::string_view name) {
    const Object* v = d.get(key);
    return v && v->as_name() == std::optional<std::string_view>(name);
}

// Whether the quadrilateral P1…P4 (x1 y1 … x4 y4) encloses nothing, by four exact cross
// products.
bool flat(const double* p) {
    // (Pb − Pa) × (Pc − Pa), points counted from 0.
    auto cross = [&](int a, int b, int c) {
        const double ux = p[2 * b] - p[2 * a], uy = p[2 * b + 1] - p[2 * a + 1];
        const double vx = p[2 * c] - p[2 * a], vy = p[2 * c + 1] - p[2 * a + 1];
        return ux * vy - uy * vx;
    };
    // These are all four ways to take three of the four corners. One non-zero product is enough to
    // give the shape an area, so it is flat only when all corners lie on one line or coincide.
    return cross(0, 1, 2) == 0 && cross(1, 3, 2) == 0 && cross(0, 1, 3) == 0 && cross(0, 2, 3) == 0;
}

// Accepts only a directly held, non-empty array of whole groups of eight finite numbers, with no
// flat group among them. One bad item or one flat group rejects the entire array, because
// fix_redaction() either keeps QuadPoints whole or replaces it.
bool valid_quads(const Dict& annot) {
    const Object* q = annot.get("QuadPoints");
    const auto* items = q ? q->as_array() : nullptr;
    if (!items || items->size() < 8 || items->size() % 8 != 0) return false;
    std::vector<double> v;
    v.reserve(items->size());
    for (const Object& item : *items) {
        // Integers and reals are both taken; a reference, another type, or a real that is infinite
        // or not a number ends the check.
        if (const auto i = std::get_if<std::int64_t>(&item.value)) {
            v.push_back(static_cast<double>(*i));
        } else if (const auto r = std::get_if<double>(&item.value); r && std::isfinite(*r)) {
            v.push_back(*r);
        } else {
            return false;
        }
    }
    for (std::size_t at = 0; at < v.size(); at += 8)
        if (flat(v.data() + at)) return false;
    return true;
}

// Redaction marks stay visible and opaque and cover at least their rectangle.
void fix_redaction(const Document& doc, Dict& annot) {
    // With F = 37 (32 + 4 + 1) the mask leaves 4. F is rewritten only when one of the hiding bits
    // is set, and a value that flag_bits cannot read is left alone.
    if (const Object* f = annot.get("F")) {
        if (const auto bits = common::flag_bits(*f); bits && (*bits & kHiding))
            annot.set("F", Object::integer(static_cast<std::int64_t>(*bits & ~kHiding)));
    }
    annot.remove("CA");
    annot.remove("ca");
    // Usable quads are kept as given; the rectangle is only the fallback.
    if (valid_quads(annot)) return;
    // The corners are sorted first, as Rect may name any two opposite ones. [10 50 30 20] gives x
    // 10 to 30 and y 20 to 50, so the quad is 10 50 30 50 10 20 30 20: top left, top right, bottom
    // left, bottom right, the point order flat() expects.
    if (const auto r = common::rect_strict(doc, annot.get("Rect"))) {
        const double x0 = std::min(r->at(0), r->at(2)), x1 = std::max(r->at(0), r->at(2));
        const double y0 = std::min(r->at(1), r->at(3)), y1 = std::max(r->at(1), r->at(3));
        const double quad[8] = {x0, y1, x1, y1, x0, y0, x1, y0};
        annot.set("QuadPoints", Object(reals(quad, 8)));
    } else {
        // With neither valid quads nor a readable rectangle, the rejected QuadPoints must not stay
        // behind.
        annot.remove("QuadPoints");
    }
}

// A missing F, or one without readable flag bits, counts as not locked. F = 132 (128 + 4) is
// locked, F = 4 is not.
bool locked(const Dict& d) {
    const Object* f = d.get("F");
    const auto bits = f ? common::flag_bits(*f) : std::nullopt;
    return bits && (*bits & kLocked);
}

} // namespace

// Builds the dictionary from the element's attributes first and its child elements second, without
// touching a document; place() does the storing. Only a usable rect is required: without exactly
// four numbers there is no annotation. Other attributes that are missing or malformed mostly just
// leave their key out.
std::optional<Dict> annot_from_xml(const xml::Tree& tree, xml::Index element,
                                   std::string_view subtype, ObjRef page) {
    const auto attribute = [&](std::string_view name) { return tree.attribute(element, name); };
    const auto rect_text = attribute("rect");
    if (!rect_text) return std::nullopt;
    const auto rect = common::csv(*rect_text);
    if (rect.size() != 4) return std::nullopt;

    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name(subtype));
    d.set("P", Object(page));
    d.set("Rect", Object(reals(rect)));

    const auto text_key = [&](std::string_view name, const char* key) {
        if (const auto v = attribute(name)) d.set(key, Object(PdfString::text(*v)));
    };
    text_key("name", "NM");
    text_key("title", "T");
    text_key("subject", "Subj");
    text_key("date", "M");
    text_key("creationdate", "CreationDate");
    text_key("state", "State");
    text_key("statemodel", "StateModel");
    // Any reply type other than "group", in whatever case, is stored as R; without the attribute
    // there is no RT.
    if (const auto v = attribute("replyType"))
        d.set("RT", Object::name(ascii_iequal(*v, "group") ? "Group" : "R"));
    if (const auto v = attribute("icon")) d.set("Name", Object::name(*v));
    // An element without flags is treated as if it said "print", while one that has the attribute
    // gets exactly the words listed there.
    d.set("F", Object::integer(flags_of(attribute("flags").value_or("print"))));
    const auto colour_key = [&](std::string_view name, const char* key) {
        const auto v = attribute(name);
        if (const auto rgb = v ? common::parse_hex(*v) : std::nullopt)
            d.set(key, Object(reals(rgb->data(), 3)));
    };
    colour_key("color", "C");
    colour_key("interior-color", "IC");
    // A value that is not a number, or an infinite width, stores no key at all.
    if (const auto v = attribute("opacity")) {
        // Out-of-range opacity is pulled into 0 to 1, so 1.5 and infinity both store 1.0. NaN has
        // to be excluded beforehand because clamp would pass it through.
        if (const auto num = common::decimal(*v); num && !std::isnan(*num))
            d.set("CA", Object::real(std::clamp(*num, 0.0, 1.0)));
    }
    if (const auto v = attribute("width")) {
        // A negative width becomes 0. The style S is written along with it, so BS exists only when
        // the width is usable.
        if (const auto num = common::decimal(*v); num && std::isfinite(*num)) {
            Dict bs;
            bs.set("W", Object::real(std::max(*num, 0.0)));
            bs.set("S", Object::name("S"));
            d.set("BS", Object(std::move(bs)));
        }
    }
    if (const auto v = attribute("coords")) d.set("QuadPoints", Object(reals(common::csv(*v))));
    const auto start = attribute("start"), end = attribute("end");
    // A line needs both ends with two numbers each: start "1,2" and end "3,4" give L = [1 2 3 4].
    // If either is wrong, no L is stored.
    if (start && end) {
        auto s = common::csv(*start);
        const auto e = common::csv(*end);
        if (s.size() == 2 && e.size() == 2) {
            s.insert(s.end(), e.begin(), e.end());
            d.set("L", Object(reals(s)));
        }
    }
    const auto head = attribute("head"), tail = attribute("tail");
    // LE always gets two names here, so a lone head or tail is paired with "None".
    if (head || tail) {
        Array ends;
        ends.push_back(Object::name(head.value_or("None")));
        ends.push_back(Object::name(tail.value_or("None")));
        d.set("LE", Object(std::move(ends)));
    }

    if (const auto v = attribute("callout")) {
        // A callout line has two or three points, so other counts are ignored, and fringe and
        // intent are then not read either.
        if (const auto cl = common::csv(*v); cl.size() == 4 || cl.size() == 6) {
            d.set("CL", Object(reals(cl)));
            if (const auto fringe = attribute("fringe")) {
                if (const auto rd = common::csv(*fringe); rd.size() == 4)
                    d.set("RD", Object(reals(rd)));
            }
            d.set("IT", Object::name(attribute("intent").value_or("FreeTextCallout")));
            // This must run after the general LE step, since it undoes it: a callout has one line
            // ending, a single name instead of a pair. With a tail but no head, the pair set above
            // is removed.
            if (head) {
                d.set("LE", Object::name(*head));
            } else {
                d.remove("LE");
            }
        }
    }

    for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) != xml::Kind::Element) continue;
        const std::string_view name = tree.name(c);
        if (name == "inklist") {
            Array strokes;
            // Each gesture becomes one stroke. Its text is cut at semicolons and the numbers are
            // joined into one flat list, so "1,2;3,4" gives [1 2 3 4].
            for (xml::Index g = tree.first_child(c); g != xml::kNone; g = tree.next_sibling(g)) {
                if (tree.kind(g) != xml::Kind::Element || tree.name(g) != "gesture") continue;
                std::vector<double> points;
                const std::string_view text = first_text(tree, g);
                std::size_t from = 0;
                while (from <= text.size()) {
                    auto at = text.find(';', from);
                    if (at == std::string_view::npos) at = text.size();
                    const auto some = common::csv(text.substr(from, at - from));
                    points.insert(points.end(), some.begin(), some.end());
                    from = at + 1;
                }
                strokes.push_back(Object(reals(points)));
            }
            d.set("InkList", Object(std::move(strokes)));
        } else if (name == "defaultappearance") {
            d.set("DA", Object::string(std::string(first_text(tree, c))));
        } else if (name == "contents") {
            d.set("Contents", Object(PdfString::text(cr_lines(first_text(tree, c)))));
        } else if (name == "vertices") {
            auto v = common::csv(first_text(tree, c));
            // Vertices are x y pairs, so an unpaired last number is dropped: five numbers keep
            // four, and a single one leaves nothing and stores no key.
            if (v.size() % 2 != 0) v.pop_back();
            if (v.size() >= 2) d.set("Vertices", Object(reals(v)));
        }
    }
    return d;
}

// Puts an annotation on a page, replacing those of the same NM that may be replaced. The page is
// checked and its list copied before anything is stored, so a page that is no dictionary fails
// with the document unchanged. The returned reference is what add_popup() takes as parent.
quorvant_core::Result<ObjRef, DataError> place(Document& doc, ObjRef page, Dict annot) {
    if (direct_name_is(annot, "Subtype", "Redact")) fix_redaction(doc, annot);

    // Stays empty when NM is missing or not a string; nothing is replaced then.
    std::optional<std::string> name;
    if (const Object* nm = annot.get("NM")) {
        if (const auto* s = nm->as_string()) name = s->to_text();
    }

    // A copy of the page's list, edited below and written back at the end. It stays empty if
    // Annots is missing or does not resolve to an array.
    Array kept;
    {
        const auto held = doc.get(page.num);
        const Dict* page_dict = place_dict_of(*held);
        if (!page_dict)
            return std::unexpected(DataError(quorvant_cos::CosError::not_dictionary(page)));
        if (const Object* annots = page_dict->get("Annots")) {
            const auto list = doc.resolve(*annots);
            if (const auto* items = list->as_array()) kept = *items;
        }
    }

    std::vector<ObjRef> replaced;
    bool clash = false;
    if (name) {
        Array stay;
        stay.reserve(kept.size());
        for (Object& item : kept) {
            // Items held directly in the list have no object number to reuse, so they get no name
            // here and stay.
            const auto ref = item.as_ref();
            const auto held = ref ? doc.get(ref->num) : nullptr;
            const Dict* d = held ? place_dict_of(*held) : nullptr;
            std::optional<std::string> other;
            if (d) {
                if (const Object* nm = d->get("NM")) {
                    const auto held_name = doc.resolve(*nm);
                    if (const auto* s = held_name->as_string()) other = s->to_text();
                }
            }
            if (!other || *other != *name) {
                stay.push_back(std::move(item));
                continue;
            }
            // Locked annotations, form fields and existing redaction marks are never replaced by
            // an import. They keep their place and their name.
            if (locked(*d) || direct_name_is(*d, "Subtype", "Widget") ||
                direct_name_is(*d, "Subtype", "Redact") || d->get("FT")) {
                clash = true;
                stay.push_back(std::move(item));
                continue;
            }
            replaced.push_back(*ref);
        }
        kept = std::move(stay);
    }
    // The newcomer gives up its name so that it does not share one with the annotation that was
    // kept. Replaceable matches are still replaced: with one locked and one plain annotation of
    // that name, the new one takes over the plain one's object, without NM.
    if (clash) annot.remove("NM");

    if (!replaced.empty()) {
        // The pop-ups of replaced annotations go with them.
        std::erase_if(kept, [&](const Object& item) {
            const auto ref = item.as_ref();
            if (!ref) return false;
            const auto held = doc.get(ref->num);
            const Dict* d = place_dict_of(*held);
            if (!d || !direct_name_is(*d, "Subtype", "Popup")) return false;
            const Object* parent = d->get("Parent");
            const auto parent_ref = parent ? parent->as_ref() : std::nullopt;
            return parent_ref &&
                   std::find(replaced.begin(), replaced.end(), *parent_ref) != replaced.end();
        });
    }

    ObjRef ref;
    if (!replaced.empty()) {
        // Storing under the first match's number and generation lets references to the old
        // annotation reach the new one. Further matches merely leave the page's list.
        ref = replaced.front();
        doc.set(ref.num, ref.generation, Object(std::move(annot)));
    } else {
        ref = doc.add(Object(std::move(annot)));
    }
    // An annotation whose appearance cannot be drawn stays without one.
    (void)quorvant_annot::draw::set_appearance(doc, ref);
    // The new reference goes last, even when it replaces an annotation from earlier in the list.
    kept.push_back(Object(ref));

    // Writes Annots as an array directly in the page, whatever form it had before; add_popup()
    // relies on that.
    auto stored = doc.update_dict(page.num, page.generation,
                                  [&](Dict& d) { d.set("Annots", Object(std::move(kept))); });
    if (!stored) return std::unexpected(DataError(quorvant_cos::CosError::not_dictionary(page)));
    return ref;
}

// Links three objects: the pop-up names its parent, the parent names the pop-up, and the page
// lists it. The pop-up is added first because the other two steps need its reference.
quorvant_core::Result<void, DataError> add_popup(Document& doc, ObjRef page, ObjRef parent,
                                                 const std::array<double, 4>& rect, bool open) {
    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name("Popup"));
    d.set("Rect", Object(reals(rect.data(), 4)));
    d.set("Parent", Object(parent));
    d.set("Open", Object::boolean(open));
    const ObjRef popup = doc.add(Object(std::move(d)));

    if (!doc.update_dict(parent.num, parent.generation,
                         [&](Dict& p) { p.set("Popup", Object(popup)); }))
        return std::unexpected(DataError(quorvant_cos::CosError::not_dictionary(parent)));
    if (!doc.update_dict(page.num, page.generation, [&](Dict& p) {
            // Appends only to an array held directly in the page, as place() leaves it, so place()
            // must have run for this page first. Otherwise the list is left as it is and the call
            // still succeeds.
            if (Object* annots = p.get_mut("Annots")) {
                if (Array* list = annots->as_array_mut()) list->push_back(Object(popup));
            }
        }))
        return std::unexpected(DataError(quorvant_cos::CosError::not_dictionary(page)));
    return {};
}

} // namespace quorvant_xfdf::xfdf
