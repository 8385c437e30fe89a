// The XFDF file a document's comments and field values export as (ISO 19444-1).

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/xfdf.hpp"

#include "form_fields.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quorvant_xfdf::xfdf {

namespace {

using common::esc;
using common::n;
using common::nums_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

// Deepest split of a field name; the last part keeps the rest, dots included.
constexpr std::size_t kMaxNameParts = 64;

// Builds a tree from dotted field names, so fields with a common prefix share its nodes: "a.b" and
// "a.c" give one "a" with two children. A node can hold values and children at once. Nodes keep
// the order in which their names first appear.
xfdf_fields::Node field_tree(const Document& doc) {
    xfdf_fields::Node root;
    for (fields::Field& f : fields::read(doc)) {
        if (f.kind == fields::Kind::PushButton || f.kind == fields::Kind::Signature) continue;
        xfdf_fields::Node* at = &root;
        std::string_view rest = f.full_name;
        for (std::size_t part = 1;; ++part) {
            // Once 64 parts are reached the search for dots stops and the remainder becomes one
            // name. This bounds the depth of the tree, and with it the recursion in write_node.
            const auto dot = part < kMaxNameParts ? rest.find('.') : std::string_view::npos;
            const std::string_view name = rest.substr(0, dot);
            auto& kids = at->children;
            auto found = std::find_if(kids.begin(), kids.end(),
                                      [&](const auto& c) { return c.first == name; });
            if (found == kids.end()) {
                kids.emplace_back(std::string(name), xfdf_fields::Node{});
                found = std::prev(kids.end());
            }
            // The pointer stays valid while descending, because the next step only appends to this
            // node's own children and not to the vector that holds the node.
            at = &found->second;
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
        if (f.values.empty() && (f.kind == fields::Kind::CheckBox || f.kind == fields::Kind::Radio))
            f.values.push_back("Off");
        // The values are moved, not added, so when two fields have the same full name the later
        // one replaces the earlier one's values.
        at->values = std::move(f.values);
    }
    return root;
}

// A dictionary, or a stream's dictionary; null for anything else. Lives as long as `held`.
const Dict* dict_of(const Object& held) {
    // The pointer refers into held, so callers keep the resolved object in a local variable for as
    // long as they use the dictionary.
    if (const auto* d = held.as_dict()) return d;
    if (const auto* s = held.as_stream()) return &s->dict;
    return nullptr;
}

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
    // PDF names are plain bytes and need not be UTF-8, while the output declares that encoding. A
    // lone 0xFF between A and B comes out as A, U+FFFD, B.
    std::string out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto len = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < len;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(p, i, len, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

// A text string as text, a name as its name text; nothing for any other value. Not escaped.
std::optional<std::string> text_of(const Document& doc, const Object* value) {
    // No value and an empty string differ: the first leaves the attribute or element out, the
    // second writes it empty.
    if (!value) return std::nullopt;
    const auto held = doc.resolve(*value);
    if (const auto* s = held->as_string()) return s->to_text();
    if (const auto name = held->as_name()) return fields::name_text(*name);
    return std::nullopt;
}

// Covers the half-open range from "from" up to but not including "to", which must not exceed the
// size of nums; callers check the count first.
std::string joined(const std::vector<double>& nums, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ',';
        out += n(nums[i]);
    }
    return out;
}

// Commas separate x from y and semicolons separate points. A leftover number without a partner is
// dropped, so five numbers give two points.
std::string point_list(const std::vector<double>& nums) {
    std::string out;
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
        if (i > 0) out += ';';
        out += n(nums[i]);
        out += ',';
        out += n(nums[i + 1]);
    }
    return out;
}

// The number of components selects the colour space: one is grey, three RGB, four CMYK. Any other
// count, an empty array included, gives no attribute. CMYK 0 1 1 0 works out as (1-0)*(1-0) = 1
// for red and 0 for the others, hence #FF0000.
std::optional<std::string> colour(const Document& doc, const Object* value) {
    const auto c = nums_of(doc, value);
    double rgb[3] = {0, 0, 0};
    if (c.size() == 1) {
        rgb[0] = rgb[1] = rgb[2] = c[0];
    } else if (c.size() == 3) {
        std::copy(c.begin(), c.end(), rgb);
    } else if (c.size() == 4) {
        rgb[0] = (1 - c[0]) * (1 - c[3]);
        rgb[1] = (1 - c[1]) * (1 - c[3]);
        rgb[2] = (1 - c[2]) * (1 - c[3]);
    } else {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "#";
    for (double v : rgb) {
        // A channel that is not a number counts as 0, so the byte stays defined.
        const double clamped = v >= 0 ? std::min(v, 1.0) : 0.0;
        // Clamping to 0..1 keeps the byte within 0..255, so both hex digits stay inside the table.
        // A channel of 0.5 gives 127.5, rounds to 128 and is written as 80.
        const auto byte = static_cast<unsigned>(std::round(clamped * 255));
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

// Writes the value as it stands, so text from the document must go through esc before it gets
// here.
void attr(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// Pairs a key of the annotation dictionary with the XFDF attribute that carries its text;
// write_annot follows the order of the table.
struct TextAttr {
    std::string_view key;
    std::string_view attribute;
};
constexpr TextAttr kTextAttrs[] = {
    {"NM", "name"},
    {"T", "title"},
    {"Subj", "subject"},
    {"M", "date"},
    {"CreationDate", "creationdate"},
    {"RT", "replyType"},
    {"State", "state"},
    {"StateModel", "statemodel"},
    {"Name", "icon"},
};

using NameIndex = std::unordered_map<ObjRef, std::string>;

// The elements of one page's /Annots, each resolved once and kept for the writing pass: a
// document's object cache is far smaller than all of its annotations, so fetching them again
// would parse each a second time.
using PageAnnots = std::vector<quorvant_cos::document::ObjectPtr>;

// Resolves every page's annotations and indexes the /NM of each listed by reference (a fetch
// that fails is left out of the index).
NameIndex name_index(const Document& doc, const std::vector<quorvant_model::Page>& pages,
                     std::vector<PageAnnots>& resolved) {
    NameIndex index;
    // Every page gets a slot, even one without annotations, because xfdf_annots uses the same
    // index for pages and for this vector.
    resolved.resize(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Object* annots = pages[p].dict.get("Annots");
        if (!annots) continue;
        const auto list = doc.resolve(*annots);
        const auto* items = list->as_array();
        if (!items) continue;
        resolved[p].reserve(items->size());
        for (const Object& item : *items) {
            // An annotation written directly in the array has no reference that a reply could
            // name, so it is kept for writing but not indexed.
            const auto ref = item.as_ref();
            if (!ref) {
                resolved[p].push_back(doc.resolve(item));
                continue;
            }
            const auto fetched = doc.try_get(ref->num);
            // A failed fetch still gets an entry through resolve; xfdf_annots later skips whatever
            // turns out not to be a dictionary.
            if (!fetched) {
                resolved[p].push_back(doc.resolve(item));
                continue;
            }
            resolved[p].push_back(*fetched);
            const Dict* d = dict_of(**fetched);
            if (!d) continue;
            // Stored unescaped, as write_annot escapes the name when it writes it. An annotation
            // listed twice keeps its first entry.
            if (auto name = text_of(doc, d->get("NM"))) index.emplace(*ref, std::move(*name));
        }
    }
    return index;
}

// Appends one complete element to out. All attributes must be written before the closing ">" of
// the start tag, and the child elements only after it. The caller supplies the zero-based page
// index and a name index that already covers the whole document.
void write_annot(const Document& doc, const Dict& a, std::string_view element, std::size_t page,
                 const NameIndex& names, std::string& out) {
    const std::string page_text = std::to_string(page);
    out += '<';
    out += element;
    attr(out, "page", page_text);
    if (const auto r = nums_of(doc, a.get("Rect")); r.size() == 4) {
        // A PDF rectangle may name any two opposite corners, so they are sorted: 300 700 100 650
        // becomes 100, 650, 300, 700.
        const std::vector<double> norm{std::min(r[0], r[2]), std::min(r[1], r[3]),
                                       std::max(r[0], r[2]), std::max(r[1], r[3])};
        attr(out, "rect", joined(norm, 0, 4));
    }
    // A key that is missing, or whose value is neither a string nor a name, produces no attribute.
    for (const TextAttr& t : kTextAttrs)
        if (auto text = text_of(doc, a.get(t.key))) attr(out, t.attribute, esc(*text));

    std::string words;
    if (const Object* f = a.get("F")) {
        if (const auto bits = common::flag_bits(*doc.resolve(*f))) {
            for (const auto& w : common::kFlagWords) {
                if (!(*bits & w.bit)) continue;
                if (!words.empty()) words += ',';
                words += w.word;
            }
        }
    }
    // Written even when no flag is set, in which case the value is empty.
    attr(out, "flags", words);
    if (auto c = colour(doc, a.get("C"))) attr(out, "color", *c);
    if (auto c = colour(doc, a.get("IC"))) attr(out, "interior-color", *c);
    if (const Object* ca = a.get("CA")) {
        const auto v = doc.resolve(*ca);
        if (const auto num = v->as_f64()) attr(out, "opacity", n(*num));
    }
    if (const Object* bs = a.get("BS")) {
        const auto held = doc.resolve(*bs);
        if (const Dict* d = dict_of(*held)) {
            if (const Object* w = d->get("W")) {
                if (const auto num = w->as_f64()) attr(out, "width", n(*num));
            }
        }
    }
    if (const auto q = nums_of(doc, a.get("QuadPoints")); !q.empty())
        attr(out, "coords", joined(q, 0, q.size()));
    if (const auto l = nums_of(doc, a.get("L")); l.size() == 4) {
        attr(out, "start", joined(l, 0, 2));
        attr(out, "end", joined(l, 2, 4));
    }
    // Kept beyond this block because a callout below may hold a single name here. The value is
    // either an array or a name, so "head" can't be written twice, which XML forbids.
    const auto le = a.get("LE") ? doc.resolve(*a.get("LE")) : nullptr;
    if (const auto* ends = le ? le->as_array() : nullptr; ends && ends->size() == 2) {
        auto end_name = [&](const Object& o) {
            const auto name = o.as_name();
            // An entry that is no name still gets a valid ending, so head and tail appear
            // together.
            return name ? esc(lossy_utf8(*name)) : std::string("None");
        };
        attr(out, "head", end_name((*ends)[0]));
        attr(out, "tail", end_name((*ends)[1]));
    }
    // A callout line has two or three points, thus four or six numbers. The fringe, the intent and
    // a single line ending are written only along with it.
    if (const auto cl = nums_of(doc, a.get("CL")); cl.size() == 4 || cl.size() == 6) {
        attr(out, "callout", joined(cl, 0, cl.size()));
        if (const auto rd = nums_of(doc, a.get("RD")); rd.size() == 4)
            attr(out, "fringe", joined(rd, 0, 4));
        if (const Object* it = a.get("IT")) {
            const auto intent = doc.resolve(*it);
            if (const auto name = intent->as_name()) attr(out, "intent", esc(lossy_utf8(*name)));
        }
        if (le) {
            if (const auto name = le->as_name()) attr(out, "head", esc(lossy_utf8(*name)));
        }
    }
    if (const Object* irt = a.get("IRT")) {
        if (const auto ref = irt->as_ref()) {
            // A reply can only be tied to its parent by the parent's /NM. Without an index entry
            // the attribute is left out and the annotation is exported as one standing alone.
            if (const auto found = names.find(*ref); found != names.end())
                attr(out, "inreplyto", esc(found->second));
        }
    }
    out += '>';

    if (auto text = text_of(doc, a.get("Contents"))) {
        out += "<contents>";
        out += esc(*text);
        out += "</contents>";
    }
    if (auto text = text_of(doc, a.get("DA"))) {
        out += "<defaultappearance>";
        out += esc(*text);
        out += "</defaultappearance>";
    }
    if (const Object* ink = a.get("InkList")) {
        const auto held = doc.resolve(*ink);
        // An empty list writes no element, but each stroke in a filled one gets its gesture, even
        // if it holds no numbers.
        if (const auto* strokes = held->as_array(); strokes && !strokes->empty()) {
            out += "<inklist>";
            for (const Object& stroke : *strokes) {
                out += "<gesture>";
                out += point_list(nums_of(doc, &stroke));
                out += "</gesture>";
            }
            out += "</inklist>";
        }
    }
    if (const auto v = nums_of(doc, a.get("Vertices")); v.size() >= 2) {
        out += "<vertices>";
        out += point_list(v);
        out += "</vertices>";
    }
    if (const Object* popup = a.get("Popup")) {
        const auto held = doc.resolve(*popup);
        if (const Dict* p = dict_of(*held)) {
            if (const auto r = nums_of(doc, p->get("Rect")); r.size() == 4) {
                const Object* open = p->get("Open");
                // Only a true value counts as open; a missing entry or one of another type is
                // written as "no".
                const bool is_open = open && open->as_bool() == std::optional<bool>(true);
                out += "<popup";
                attr(out, "page", page_text);
                attr(out, "rect", joined(r, 0, 4));
                attr(out, "open", is_open ? "yes" : "no");
                out += "/>";
            }
        }
    }
    out += "</";
    out += element;
    out += ">\n";
}

} // namespace

namespace xfdf_fields {

// Writes a node's own values before its children and calls itself for each child. A node that only
// groups others has no values and gets just the nested fields.
void write_node(std::string_view name, const Node& node, std::string& out) {
    out += "<field name=\"";
    out += esc(name);
    out += "\">";
    for (const std::string& v : node.values) {
        out += "<value>";
        out += esc(v);
        out += "</value>";
    }
    for (const auto& [part, child] : node.children)
        write_node(part, child, out);
    out += "</field>\n";
}

} // namespace xfdf_fields

void xfdf_annots(const Document& doc, std::string& out) {
    const auto pages = quorvant_model::pages(doc);
    std::vector<PageAnnots> resolved;
    // The index has to be complete before the first annotation is written, since a reply may refer
    // to one further down the list or on a later page.
    const NameIndex names = name_index(doc, pages, resolved);
    for (std::size_t index = 0; index < pages.size(); ++index) {
        // Uses the objects kept by name_index, which also hold the dictionaries alive while they
        // are written.
        for (const auto& held : resolved[index]) {
            const Dict* a = dict_of(*held);
            if (!a) continue;
            const Object* subtype = a->get("Subtype");
            const auto name = subtype ? subtype->as_name() : std::nullopt;
            const auto element = name ? common::element_of(*name) : std::nullopt;
            // An annotation without a subtype name, or with one that element_of doesn't map, is
            // left out of the export.
            if (!element) continue;
            write_annot(doc, *a, *element, index, names, out);
        }
    }
}

// The two switches decide whether a section exists at all: a section asked for appears even when
// it is empty, and one not asked for leaves no trace. The href comes last and is written in either
// case.
std::string export_xfdf(const Document& doc, bool annots, bool fields, std::string_view href) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"";
    out += common::kXfdfNamespace;
    out += "\" xml:space=\"preserve\">\n";
    if (annots) {
        out += "<annots>\n";
        xfdf_annots(doc, out);
        out += "</annots>\n";
    }
    if (fields) {
        out += "<fields>\n";
        const xfdf_fields::Node root = field_tree(doc);
        // The root is only a container without a name, so writing starts with its children.
        for (const auto& [part, child] : root.children)
            xfdf_fields::write_node(part, child, out);
        out += "</fields>\n";
    }
    out += "<f href=\"";
    out += esc(href);
    out += "\"/>\n</xfdf>\n";
    return out;
}

} // namespace quorvant_xfdf::xfdf
