// Conversion: document-level repairs on a copy of the catalog (actions, JavaScript, form
// appearances, output intent, metadata), the catalog and every page stored back, then one pass
// over all objects for annotations, fields, images and file specifications, and one more for
// action dictionaries. Every object is changed as a copy and stored under its own number and
// generation; each pass is a single walk over the object list, so no document makes it loop.

#include "quorvant_preflight/convert.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_preflight/icc.hpp"
#include "quorvant_preflight/verify.hpp"
#include "quorvant_preflight/xmp.hpp"
#include "util.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <string>
#include <vector>

namespace quorvant_preflight {

using quorvant_cos::Array;
using quorvant_cos::CosError;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::Stream;
using detail::dict_of;
using detail::has;

namespace {

constexpr std::string_view kCondition = "sRGB IEC61966-2.1";
constexpr int kFlagMask = 0x27;  // Invisible, Hidden, Print, NoView
constexpr int kPrint = 4;

bool is_name(const std::optional<std::string_view>& n, std::string_view want) { return n && *n == want; }

bool multimedia(const std::optional<std::string_view>& s) {
    return s && (*s == "3D" || *s == "Sound" || *s == "Movie" || *s == "Screen" || *s == "RichMedia");
}

// The dictionary of a copy, whether the object is a dictionary or a stream.
Dict* dict_of_mut(Object& o) {
    if (auto* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// The object stored under `ref` as a copy to change, or the store's error naming `ref`.
quorvant_core::Result<Object, CosError> fetch_dict(const Doc& doc, ObjRef ref) {
    Object copy = *doc.get(ref.num);
    if (!dict_of_mut(copy)) return std::unexpected(CosError::not_dictionary(ref));
    return copy;
}

// Whether `d` counts as an action: /S with /Type /Action, or /S without a /Type name and not
// both /P and /K (those make a structure element).
bool action_like(const Dict& d) {
    if (!has(d, "S")) return false;
    const auto type = d.name("Type");
    if (type) return *type == "Action";
    return !(has(d, "P") && has(d, "K"));
}

// Removes /AA and a forbidden /A from an annotation or a field copy; whether either went.
bool drop_actions(const Doc& doc, Dict& d) {
    bool removed = d.remove("AA").has_value();
    if (const Object* a = d.get("A"); a && forbidden(doc, *a)) {
        d.remove("A");
        removed = true;
    }
    return removed;
}

// Stores made on the document, remembered so that an object list taken before them can be
// brought up to date without reading every object again (a full read costs as much as
// parsing the file's object streams once more).
struct Stores {
    Doc& doc;
    std::vector<ObjRef> touched;

    void set(ObjRef r, Object o) {
        doc.set(r.num, r.generation, std::move(o));
        touched.push_back(r);
    }
    ObjRef add(Object o) {
        const ObjRef r = doc.add(std::move(o));
        touched.push_back(r);
        return r;
    }
    // `list` as `objects` gives it now: each stored object read again, added ones appended.
    void refresh(ObjectList& list) {
        std::unordered_map<std::uint32_t, std::size_t> at;
        at.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) at.emplace(list[i].first.num, i);
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (const ObjRef r : touched) {
            if (const auto it = at.find(r.num); it != at.end()) list[it->second].second = doc.get(r.num);
            else list.emplace_back(ObjRef{r.num, doc.generation(r.num)}, doc.get(r.num));
        }
        touched.clear();
    }
};

struct Counters {
    unsigned actions = 0, annotations = 0, images = 0, multimedia = 0, filespecs = 0;
};

// Removes every reference to `annot` from the pages that list it.
quorvant_core::Result<void, CosError> unlink(Stores& st, const std::vector<ObjRef>& pages, ObjRef annot) {
    const Doc& doc = st.doc;
    for (const ObjRef page : pages) {
        const auto stored = doc.get(page.num);
        const Dict* pd = dict_of(*stored);
        const Object* annots = pd ? pd->get("Annots") : nullptr;
        if (!annots) continue;
        const auto av = doc.resolve(*annots);
        const auto* arr = av->as_array();
        if (!arr) continue;
        Array kept;
        bool listed = false;
        for (const Object& e : *arr) {
            if (e.as_ref() == std::optional<ObjRef>(annot)) listed = true;
            else kept.push_back(e);
        }
        if (!listed) continue;
        auto copy = fetch_dict(doc, page);
        if (!copy) return std::unexpected(copy.error());
        dict_of_mut(*copy)->set("Annots", Object(std::move(kept)));
        st.set(page, std::move(*copy));
    }
    return {};
}

// One object of the object pass.
quorvant_core::Result<void, CosError> repair(Stores& st, PdfaLevel level, ObjRef ref, const Object& obj,
                                             const std::vector<ObjRef>& pages, Counters& n) {
    const Doc& doc = st.doc;
    const Dict* dp = dict_of(obj);
    if (!dp) return {};
    const auto type = dp->name("Type");
    const auto subtype = dp->name("Subtype");
    const bool is_dict = obj.as_dict() != nullptr;

    if (is_name(type, "Annot") && multimedia(subtype)) {
        ++n.multimedia;
        return unlink(st, pages, ref);
    }
    if (is_dict && is_name(type, "Annot")) {
        Object copy = obj;
        Dict& d = *copy.as_dict_mut();
        const bool removed = drop_actions(doc, d);
        if (removed) ++n.actions;
        bool flags = false;
        if (!is_name(subtype, "Popup")) {
            const std::int64_t f = d.integer("F").value_or(0);
            const std::int64_t want = (f & ~std::int64_t{kFlagMask}) | kPrint;
            if (want != f) {
                d.set("F", Object::integer(want));
                flags = true;
                ++n.annotations;
            }
        }
        if (removed || flags) st.set(ref, std::move(copy));
        return {};
    }
    if (is_dict && has(*dp, "FT")) {
        Object copy = obj;
        if (drop_actions(doc, *copy.as_dict_mut())) {
            ++n.actions;
            st.set(ref, std::move(copy));
        }
        return {};
    }
    if (obj.as_stream() && is_name(subtype, "Image")) {
        Object copy = obj;
        Dict& d = copy.as_stream_mut()->dict;
        bool changed = false;
        if (const Object* ip = d.get("Interpolate"); ip && ip->as_bool() == std::optional<bool>(true)) {
            d.set("Interpolate", Object::boolean(false));
            changed = true;
        }
        if (d.remove("Alternates")) changed = true;
        if (d.remove("OPI")) changed = true;
        if (changed) {
            ++n.images;
            st.set(ref, std::move(copy));
        }
        return {};
    }
    if (level == PdfaLevel::A3b && is_dict && is_name(type, "Filespec") && has(*dp, "EF") &&
        !has(*dp, "AFRelationship")) {
        Object copy = obj;
        copy.as_dict_mut()->set("AFRelationship", Object::name("Unspecified"));
        ++n.filespecs;
        st.set(ref, std::move(copy));
    }
    return {};
}

// Adds the sRGB intent to the catalog copy.
void add_intent(Stores& st, Dict& cat) {
    const Doc& doc = st.doc;
    const auto profile = icc::srgb();
    Dict pd;
    pd.set("N", Object::integer(3));
    const ObjRef stream = st.add(Object(Stream::flate(std::move(pd), profile)));
    Dict intent;
    intent.set("Type", Object::name("OutputIntent"));
    intent.set("S", Object::name("GTS_PDFA1"));
    intent.set("OutputConditionIdentifier", Object(PdfString::text(kCondition)));
    intent.set("Info", Object(PdfString::text(kCondition)));
    intent.set("DestOutputProfile", Object(ObjRef{stream.num, 0}));
    Array list;
    if (const Object* oi = cat.get("OutputIntents")) {
        const auto v = doc.resolve(*oi);
        if (const auto* arr = v->as_array()) list = *arr;
    }
    list.push_back(Object(std::move(intent)));
    cat.set("OutputIntents", Object(std::move(list)));
}

}  // namespace

namespace xmp {

std::optional<std::string> info(const Doc& doc, std::string_view key) {
    const Object* i = doc.trailer().get("Info");
    if (!i) return std::nullopt;
    const auto iv = doc.resolve(*i);
    const Dict* d = dict_of(*iv);
    const Object* e = d ? d->get(key) : nullptr;
    if (!e) return std::nullopt;
    const auto ev = doc.resolve(*e);
    const auto* s = ev->as_string();
    if (!s) return std::nullopt;
    std::string text = s->to_text();
    if (text.empty()) return std::nullopt;
    return text;
}

std::string xml_chars(std::string_view raw) {
    // Such a character would make the whole packet malformed.
    const std::string text = quorvant_core::utf8::lossy(raw);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string esc(std::string_view raw) {
    const std::string text = xml_chars(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> iso_date(std::string_view text) {
    std::string_view s = detail::trim(text);
    while (s.starts_with("D:")) s.remove_prefix(2);
    if (s.empty()) return std::nullopt;
    std::size_t run = 0;
    while (run < s.size() && s[run] >= '0' && s[run] <= '9') ++run;
    if (run < 4) return std::nullopt;
    auto field = [&](std::size_t at, std::string_view fallback) {
        return at + 2 <= run ? std::string(s.substr(at, 2)) : std::string(fallback);
    };
    std::string out = std::string(s.substr(0, 4)) + "-" + field(4, "01") + "-" + field(6, "01") + "T" +
                      field(8, "00") + ":" + field(10, "00") + ":" + field(12, "00");
    if (run < s.size() && (s[run] == '+' || s[run] == '-')) {
        std::string digits;
        for (const char c : s.substr(run + 1))
            if (c >= '0' && c <= '9') digits += c;
        const std::string hour = digits.size() >= 2 ? digits.substr(0, 2) : "00";
        const std::string minute = digits.size() >= 4 ? digits.substr(2, 2) : "00";
        out += s[run] + hour + ":" + minute;
    } else {
        out += "Z";
    }
    return out;
}

std::string packet(const Doc& doc, PdfaLevel level) {
    std::string p;
    p += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    p += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    p += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    p += "<rdf:Description rdf:about=\"\"\n";
    p += "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
    p += "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n";
    p += "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
    p += "xmlns:pdfaid=\"" + std::string(kPdfaIdNs) + "\">\n";
    p += "<pdfaid:part>" + std::string(part_digit(level)) + "</pdfaid:part>\n";
    p += "<pdfaid:conformance>B</pdfaid:conformance>\n";

    struct Line {
        std::string_view key, open, close;
        bool date;
    };
    static constexpr std::array<Line, 8> kLines{{
        {"Title", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">", "</rdf:li></rdf:Alt></dc:title>", false},
        {"Author", "<dc:creator><rdf:Seq><rdf:li>", "</rdf:li></rdf:Seq></dc:creator>", false},
        {"Subject", "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">",
         "</rdf:li></rdf:Alt></dc:description>", false},
        {"Keywords", "<pdf:Keywords>", "</pdf:Keywords>", false},
        {"Producer", "<pdf:Producer>", "</pdf:Producer>", false},
        {"Creator", "<xmp:CreatorTool>", "</xmp:CreatorTool>", false},
        {"CreationDate", "<xmp:CreateDate>", "</xmp:CreateDate>", true},
        {"ModDate", "<xmp:ModifyDate>", "</xmp:ModifyDate>", true},
    }};
    for (const Line& l : kLines) {
        const auto v = info(doc, l.key);
        if (!v) continue;
        const auto value = l.date ? iso_date(*v) : std::optional<std::string>(esc(*v));
        if (!value) continue;
        p += "   ";
        p += l.open;
        p += *value;
        p += l.close;
        p += "\n";
    }
    p += "  </rdf:Description>\n";
    p += "</rdf:RDF>\n";
    p += "</x:xmpmeta>\n";
    p += "<?xpacket end=\"w\"?>";
    return p;
}

}  // namespace xmp

quorvant_core::Result<Report, CosError> convert(Doc& doc, PdfaLevel level) {
    Report report;
    auto& changes = report.changes;

    // 1. Encryption.
    if (has(doc.trailer(), "Encrypt")) {
        doc.remove_encryption();
        changes.emplace_back("Removed encryption");
    }
    // A file identifier the file gives is kept; a missing or empty one is made from the file's
    // bytes, as saving makes one for a file that has none.
    if (!detail::has_file_identifier(doc.trailer())) {
        doc.trailer_mut().remove("ID");
        quorvant_cos::writer::ensure_id(doc.trailer_mut(), 0, *doc.file());
        changes.emplace_back("Gave the file an identifier");
    }

    // 2. The catalog, changed as a copy until it is stored.
    const auto root = doc.trailer().get("Root") ? doc.trailer().get("Root")->as_ref() : std::nullopt;
    if (!root) return std::unexpected(CosError::syntax("no catalog", 0));
    Dict cat = catalog(doc);

    // 3. Document actions.
    if (cat.remove("AA")) changes.emplace_back("Removed the document's additional actions");

    // 4. Open action; a destination array stays.
    if (const Object* oa = cat.get("OpenAction")) {
        const auto v = doc.resolve(*oa);
        if (v->as_dict() && forbidden(doc, *oa)) {
            cat.remove("OpenAction");
            changes.emplace_back("Removed the open action");
        }
    }

    // 5. Document JavaScript.
    if (const Object* names = cat.get("Names")) {
        const auto v = doc.resolve(*names);
        if (const Dict* nd = dict_of(*v); nd && has(*nd, "JavaScript")) {
            Dict copy = *nd;
            copy.remove("JavaScript");
            cat.set("Names", Object(std::move(copy)));
            changes.emplace_back("Removed document-level JavaScript");
        }
    }

    // 6. Form appearances. A referenced form dictionary is stored back changed or not.
    if (const Object* form = cat.get("AcroForm")) {
        if (const auto ref = form->as_ref()) {
            auto copy = fetch_dict(doc, *ref);
            if (!copy) return std::unexpected(copy.error());
            const bool removed = dict_of_mut(*copy)->remove("NeedAppearances").has_value();
            doc.set(ref->num, ref->generation, std::move(*copy));
            if (removed) changes.emplace_back("Cleared NeedAppearances");
        } else if (const Dict* fd = form->as_dict(); fd && has(*fd, "NeedAppearances")) {
            Dict copy = *fd;
            copy.remove("NeedAppearances");
            cat.set("AcroForm", Object(std::move(copy)));
            changes.emplace_back("Cleared NeedAppearances");
        }
    }

    // 7. Output intent: only without a PDF/A intent and without device CMYK, which an sRGB
    // profile cannot stand for.
    // The object list is taken once; every store from here on goes through `st`, which brings
    // it up to date before each pass.
    ObjectList all = objects(doc);
    Stores st{doc, {}};
    if (!pdfa_intent_profile(doc) && !uses_device_colour(doc, all).cmyk) {
        add_intent(st, cat);
        changes.emplace_back("Added an sRGB output intent");
    }

    // 8. A new metadata packet; the old one is not carried over.
    {
        const std::string text = xmp::packet(doc, level);
        Dict md;
        md.set("Type", Object::name("Metadata"));
        md.set("Subtype", Object::name("XML"));
        const ObjRef meta =
            st.add(Object(Stream::from_raw(std::move(md), std::vector<std::uint8_t>(text.begin(), text.end()))));
        cat.set("Metadata", Object(meta));
        changes.push_back("Identified the file as " + std::string(label(level)) + " in its XMP metadata");
    }

    // 9. The catalog stored under its own reference.
    {
        auto stored = fetch_dict(doc, *root);
        if (!stored) return std::unexpected(stored.error());
        *dict_of_mut(*stored) = std::move(cat);
        st.set(*root, std::move(*stored));
    }

    // 10. Page actions; every page is stored.
    Counters n;
    std::vector<ObjRef> page_refs;
    for (const auto& page : quorvant_model::pages(doc)) {
        auto copy = fetch_dict(doc, page.id);
        if (!copy) return std::unexpected(copy.error());
        if (dict_of_mut(*copy)->remove("AA")) ++n.actions;
        st.set(page.id, std::move(*copy));
        page_refs.push_back(page.id);
    }

    // 11. The object pass.
    st.refresh(all);
    for (const auto& [ref, obj] : all)
        if (auto r = repair(st, level, ref, *obj, page_refs, n); !r) return std::unexpected(r.error());

    // 12. The action pass, over the objects as the object pass left them. Structure elements
    // (/S, /P and /K) are never taken for actions.
    st.refresh(all);
    for (const auto& [ref, obj] : all) {
        const Dict* d = obj->as_dict();
        if (!d) continue;
        if (action_like(*d)) {
            if (chain_forbidden(doc, *d)) {
                st.set(ref, Object::null());
                ++n.actions;
            }
            continue;
        }
        if (const Object* a = d->get("A"))
            if (const Dict* ad = a->as_dict(); ad && chain_forbidden(doc, *ad)) {
                Object copy = *obj;
                copy.as_dict_mut()->remove("A");
                st.set(ref, std::move(copy));
                ++n.actions;
            }
    }

    // 13. What the passes counted.
    const std::pair<unsigned, std::string_view> counted[] = {
        {n.actions, "removed forbidden or additional actions"},
        {n.annotations, "set annotations to print and show"},
        {n.images, "cleared image interpolation and alternates"},
        {n.multimedia, "removed multimedia annotations"},
        {n.filespecs, "marked embedded files' relationship"},
    };
    for (const auto& [count, what] : counted)
        if (count > 0) changes.push_back(std::to_string(count) + ": " + std::string(what));

    // 14. What remains.
    st.refresh(all);
    report.issues = verify(doc, level, all);
    return report;
}

}  // namespace quorvant_preflight
