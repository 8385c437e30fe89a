/*
 * Reads page content and annotations for the rules that are judged page by page. A Walk goes
 * through the operators of one page and of the forms it draws, with content and draw calling each
 * other, and records untagged items, fonts, shown codes, images and missing languages in a Scan.
 * Later page_rule turns that scan and the pages' annotations into findings without walking the
 * content again. To judge languages, find_languages must be called on the Walk before content.
 * Decoding of forms is limited by a shared budget, and pages it cuts short are listed in the scan
 * as incomplete.
 */
#include "quorvant_a11y/content.hpp"

#include "quorvant_a11y/alt.hpp"
#include "quorvant_content/ops.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/to_unicode.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quorvant_a11y::content {

namespace {

using quorvant_cos::budget::DecodeBudget;

// References to references that `resolved` follows before it gives up.
constexpr std::size_t kMaxLinks = 32;
// Bounds the climb through Parent in full_name, which would not end in a file whose fields are
// each other's parents.
constexpr std::size_t kMaxFieldAncestors = 64;
// Parent-tree nodes read, and how deep its kids are followed.
constexpr std::size_t kMaxTreeNodes = 4096;
constexpr unsigned kMaxTreeDepth = 32;
// Graphics states saved with "q" whose font is remembered.
constexpr std::size_t kMaxSavedFonts = 4096;
// Parents followed up from an element for its language.
constexpr std::size_t kMaxLanguageAncestors = 256;

// The predefined CJK CMaps a Type0 font may name as its encoding and still map to Unicode
// (ISO 32000-1 Table 118 without the Identity CMaps, plus three Adobe-Korea ones).
constexpr std::array<std::string_view, 62> kPredefinedCMaps{
    "GB-EUC-H",
    "GB-EUC-V",
    "GBpc-EUC-H",
    "GBpc-EUC-V",
    "GBK-EUC-H",
    "GBK-EUC-V",
    "GBKp-EUC-H",
    "GBKp-EUC-V",
    "GBK2K-H",
    "GBK2K-V",
    "UniGB-UCS2-H",
    "UniGB-UCS2-V",
    "UniGB-UTF16-H",
    "UniGB-UTF16-V",
    "B5pc-H",
    "B5pc-V",
    "HKscs-B5-H",
    "HKscs-B5-V",
    "ETen-B5-H",
    "ETen-B5-V",
    "ETenms-B5-H",
    "ETenms-B5-V",
    "CNS-EUC-H",
    "CNS-EUC-V",
    "UniCNS-UCS2-H",
    "UniCNS-UCS2-V",
    "UniCNS-UTF16-H",
    "UniCNS-UTF16-V",
    "83pv-RKSJ-H",
    "90ms-RKSJ-H",
    "90ms-RKSJ-V",
    "90msp-RKSJ-H",
    "90msp-RKSJ-V",
    "90pv-RKSJ-H",
    "Add-RKSJ-H",
    "Add-RKSJ-V",
    "EUC-H",
    "EUC-V",
    "Ext-RKSJ-H",
    "Ext-RKSJ-V",
    "H",
    "V",
    "UniJIS-UCS2-H",
    "UniJIS-UCS2-V",
    "UniJIS-UCS2-HW-H",
    "UniJIS-UCS2-HW-V",
    "UniJIS-UTF16-H",
    "UniJIS-UTF16-V",
    "KSC-EUC-H",
    "KSC-EUC-V",
    "KSCms-UHC-H",
    "KSCms-UHC-V",
    "KSCms-UHC-HW-H",
    "KSCms-UHC-HW-V",
    "KSCpc-EUC-H",
    "UniKS-UCS2-H",
    "UniKS-UCS2-V",
    "UniKS-UTF16-H",
    "UniKS-UTF16-V",
    "UniAKR-UTF8-H",
    "UniAKR-UTF16-H",
    "UniAKR-UTF32-H",
};

// The orderings accepted together with the registry "Adobe". Identity isn't among them, so such a
// font needs a ToUnicode map or a predefined CMap to pass.
constexpr std::array<std::string_view, 5> kCidOrderings{"KR", "GB1", "CNS1", "Japan1", "Korea1"};

using detail::dict_like;

// The dictionary `value` is or refers to, without a copy: a direct one in place, a referenced
// one kept alive by `hold`. Null for anything else.
const Dict* dict_at(const Document& doc, const Object* value,
                    quorvant_cos::document::ObjectPtr& hold) {
    if (!value) return nullptr;
    if (!value->as_ref()) return dict_like(*value);
    hold = doc.resolve(*value);
    return hold ? dict_like(*hold) : nullptr;
}

// One lasting empty dictionary, so that Walk::content can hold references to its resources whether
// or not they exist.
const Dict& empty_dict() {
    static const Dict kEmpty;
    return kEmpty;
}

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The kinds of painted content that count as one item each when they lie outside tagged content.
enum class Item : std::uint8_t { None, Text, Path, Shading, Image };

// Operators that paint nothing, such as "n", which ends a path without drawing it, give None. "BI"
// stands for a whole inline image; images drawn with "Do" are counted in Walk::draw.
Item item_of(std::string_view op) {
    switch (op.size()) {
    case 1:
        switch (op[0]) {
        case '\'':
        case '"':
            return Item::Text;
        case 'S':
        case 's':
        case 'f':
        case 'F':
        case 'B':
        case 'b':
            return Item::Path;
        default:
            return Item::None;
        }
    case 2:
        if (op == "Tj" || op == "TJ") return Item::Text;
        if (op == "f*" || op == "B*" || op == "b*") return Item::Path;
        if (op == "sh") return Item::Shading;
        if (op == "BI") return Item::Image;
        return Item::None;
    default:
        return Item::None;
    }
}

// Whether a BDC sequence is tagged or an artifact by itself.
bool bdc_covers(const Document& doc, const std::vector<Object>& operands, const Dict& properties) {
    if (operands.empty()) return false;
    if (operands[0].as_name() == "Artifact") return true;
    if (operands.size() < 2) return false;
    const Object& second = operands[1];
    // A tag alone isn't enough: the property list, written in place or named in the resources,
    // must hold an MCID to tie the content to a structure element.
    if (const auto* d = second.as_dict()) return d->get("MCID") != nullptr;
    if (const auto name = second.as_name()) {
        const Object* entry = properties.get(*name);
        if (!entry) return false;
        const auto v = doc.resolve(*entry);
        const Dict* d = v ? dict_like(*v) : nullptr;
        return d && d->get("MCID") != nullptr;
    }
    return false;
}

// An annotation with a copy of its dictionary, so it stays valid after the object it was read from
// is released.
struct Annotation {
    ObjRef ref;
    Dict dict;
};

// The page's annotations listed by reference, pop-ups left out.
std::vector<Annotation> annotations(const Document& doc, const Dict& page) {
    std::vector<Annotation> out;
    const Object* annots = page.get("Annots");
    if (!annots) return out;
    const auto list = doc.resolve(*annots);
    const auto* arr = list ? list->as_array() : nullptr;
    if (!arr) return out;
    for (const auto& entry : *arr) {
        const auto ref = entry.as_ref();
        // Entries written directly in the array are passed over; the rules identify annotations by
        // their reference.
        if (!ref) continue;
        const auto obj = doc.get(ref->num);
        const Dict* d = obj ? dict_like(*obj) : nullptr;
        if (!d || d->name("Subtype") == "Popup") continue;
        out.push_back({*ref, *d});
    }
    return out;
}

// Turns a zero-based index into the number shown to people, so 0 gives "1". The largest index is
// left as it is, since adding 1 would wrap to 0.
std::string page_number(std::size_t index) {
    return std::to_string(index == std::numeric_limits<std::size_t>::max() ? index : index + 1);
}

Finding filled(std::optional<std::size_t> page, std::string_view tmpl, Args args) {
    Finding f;
    f.page = page;
    f.tmpl = std::string(tmpl);
    // Has to be built before the arguments are moved into the finding.
    f.text = say(tmpl, args);
    f.args = std::move(args);
    return f;
}

// Subtypes that belong to TaggedMultimedia. TaggedAnnotations leaves out the same set, so that no
// annotation is reported by both rules.
bool is_multimedia(std::string_view subtype) {
    return subtype == "Screen" || subtype == "3D" || subtype == "RichMedia" || subtype == "Movie" ||
           subtype == "Sound";
}

// What the annotation rules read of the structure tree: its parent tree and role map.
struct Tree {
    ParentTree parent_tree;
    Dict role_map;
};

// A document without a structure tree gives an empty Tree. The role map is copied because the
// resolved object lives only in this function.
Tree tree_of(const Document& doc) {
    Tree t;
    t.parent_tree = parent_tree(doc);
    const auto root = alt::tree_root(doc);
    if (!root) return t;
    if (const Object* rm = root->get("RoleMap")) {
        const Object v = resolved(doc, *rm);
        if (const Dict* d = dict_like(v)) t.role_map = *d;
    }
    return t;
}

// The structure element an annotation's /StructParent leads to, with its standard type; none
// when the key, the parent tree or the entry is missing or is not an element.
std::optional<std::pair<Dict, std::string>> annotation_element(const Document& doc,
                                                                const Tree& tree,
                                                                const Dict& annotation) {
    const Object* sp = annotation.get("StructParent");
    // The key may itself be a reference. A value that isn't an integer is treated like a missing
    // key.
    const auto key = sp ? resolved(doc, *sp).as_int() : std::nullopt;
    if (!key) return std::nullopt;
    const auto value = tree.parent_tree.entries.find(*key);
    if (value == tree.parent_tree.entries.end()) return std::nullopt;
    const Object element = resolved(doc, value->second);
    const Dict* d = dict_like(element);
    const auto s = d ? d->name("S") : std::nullopt;
    if (!s) return std::nullopt;
    return std::pair{*d, alt::standard(doc, tree.role_map, *s)};
}

// Rules 9, 12 and 17: annotations of the rule's subtypes that are not tagged.
std::vector<Finding> untagged_annotations(const Document& doc, Rule rule,
                                          std::span<const quorvant_model::Page> pages,
                                          std::span<const std::size_t> selected, bool tagged) {
    std::vector<Finding> out;
    // For an untagged document the tree stays empty; the branch that looks into it is entered only
    // when `tagged` is set.
    const Tree tree = tagged ? tree_of(doc) : Tree{};
    for (const std::size_t p : selected) {
        if (p >= pages.size()) continue;
        for (const auto& a : annotations(doc, pages[p].dict)) {
            const std::string_view subtype = a.dict.name("Subtype").value_or("");
            const bool widget = subtype == "Widget";
            bool kept = false;
            // The three rules divide the annotations between them: multimedia, widgets, and the
            // rest. Printer's marks are left out of all three, as they are no part of the
            // document's content.
            if (rule == Rule::TaggedMultimedia)
                kept = is_multimedia(subtype);
            else if (rule == Rule::TaggedFormFields)
                kept = widget;
            else
                kept = !widget && !is_multimedia(subtype) && subtype != "PrinterMark";
            if (!kept) continue;
            const std::string name =
                subtype.empty() ? std::string("Unknown") : quorvant_core::utf8::lossy(subtype);
            if (tagged && a.dict.get("StructParent")) {
                // Tagged: the element it leads to must be of its kind. An entry that can't be
                // found is left as tagged.
                const auto element = annotation_element(doc, tree, a.dict);
                // A widget belongs under Form, a link under Link and anything else under Annot. A
                // link on the third page whose element is a P gives "Link annotation on page 3 is
                // tagged as P, not as Link".
                const std::string_view want = widget ? "Form" : subtype == "Link" ? "Link" : "Annot";
                if (!element || element->second == want) continue;
                const std::string got = quorvant_core::utf8::lossy(element->second);
                Finding f =
                    widget ? filled(p, "Form field on page {p} is tagged as {t}, not as Form",
                                    {{"{p}", page_number(p)}, {"{t}", got}})
                           : filled(p, "{} annotation on page {p} is tagged as {t}, not as {k}",
                                    {{"{p}", page_number(p)},
                                     {"{}", name},
                                     {"{t}", got},
                                     {"{k}", std::string(want)}});
                f.rect = annotation_rect(doc, a.dict);
                out.push_back(std::move(f));
                continue;
            }
            Finding f =
                widget ? filled(p, "Form field on page {p} isn't tagged", {{"{p}", page_number(p)}})
                       : filled(p, "{} annotation on page {p} isn't tagged",
                                {{"{p}", page_number(p)}, {"{}", name}});
            f.rect = annotation_rect(doc, a.dict);
            out.push_back(std::move(f));
        }
    }
    return out;
}

// Whether the font's ToUnicode map gives a code the pages showed with it U+0000, U+FEFF or
// U+FFFE, which stand for no character. Codes nothing shows don't count: fonts commonly map
// their unused codes to U+0000. A map that can't be read, or codes whose length the encoding
// leaves open (a Type0 font with a CMap other than Identity), are taken as they are.
bool shows_non_characters(const Document& doc, const Dict& font, const Shown* shown) {
    // At most 16 MiB of decoded map is read; a larger one is taken as it is, like one that fails
    // to decode.
    constexpr std::size_t kMapLimit = std::size_t{16} << 20;
    if (!shown) return false;
    const Object* tu = font.get("ToUnicode");
    const bool type0 = font.name("Subtype") == "Type0";
    if (!tu) return false;
    if (type0) {
        const Object* enc = font.get("Encoding");
        const Object e = enc ? resolved(doc, *enc) : Object();
        const auto name = e.as_name();
        // Only the two Identity encodings guarantee codes of exactly two bytes, which is how
        // `pairs` was recorded.
        if (!name || (*name != "Identity-H" && *name != "Identity-V")) return false;
        if (shown->pairs.empty()) return false;
    }
    const auto obj = doc.resolve(*tu);
    const auto* stream = obj ? obj->as_stream() : nullptr;
    if (!stream) return false;
    const auto data = stream->decoded_within(kMapLimit);
    if (!data) return false;
    quorvant_fonts::pdf::Unicode map;
    quorvant_fonts::pdf::parse_to_unicode(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), map);
    map.index();
    // U+0000 needs its length given: a view made from the literal alone would be empty, and an
    // empty pattern is found in any text. The other two are U+FEFF and U+FFFE in UTF-8.
    static constexpr std::string_view kBad[] = {std::string_view("\0", 1), "\xEF\xBB\xBF",
                                                "\xEF\xBF\xBE"};
    const auto bad = [&](std::uint32_t code) {
        const auto text = map.text(code);
        if (!text) return false;
        return std::any_of(std::begin(kBad), std::end(kBad),
                           [&](std::string_view b) { return text->find(b) != std::string::npos; });
    };
    // A Type0 font is looked up by two-byte codes, the other fonts by single bytes. Shown::add
    // records both because it doesn't know the font's type.
    const std::span<const std::uint64_t> words =
        type0 ? std::span<const std::uint64_t>(shown->pairs)
              : std::span<const std::uint64_t>(shown->bytes);
    // Visits just the bits that are set: countr_zero finds the lowest one and bits & (bits - 1)
    // clears it. Bit 1 of word 1 is code 1 * 64 + 1 = 65.
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
            if (bad(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)))))
                return true;
    return false;
}

// Whether a font object maps its characters to Unicode by the rule's reading.
bool maps_to_unicode(const Document& doc, const Dict& font) {
    // The presence of the map is enough here; what it holds for the shown codes is tested by
    // shows_non_characters.
    if (font.get("ToUnicode")) return true;
    const Object* enc_entry = font.get("Encoding");
    const Object enc = enc_entry ? resolved(doc, *enc_entry) : Object();
    const std::string_view subtype = font.name("Subtype").value_or("");
    // A Type3 font has glyph procedures of its own and no built-in character set, so without an
    // Encoding nothing tells what its codes mean.
    if (subtype == "Type3") return enc_entry != nullptr;
    if (subtype == "Type0") {
        // A CMap embedded as a stream has no name here, so such a font goes on to the test of its
        // character collection.
        if (const auto name = enc.as_name(); name && one_of(*name, kPredefinedCMaps)) return true;
        const Object* df = font.get("DescendantFonts");
        if (!df) return false;
        const Object list = resolved(doc, *df);
        const auto* arr = list.as_array();
        if (!arr || arr->empty()) return false;
        // A Type0 font has one descendant, so only the first entry is read.
        const Object first = resolved(doc, arr->front());
        const Dict* cid = dict_like(first);
        const Object* info_entry = cid ? cid->get("CIDSystemInfo") : nullptr;
        if (!info_entry) return false;
        const Object info_obj = resolved(doc, *info_entry);
        const Dict* info = dict_like(info_obj);
        if (!info) return false;
        const auto text = [&](std::string_view key) -> std::optional<std::string> {
            const Object* v = info->get(key);
            if (!v) return std::nullopt;
            const Object r = resolved(doc, *v);
            const auto* s = r.as_string();
            return s ? std::optional<std::string>(s->bytes) : std::nullopt;
        };
        const auto registry = text("Registry");
        const auto ordering = text("Ordering");
        return registry == "Adobe" && ordering && one_of(*ordering, kCidOrderings);
    }
    // From here on the font is a simple one. An encoding by name or by dictionary settles it.
    if (enc.as_name() || dict_like(enc)) return true;
    const Object* fd_entry = font.get("FontDescriptor");
    if (!fd_entry) return true;
    const Object fd_obj = resolved(doc, *fd_entry);
    const Dict* fd = dict_like(fd_obj);
    if (!fd) return true;
    const Object* flags_entry = fd->get("Flags");
    if (!flags_entry) return true;
    const auto flags = resolved(doc, *flags_entry).as_int();
    // The value 4 is the Symbolic flag. Without an encoding, a font not flagged as symbolic
    // passes: Flags 32 returns here, while 4 goes on to the name test. Missing or unreadable flags
    // pass too.
    if (!flags || (*flags & 4) == 0) return true;
    const auto base = font.name("BaseFont");
    // The two standard symbol fonts have known character sets, so they pass without an encoding.
    return base == "Symbol" || base == "ZapfDingbats";
}

std::vector<Finding> encodings(const Document& doc, const Scan& scan) {
    std::vector<Finding> out;
    std::set<ObjRef> examined;
    for (const auto& [page, refs] : scan.fonts) {
        for (const ObjRef& ref : refs) {
            // A font is judged once, at the first page in the scan that uses it. Further pages
            // with the same font add no findings.
            if (!examined.insert(ref).second) continue;
            const auto obj = doc.get(ref.num);
            const Dict* font = obj ? dict_like(*obj) : nullptr;
            if (!font) continue;
            const auto shown = scan.shown.find(ref);
            // Both tests must go well: the font has a way to Unicode, and that way doesn't lead
            // the shown codes to non-characters. A font that was selected but showed no text has
            // no entry in `shown`, so only the first test counts.
            if (maps_to_unicode(doc, *font) &&
                !shows_non_characters(doc, *font,
                                      shown == scan.shown.end() ? nullptr : &shown->second))
                continue;
            if (const auto base = font->name("BaseFont"))
                out.push_back(filled(
                    page, "Font {} on page {p} doesn't map its characters to Unicode",
                    {{"{}", quorvant_core::utf8::lossy(*base)}, {"{p}", page_number(page)}}));
            else
                out.push_back(
                    filled(page, "Font (unnamed) on page {p} doesn't map its characters to Unicode",
                           {{"{p}", page_number(page)}}));
        }
    }
    return out;
}

// The field's name joined from its own /T and its ancestors'.
std::string full_name(const Document& doc, ObjRef field) {
    std::vector<std::string> parts;
    std::optional<ObjRef> at = field;
    // Climbs from the field to its topmost ancestor. Levels without a /T, such as widgets below
    // their field, add nothing to the name.
    for (std::size_t n = 0; at && n < kMaxFieldAncestors; ++n) {
        const auto obj = doc.get(at->num);
        const Dict* d = obj ? dict_like(*obj) : nullptr;
        if (!d) break;
        if (auto t = text_of(doc, *d, "T")) parts.push_back(std::move(*t));
        at = d->reference("Parent");
    }
    std::string out;
    // The parts were collected from the inside out, so they are joined in reverse: "city" under
    // "address" becomes "address.city".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty()) out += '.';
        out += *it;
    }
    return out;
}

std::vector<Finding> field_descriptions(const Document& doc,
                                        std::span<const quorvant_model::Page> pages,
                                        std::span<const std::size_t> selected) {
    std::vector<Finding> out;
    std::set<ObjRef> examined;
    const Tree tree = tree_of(doc);
    for (const std::size_t p : selected) {
        if (p >= pages.size()) continue;
        for (const auto& a : annotations(doc, pages[p].dict)) {
            if (a.dict.name("Subtype") != "Widget") continue;
            std::optional<ObjRef> field;
            // A widget with its own /T is field and annotation in one dictionary. Otherwise the
            // field is its parent, as with the buttons of a radio group.
            if (a.dict.get("T"))
                field = a.ref;
            else
                field = a.dict.reference("Parent");
            // Several widgets can belong to one field. The first one met speaks for it, so the
            // field is reported at most once, on that widget's page. A widget with neither /T nor
            // Parent is passed over.
            if (!field || !examined.insert(*field).second) continue;
            const auto obj = doc.get(field->num);
            const Dict* d = obj ? dict_like(*obj) : nullptr;
            if (d && text_of(doc, *d, "TU")) continue;
            // Alternate text on the widget's Form element describes the field as well.
            if (const auto element = annotation_element(doc, tree, a.dict);
                element && element->second == "Form" && text_of(doc, element->first, "Alt"))
                continue;
            Finding f = filled(p, "Field \"{}\" on page {p} has no description (tooltip)",
                               {{"{}", full_name(doc, *field)}, {"{p}", page_number(p)}});
            f.rect = annotation_rect(doc, a.dict);
            out.push_back(std::move(f));
        }
    }
    return out;
}

} // namespace

// Records the codes of a shown string in two bit sets, as single bytes and as big-endian pairs.
// The bytes 00 41 set bits 0 and 65 in `bytes` and bit 65 in `pairs`.
void Shown::add(std::string_view text) {
    for (const char c : text) {
        // A plain char may be negative for bytes from 0x80 up, which would give a wrong index.
        const auto b = static_cast<unsigned char>(c);
        bytes[b / 64] |= std::uint64_t{1} << (b % 64);
    }
    if (text.size() < 2) return;
    // 1024 words of 64 bits hold one bit for each of the 65,536 two-byte codes. The table is made
    // only when a string of two or more bytes comes up.
    if (pairs.empty()) pairs.assign(1024, 0);
    // Steps by whole pairs, so the last byte of a string of odd length is left out.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const std::size_t code = static_cast<std::size_t>(static_cast<unsigned char>(text[i])) << 8 |
                                 static_cast<unsigned char>(text[i + 1]);
        pairs[code / 64] |= std::uint64_t{1} << (code % 64);
    }
}

Walk::Walk(const Document& doc, Scan& scan, DecodeBudget& budget, std::size_t page)
    : doc_(doc), scan_(scan), budget_(budget), page_(page) {}

// Returns a copy, or an empty dictionary when the entry is missing or isn't a dictionary.
Dict Walk::sub(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return {};
    const auto o = doc.resolve(*v);
    const Dict* d = o ? dict_like(*o) : nullptr;
    return d ? *d : Dict{};
}

// Walks one content stream, of a page or of a form. `inside` says that the stream is drawn within
// tagged content or an artifact, so nothing in it counts as untagged, and `depth` is the number of
// forms around it. Font, saved fonts and language state live in the Walk, because forms inherit
// them; the open spans are local, so a form can't close a span of its caller.
void Walk::content(std::span<const std::uint8_t> bytes, const Dict& resources, bool inside,
                   unsigned depth) {
    // Forms are entered up to 50,000 times a page: their resources are read in place.
    quorvant_cos::document::ObjectPtr font_hold;
    quorvant_cos::document::ObjectPtr xobject_hold;
    quorvant_cos::document::ObjectPtr property_hold;
    const Dict* font_dict = dict_at(doc_, resources.get("Font"), font_hold);
    const Dict* xobject_dict = dict_at(doc_, resources.get("XObject"), xobject_hold);
    const Dict* property_dict = dict_at(doc_, resources.get("Properties"), property_hold);
    const Dict& fonts = font_dict ? *font_dict : empty_dict();
    const Dict& xobjects = xobject_dict ? *xobject_dict : empty_dict();
    const Dict& properties = property_dict ? *property_dict : empty_dict();
    // The operators are taken one at a time, as parse_pieces would list them: a page may hold
    // 256 MiB of content, far more operators than are worth holding at once.
    quorvant_content::Ops ops(bytes);
    // Untagged items of this stream alone. A form adds its own count to the same page when its
    // walk ends.
    std::uint64_t count = 0;
    // One entry per open BMC or BDC, with the state of the outer spans already merged in, so
    // looking at the last one is enough. An untagged span within an artifact is stored as covered.
    std::vector<bool> marks;
    // Per open span: whether a language covers it (an artifact needs none).
    std::vector<bool> languages;
    // Kept for the whole stream because language_inside_ is changed around each "Do" below.
    const bool language_base = language_inside_;
    while (const auto next = ops.next()) {
        const auto& op = *next;
        const bool covered = inside || (!marks.empty() && marks.back());
        const bool language = language_base || (!languages.empty() && languages.back());
        const std::string& n = op.name;
        if (n == "BMC") {
            // BMC carries no property list and so no MCID; only the Artifact tag can cover its
            // content.
            const bool artifact = !op.operands.empty() && op.operands[0].as_name() == "Artifact";
            marks.push_back(covered || artifact);
            languages.push_back(language || artifact);
        } else if (n == "BDC") {
            marks.push_back(covered || bdc_covers(doc_, op.operands, properties));
            languages.push_back(language ||
                                (find_languages_ && span_language(op.operands, properties)));
        } else if (n == "EMC") {
            // An EMC without an open span is ignored, since pop_back on an empty vector is
            // undefined.
            if (!marks.empty()) marks.pop_back();
            if (!languages.empty()) languages.pop_back();
        } else if (n == "Tf") {
            if (op.operands.empty()) continue;
            const auto name = op.operands[0].as_name();
            const Object* entry = name ? fonts.get(*name) : nullptr;
            const auto ref = entry ? entry->as_ref() : std::nullopt;
            if (ref) scan_.fonts[page_].insert(*ref);
            // Cleared when the name is unknown or the font is written directly in the resources.
            // Otherwise the text that follows would be recorded under the font before it.
            font_ = ref;
        } else if (n == "q") {
            // Beyond the limit a save is only counted, so that each "Q" still meets its own "q".
            // After 4,096 stored fonts and two more saves, the next two "Q" only lower the counter
            // and the third restores a font.
            if (saved_fonts_.size() < kMaxSavedFonts)
                saved_fonts_.push_back(font_);
            else
                ++unsaved_;
        } else if (n == "Q") {
            if (unsaved_ > 0) {
                --unsaved_;
            } else if (!saved_fonts_.empty()) {
                font_ = saved_fonts_.back();
                saved_fonts_.pop_back();
            }
        } else if (n == "Do") {
            if (!op.operands.empty()) {
                // Hands the language state of this place to the form through the member, as
                // `covered` is handed over by argument. It is set back afterwards for the rest of
                // this stream.
                language_inside_ = language;
                draw(op.operands[0], xobjects, resources, covered, depth, count);
                language_inside_ = language_base;
            }
        } else {
            const Item item = item_of(n);
            if (item == Item::None) continue;
            if (item == Item::Text) {
                scan_.has_text = true;
                // `shown` dereferences font_, so it may be called only while a font is known.
                if (font_) shown(op.operands);
                if (find_languages_ && !language) scan_.text_without_language = true;
            }
            if (item == Item::Image) scan_.has_images = true;
            if (!covered) ++count;
        }
    }
    // A page without untagged items gets no entry: page_rule takes each entry as a finding and an
    // empty map as a pass.
    if (count > 0) scan_.untagged[page_] += count;
}

// Flattens the number tree into a map from key to entry, walking it with a stack of its own
// instead of recursion. The entries are stored unresolved. A missing root or ParentTree gives an
// empty result.
ParentTree parent_tree(const Document& doc) {
    ParentTree out;
    const auto root = alt::tree_root(doc);
    const Object* node = root ? root->get("ParentTree") : nullptr;
    if (!node) return out;
    std::set<ObjRef> seen;
    std::vector<std::pair<Object, unsigned>> stack{{*node, 0}};
    // Visits are counted even for nodes that turn out to be unusable, so a damaged tree ends the
    // loop as well.
    for (std::size_t visits = 0; !stack.empty() && visits < kMaxTreeNodes; ++visits) {
        auto [at, depth] = std::move(stack.back());
        stack.pop_back();
        // A node already read is skipped, which also stops kids that point back to an ancestor.
        if (const auto r = at.as_ref(); r && !seen.insert(*r).second) continue;
        const Object v = resolved(doc, at);
        const Dict* d = dict_like(v);
        if (!d) continue;
        if (const Object* nums_entry = d->get("Nums")) {
            // Keys and values alternate, as in [0 A 1 B]. A last key without a value is ignored,
            // and so is a pair whose key isn't an integer.
            const Object nums = resolved(doc, *nums_entry);
            if (const auto* arr = nums.as_array())
                for (std::size_t i = 0; i + 1 < arr->size(); i += 2)
                    if (const auto key = resolved(doc, (*arr)[i]).as_int())
                        out.entries.emplace(*key, (*arr)[i + 1]);
        }
        const Object* kids_entry = d->get("Kids");
        if (!kids_entry || depth >= kMaxTreeDepth) continue;
        // Kids are pushed from last to first, so that they come off the stack in their written
        // order.
        const Object kids = resolved(doc, *kids_entry);
        if (const auto* arr = kids.as_array())
            for (auto it = arr->rbegin(); it != arr->rend(); ++it)
                stack.emplace_back(*it, depth + 1);
    }
    return out;
}

// Switches the language search on and fetches the page's entry in the parent tree, an array of
// structure elements indexed by MCID. Without a usable key the array is missing, and only a Lang
// in the property list or an artifact can cover a span.
void Walk::find_languages(const Dict& page, const ParentTree& tree) {
    find_languages_ = true;
    const Object* sp = page.get("StructParents");
    const auto key = sp ? resolved(doc_, *sp).as_int() : std::nullopt;
    if (!key) return;
    if (const auto it = tree.entries.find(*key); it != tree.entries.end())
        page_elements_ = resolved(doc_, it->second);
}

// Looks for a language from the nearest source outwards: the span's property list, then the
// structure element its MCID leads to, then that element's ancestors. An artifact isn't read aloud
// and counts as covered.
bool Walk::span_language(const std::vector<Object>& operands, const Dict& properties) {
    if (operands.empty()) return false;
    if (operands[0].as_name() == "Artifact") return true;
    if (operands.size() < 2) return false;
    // Declared outside the branch because `d` may point into it until the end of the function.
    Object held;
    const Dict* d = operands[1].as_dict();
    if (const auto name = operands[1].as_name()) {
        const Object* entry = properties.get(*name);
        if (!entry) return false;
        held = resolved(doc_, *entry);
        d = dict_like(held);
    }
    if (!d) return false;
    if (text_of(doc_, *d, "Lang")) return true;
    const Object* m = d->get("MCID");
    const auto mcid = m ? m->as_int() : std::nullopt;
    const auto* arr = page_elements_.as_array();
    // The MCID is used as an index below, so negative values and those past the end must be turned
    // away. The cast is made only after the sign test.
    if (!mcid || !arr || *mcid < 0 || static_cast<std::uint64_t>(*mcid) >= arr->size())
        return false;
    // Many spans can share an MCID or be drawn again, so the climb is done once per MCID and its
    // result kept, whether found or not.
    if (const auto it = element_language_.find(*mcid); it != element_language_.end())
        return it->second;
    bool found = false;
    std::set<ObjRef> seen;
    Object at = (*arr)[static_cast<std::size_t>(*mcid)];
    // With Lang set only on a Table, a TD inside it is resolved in three rounds: TD, TR, Table.
    // The climb ends without a language at the tree root, at a missing parent, at an element
    // already seen or at the limit.
    for (std::size_t n = 0; n < kMaxLanguageAncestors; ++n) {
        if (const auto r = at.as_ref(); r && !seen.insert(*r).second) break;
        const Object e = resolved(doc_, at);
        const Dict* ed = dict_like(e);
        if (!ed || ed->name("Type") == "StructTreeRoot") break;
        if (text_of(doc_, *ed, "Lang")) {
            found = true;
            break;
        }
        const Object* parent = ed->get("P");
        if (!parent) break;
        at = *parent;
    }
    element_language_.emplace(*mcid, found);
    return found;
}

void Walk::shown(const std::vector<Object>& operands) {
    // Creates the font's entry on first use. font_ must be set, which content checks before the
    // call.
    Shown& into = scan_.shown[*font_];
    for (const Object& o : operands) {
        if (const auto* str = o.as_string()) {
            into.add(str->bytes);
        } else if (const auto* arr = o.as_array()) {
            // A TJ array mixes strings with spacing numbers; only the strings carry codes. The
            // numbers before the string of the \" operator are passed over in the same way.
            for (const Object& e : *arr)
                if (const auto* part = e.as_string()) into.add(part->bytes);
        }
    }
}

// Handles one "Do": an image is counted as an item, a form is decoded and walked. `count` belongs
// to the calling stream and is raised only for images, since a form's content is counted by its
// own walk.
void Walk::draw(const Object& name_obj, const Dict& xobjects, const Dict& resources, bool covered,
                unsigned depth, std::uint64_t& count) {
    const auto name = name_obj.as_name();
    const Object* entry = name ? xobjects.get(*name) : nullptr;
    // The reference is needed to recognise a form that is already open, so an XObject without one
    // is not followed.
    const auto ref = entry ? entry->as_ref() : std::nullopt;
    if (!ref) return;
    const auto obj = doc_.get(ref->num);
    const auto* stream = obj ? obj->as_stream() : nullptr;
    const auto subtype = stream ? stream->dict.name("Subtype") : std::nullopt;
    if (!subtype) return;
    if (*subtype == "Image") {
        scan_.has_images = true;
        if (!covered) ++count;
        return;
    }
    // A form that draws itself, directly or through others, is stopped by open_forms_. Drawing the
    // same form twice in a row is no recursion, and it is walked both times.
    if (*subtype != "Form" || depth > kMaxFormDepth || open_forms_.contains(*ref)) return;
    // The page is marked incomplete so that check doesn't report a pass for content that was never
    // read.
    if (budget_.streams_left == 0) {
        scan_.incomplete.insert(page_);
        return;
    }
    --budget_.streams_left;
    auto bytes =
        budget_.charge(*stream, SIZE_MAX, &quorvant_cos::object::Stream::decoded_within_counted);
    if (!bytes) {
        // Only a budget that ran out makes the page incomplete. A stream that fails to decode with
        // budget left is passed over.
        if (budget_.remaining == 0 || budget_.streams_left == 0) scan_.incomplete.insert(page_);
        return;
    }
    quorvant_cos::document::ObjectPtr resources_hold;
    // A form without resources of its own uses those of the stream that draws it.
    const Dict* own = dict_at(doc_, stream->dict.get("Resources"), resources_hold);
    // Entered before the walk and removed after it, so the set holds exactly the forms now being
    // drawn.
    open_forms_.insert(*ref);
    // A form draws in a graphics state of its own, saved before and restored after.
    const auto font = font_;
    const auto saved = saved_fonts_.size();
    const auto unsaved = unsaved_;
    content(*bytes, own ? *own : resources, covered, depth + 1);
    font_ = font;
    // Drops the saves the form left open. The minimum keeps resize from adding entries when the
    // list has become shorter.
    saved_fonts_.resize(std::min(saved, saved_fonts_.size()));
    unsaved_ = unsaved;
    open_forms_.erase(*ref);
}

// Answers one page rule from the finished scan or from the annotations of the selected pages. The
// encoding and content rules use only pages the scan has seen, so the scan must have run for them.
std::vector<Finding> page_rule(const Document& doc, Rule rule,
                               std::span<const quorvant_model::Page> pages,
                               std::span<const std::size_t> selected, const Scan& scan,
                               bool tagged) {
    std::vector<Finding> out;
    switch (rule) {
    case Rule::TaggedContent:
        // An untagged document gets a single finding, instead of one for each page with content.
        if (!tagged && !scan.untagged.empty()) {
            out.push_back(Finding::plain("The document isn't tagged, so none of its content is"));
            break;
        }
        for (const auto& [page, n] : scan.untagged)
            out.push_back(filled(page,
                                 n == 1 ? "Page {p}: {n} untagged content item"
                                        : "Page {p}: {n} untagged content items",
                                 {{"{p}", page_number(page)}, {"{n}", std::to_string(n)}}));
        break;
    case Rule::TaggedAnnotations:
    case Rule::TaggedMultimedia:
    case Rule::TaggedFormFields:
        return untagged_annotations(doc, rule, pages, selected, tagged);
    case Rule::TabOrder:
        for (const std::size_t p : selected) {
            // The tab order matters only where there is something to tab to, so pages without
            // annotations, pop-ups aside, pass.
            if (p >= pages.size() || annotations(doc, pages[p].dict).empty()) continue;
            const Object* tabs = pages[p].dict.get("Tabs");
            // S stands for structure order. A missing Tabs entry or another order is reported.
            if (tabs && tabs->as_name() == "S") continue;
            out.push_back(
                filled(p, "Page {p} doesn't tab in structure order", {{"{p}", page_number(p)}}));
        }
        break;
    case Rule::CharacterEncoding:
        return encodings(doc, scan);
    case Rule::FieldDescriptions:
        return field_descriptions(doc, pages, selected);
    default:
        break;
    }
    return out;
}

// Returns the rectangle with its lower corner first, whichever corners the file names: [200 50 100
// 80] gives {100, 50, 200, 80}. Anything but four finite numbers gives none.
std::optional<Rect> annotation_rect(const Document& doc, const Dict& annotation) {
    const Object* r = annotation.get("Rect");
    if (!r) return std::nullopt;
    const Object v = resolved(doc, *r);
    const auto* arr = v.as_array();
    if (!arr || arr->size() != 4) return std::nullopt;
    std::array<double, 4> n{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Object e = resolved(doc, (*arr)[i]);
        // The type is tested first because the value is dereferenced on the next line without a
        // check.
        if (e.kind() != Object::Kind::Integer && e.kind() != Object::Kind::Real)
            return std::nullopt;
        n[i] = *e.as_f64();
        if (!std::isfinite(n[i])) return std::nullopt;
    }
    const auto [a, b, c, d] = n;
    // A box without width or height has no area to show.
    if (a == c || b == d) return std::nullopt;
    return Rect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
}

// Gives the text without surrounding white space. Text that is blank counts as missing, so a title
// made of spaces doesn't satisfy the title rule.
std::optional<std::string> text_of(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    const Object r = resolved(doc, *v);
    const auto* s = r.as_string();
    if (!s) return std::nullopt;
    const std::string text = s->to_text();
    // The trimmed view points into `text`, which is why a new string is returned.
    const std::string_view trimmed = alt::trim_unicode(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Follows a chain of references to a value that isn't one and returns a copy of it. A missing
// object, a loop or too long a chain gives a null object, so callers need only test for the type
// they want.
Object resolved(const Document& doc, const Object& value) {
    const auto first = value.as_ref();
    if (!first) return value;
    std::set<ObjRef> seen{*first};
    auto at = doc.resolve(value);
    for (std::size_t links = 0; at && at->as_ref(); ++links) {
        const ObjRef r = *at->as_ref();
        // If object 5 refers to 6 and 6 back to 5, the second insert of 5 fails and the loop ends
        // here.
        if (links >= kMaxLinks || !seen.insert(r).second) return Object();
        at = doc.get(r.num);
    }
    return at ? *at : Object();
}

} // namespace quorvant_a11y::content
