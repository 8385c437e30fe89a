// Verification: document-level checks first (metadata, encryption, device colour against the
// output intent, catalog keys, pages), then one walk over every object. Each check is a plain
// test on the object graph; none of them stops the others.

#include "quorvant_preflight/verify.hpp"

#include "quorvant_preflight/convert.hpp"

#include "quorvant_content/ops.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_model/page_tree.hpp"
#include "util.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvant_preflight {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using detail::dict_of;
using detail::has;

std::string_view part_digit(PdfaLevel level) { return level == PdfaLevel::A2b ? "2" : "3"; }
std::string_view label(PdfaLevel level) { return level == PdfaLevel::A2b ? "PDF/A-2b" : "PDF/A-3b"; }

std::string Issue::message() const {
    std::string out(template_text);
    if (!detail) return out;
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, *detail);
    return out;
}

void DeviceColour::mark(std::string_view name, bool abbreviations) {
    if (name == "DeviceGray" || (abbreviations && name == "G")) gray = true;
    else if (name == "DeviceRGB" || (abbreviations && name == "RGB")) rgb = true;
    else if (name == "DeviceCMYK" || (abbreviations && name == "CMYK")) cmyk = true;
}

namespace {

// The findings, in check order.
struct Row {
    std::string_view clause, templ;
    bool fixable;
};
constexpr Row kNoMetadata{"6.6.2.1", "The document has no XMP metadata", true};
constexpr Row kNotIdentified{"6.6.4", "The metadata doesn't identify the file as {}", true};
constexpr Row kTitles{"6.6.3", "The title in the metadata and the document information differ", true};
constexpr Row kEncrypted{"6.1.3", "The document is encrypted", true};
constexpr Row kNoIntent{"6.2.3", "Device colour is used, but there is no PDF/A output intent", true};
constexpr Row kCmykNoIntent{"6.2.4.3",
                            "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)",
                            false};
constexpr Row kCmykProfile{"6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile",
                           false};
constexpr Row kRgbProfile{"6.2.4.3", "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile",
                          false};
constexpr Row kCatalogAA{"6.5.2", "The document has additional actions (/AA)", true};
constexpr Row kDocJs{"6.5.1", "The document has document-level JavaScript", true};
constexpr Row kNeedAppearances{"6.4.1", "The form asks viewers to make appearances (NeedAppearances)", true};
constexpr Row kPageAA{"6.5.2", "Page {} has additional actions", true};
constexpr Row kAction{"6.5.1", "A {} action isn't allowed", true};
constexpr Row kAnnotKind{"6.3.1", "{} annotations aren't allowed", true};
constexpr Row kAnnotFlags{"6.3.2", "A {} annotation isn't set to print, or is hidden", true};
constexpr Row kAnnotAppearance{"6.3.3", "A {} annotation has no appearance stream", false};
constexpr Row kAnnotAA{"6.5.2", "A {} annotation has additional actions", true};
constexpr Row kFieldAA{"6.5.2", "A form field has additional actions", true};
constexpr Row kFontNamed{"6.2.11.4", "The font {} isn't embedded", false};
constexpr Row kFont{"6.2.11.4", "A font isn't embedded", false};
constexpr Row kLzw{"6.1.7.2", "A stream uses LZW compression", false};
constexpr Row kExternal{"6.1.7.1", "A stream refers to an external file", false};
constexpr Row kPostScript{"6.2.9", "PostScript XObjects aren't allowed", false};
constexpr Row kInterpolate{"6.2.8", "An image asks to be interpolated", true};
constexpr Row kAlternates{"6.2.8", "An image has alternates or OPI information", true};
constexpr Row kEmbedded2{"6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)", false};
constexpr Row kEmbedded3{"6.8", "An embedded file has no AFRelationship", true};

constexpr std::size_t kMaxChain = 1024;
constexpr std::size_t kMaxQueuedCopies = 1024;
constexpr unsigned kType3Depth = 8;
constexpr std::size_t kContentLimit = std::size_t{1} << 30;
constexpr std::size_t kProfileLimit = std::size_t{16} << 20;


std::string text_of(std::string_view name) { return quorvant_core::utf8::lossy(name); }

// An Integer, or a Real with a whole, finite value (saturating).
std::optional<std::int64_t> whole(const Object* o) {
    if (!o) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&o->value)) return *i;
    if (const auto* r = std::get_if<double>(&o->value)) {
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
        if (*r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (*r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*r);
    }
    return std::nullopt;
}

Issue issue(const Row& row, std::optional<std::string> detail = std::nullopt,
            std::optional<std::size_t> page = std::nullopt, std::optional<bool> fixable = std::nullopt) {
    return Issue{row.clause, row.templ, std::move(detail), page, fixable.value_or(row.fixable)};
}

// One pass of the chain walk, from `start`, sharing the visited set, queue and counter of the
// whole walk.
struct ChainWalk {
    const Doc& doc;
    std::unordered_set<ObjRef> visited;
    std::vector<Object> queue;
    std::size_t counter = 0;
};

std::optional<std::string> walk_chain(ChainWalk& w, const Dict& start) {
    // Every dictionary on the stack lies within `start`, which outlives the pass; what a
    // referenced array holds is copied to the queue instead.
    std::vector<const Dict*> stack{&start};
    while (!stack.empty()) {
        const Dict& d = *stack.back();
        stack.pop_back();
        if (++w.counter > kMaxChain) return std::string("too deeply chained");
        if (const auto s = d.name("S"); s && forbidden(*s)) return text_of(*s);
        const Object* next = d.get("Next");
        if (!next) continue;
        if (const auto* arr = next->as_array()) {
            for (const Object& e : *arr)
                if (const Dict* nd = dict_of(e)) stack.push_back(nd);
        } else if (const Dict* nd = dict_of(*next)) {
            stack.push_back(nd);
        } else if (const auto r = next->as_ref(); r && w.visited.insert(*r).second) {
            const auto target = w.doc.resolve(*next);
            if (const auto* listed = target->as_array()) {
                std::size_t copied = 0;
                for (const Object& e : *listed) {
                    if (copied == kMaxQueuedCopies) break;
                    if (dict_of(e)) {
                        w.queue.push_back(e);
                        ++copied;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

// Adds the glyph procedures of Type 3 fonts found in `d` and in the direct values within it.
void type3_procs_within(const Doc& doc, const Object& value, unsigned depth,
                        std::unordered_set<ObjRef>& set);

void type3_procs(const Doc& doc, const Dict& d, unsigned depth, std::unordered_set<ObjRef>& set) {
    if (d.name("Subtype") == std::optional<std::string_view>("Type3")) {
        if (const Object* cp = d.get("CharProcs")) {
            const auto procs = doc.resolve(*cp);
            if (const Dict* pd = dict_of(*procs))
                for (const auto& [key, v] : *pd)
                    if (const auto r = v.as_ref()) set.insert(*r);
        }
    }
    for (const auto& [key, v] : d) type3_procs_within(doc, v, depth + 1, set);
}

void type3_procs_within(const Doc& doc, const Object& value, unsigned depth,
                        std::unordered_set<ObjRef>& set) {
    if (depth > kType3Depth) return;
    if (const auto* arr = value.as_array()) {
        for (const Object& e : *arr) type3_procs_within(doc, e, depth + 1, set);
    } else if (const auto* d = value.as_dict()) {
        type3_procs(doc, *d, depth, set);
    }
}

void scan_content(std::span<const std::uint8_t> bytes, DeviceColour& c) {
    quorvant_content::Ops ops(bytes);
    while (!c.all()) {
        const auto op = ops.next();
        if (!op) break;
        const std::string& n = op->name;
        if (n == "g" || n == "G") c.gray = true;
        else if (n == "k" || n == "K") c.cmyk = true;
        else if (n == "rg" || n == "RG") c.rgb = true;
        else if (n == "cs" || n == "CS") {
            if (!op->operands.empty())
                if (const auto name = op->operands.front().as_name()) c.mark(*name, false);
        } else if (n == "BI" && op->image) {
            const Dict& d = op->image->dict;
            const Object* cs = d.get("CS");
            if (!cs) cs = d.get("ColorSpace");
            if (!cs) continue;
            if (const auto name = cs->as_name()) {
                c.mark(*name, true);
            } else if (const auto* arr = cs->as_array(); arr && arr->size() >= 2) {
                const auto first = (*arr)[0].as_name();
                const auto base = (*arr)[1].as_name();
                if (first && (*first == "Indexed" || *first == "I") && base) c.mark(*base, true);
            }
        }
    }
}

struct TripleHash {
    std::size_t operator()(const std::tuple<std::string_view, std::string, std::optional<std::size_t>>& t) const {
        std::size_t h = std::hash<std::string_view>{}(std::get<0>(t));
        h = h * 31 + std::hash<std::string>{}(std::get<1>(t));
        h = h * 31 + (std::get<2>(t) ? *std::get<2>(t) + 1 : 0);
        return h;
    }
};


}  // namespace

bool forbidden(std::string_view s) {
    static constexpr std::string_view kForbidden[] = {
        "Launch", "Sound", "Movie", "ResetForm", "ImportData", "Hide",
        "SetOCGState", "Rendition", "Trans", "GoTo3DView", "JavaScript"};
    for (const auto f : kForbidden)
        if (s == f) return true;
    return false;
}

std::optional<std::string> chain_forbidden(const Doc& doc, const Dict& action) {
    ChainWalk w{doc, {}, {}, 0};
    auto found = walk_chain(w, action);
    while (!found && !w.queue.empty()) {
        const Object next = std::move(w.queue.back());
        w.queue.pop_back();
        found = walk_chain(w, *dict_of(next));
    }
    return found;
}

bool forbidden(const Doc& doc, const Object& value) {
    const auto v = doc.resolve(value);
    if (const auto* d = v->as_dict()) return chain_forbidden(doc, *d).has_value();
    return v->is_null();
}

ObjectList objects(const Doc& doc) {
    ObjectList out;
    const auto nums = doc.object_numbers();
    out.reserve(nums.size());
    for (const std::uint32_t num : nums) out.emplace_back(ObjRef{num, doc.generation(num)}, doc.get(num));
    return out;
}

DeviceColour uses_device_colour(const Doc& doc, const ObjectList& objects) {
    DeviceColour c;
    std::unordered_set<ObjRef> contents;
    for (const auto& page : quorvant_model::pages(doc)) {
        const Object* k = page.dict.get("Contents");
        if (!k) continue;
        auto add_refs = [&](const Array& arr) {
            for (const Object& e : arr)
                if (const auto r = e.as_ref()) contents.insert(*r);
        };
        if (const auto* arr = k->as_array()) {
            add_refs(*arr);
        } else if (const auto r = k->as_ref()) {
            const auto target = doc.resolve(*k);
            if (const auto* listed = target->as_array()) add_refs(*listed);
            else contents.insert(*r);
        }
    }
    for (const auto& [ref, obj] : objects)
        if (const Dict* d = dict_of(*obj)) type3_procs(doc, *d, 0, contents);

    auto defaults = [&](const Dict& d) {
        const Object* cs = d.get("ColorSpace");
        if (!cs) return;
        const auto v = doc.resolve(*cs);
        if (const Dict* csd = dict_of(*v)) {
            if (has(*csd, "DefaultRGB")) c.default_rgb = true;
            if (has(*csd, "DefaultCMYK")) c.default_cmyk = true;
        }
    };
    for (const auto& [ref, obj] : objects) {
        const Dict* d = dict_of(*obj);
        if (!d) continue;
        defaults(*d);
        if (const Object* res = d->get("Resources")) {
            const auto rv = doc.resolve(*res);
            if (const Dict* rd = dict_of(*rv)) defaults(*rd);
        }
        if (const Object* cs = d->get("ColorSpace")) {
            const auto v = doc.resolve(*cs);
            if (const auto name = v->as_name()) {
                if (*name == "DeviceRGB") c.rgb = true;
                else if (*name == "DeviceGray") c.gray = true;
                else if (*name == "DeviceCMYK") c.cmyk = true;
            }
        }
        if (c.all()) continue;
        const auto* stream = obj->as_stream();
        if (!stream) continue;
        const auto subtype = d->name("Subtype");
        const bool form_like = subtype ? *subtype == "Form" : (has(*d, "BBox") && !has(*d, "ShadingType"));
        if (!contents.contains(ref) && !form_like) continue;
        const auto data = stream->decoded_within(kContentLimit);
        if (!data) continue;
        scan_content(*data, c);
    }
    return c;
}

std::optional<IntentProfile> pdfa_intent_profile(const Doc& doc) {
    const Dict cat = catalog(doc);
    const Object* oi = cat.get("OutputIntents");
    if (!oi) return std::nullopt;
    const auto arr = doc.resolve(*oi);
    const auto* items = arr->as_array();
    if (!items) return std::nullopt;
    for (const Object& item : *items) {
        const auto v = doc.resolve(item);
        const Dict* d = dict_of(*v);
        if (!d || d->name("S") != std::optional<std::string_view>("GTS_PDFA1")) continue;
        const Object* dest = d->get("DestOutputProfile");
        if (!dest) continue;
        const auto profile = doc.resolve(*dest);
        const auto* stream = profile->as_stream();
        if (!stream) return IntentProfile{};
        if (const auto n = whole(stream->dict.get("N"))) return IntentProfile{*n};
        const auto data = stream->decoded_within(kProfileLimit);
        if (!data || data->size() < 20) return IntentProfile{};
        const std::string_view space(reinterpret_cast<const char*>(data->data()) + 16, 4);
        if (space == "GRAY") return IntentProfile{1};
        if (space == "RGB ") return IntentProfile{3};
        if (space == "CMYK") return IntentProfile{4};
        return IntentProfile{};
    }
    return std::nullopt;
}

std::vector<Issue> verify(const Doc& doc, PdfaLevel level) { return verify(doc, level, objects(doc)); }

std::vector<Issue> verify(const Doc& doc, PdfaLevel level, const ObjectList& all) {
    std::vector<Issue> found;
    const Dict cat = catalog(doc);

    // Metadata: the identification and the title.
    if (const auto packet = metadata(doc)) {
        const auto part = xmp::identifier(*packet, kPdfaIdNs, "part");
        const auto conformance = xmp::identifier(*packet, kPdfaIdNs, "conformance");
        const bool conforming = conformance && conformance->size() == 1 &&
                                (*conformance == "B" || *conformance == "b");
        if (!(part && *part == part_digit(level) && conforming))
            found.push_back(issue(kNotIdentified, std::string(label(level))));
        // Both titles are compared without the white space at their ends: the packet's title
        // is read trimmed, and one that differs only there is the same title.
        std::optional<std::string> info_title;
        if (const Object* info = doc.trailer().get("Info")) {
            const auto iv = doc.resolve(*info);
            if (const Dict* id = dict_of(*iv))
                if (const Object* t = id->get("Title")) {
                    const auto tv = doc.resolve(*t);
                    if (const auto* s = tv->as_string()) info_title = s->to_text();
                }
        }
        if (info_title) {
            const auto xmp_title = xmp::value(*packet, "dc:title");
            // Characters XML does not allow can't be in the packet's title, so they don't count.
            if (xmp_title && detail::trim(xmp::xml_chars(*info_title)) != detail::trim(*xmp_title))
                found.push_back(issue(kTitles));
        }
    } else {
        found.push_back(issue(kNoMetadata));
    }

    if (has(doc.trailer(), "Encrypt")) found.push_back(issue(kEncrypted));

    // Device colour against the output intent.
    const DeviceColour colour = uses_device_colour(doc, all);
    const auto profile = pdfa_intent_profile(doc);
    if (!profile) {
        if (colour.gray || colour.rgb || colour.cmyk)
            found.push_back(issue(kNoIntent, std::nullopt, std::nullopt, !colour.cmyk));
        if (colour.cmyk) found.push_back(issue(kCmykNoIntent));
    } else {
        if (colour.cmyk && !colour.default_cmyk && profile->components != 4) found.push_back(issue(kCmykProfile));
        if (colour.rgb && !colour.default_rgb && profile->components != 3) found.push_back(issue(kRgbProfile));
    }

    // Catalog keys.
    if (has(cat, "AA")) found.push_back(issue(kCatalogAA));
    if (const Object* names = cat.get("Names")) {
        const auto nv = doc.resolve(*names);
        if (const Dict* nd = dict_of(*nv); nd && has(*nd, "JavaScript")) found.push_back(issue(kDocJs));
    }
    if (const Object* form = cat.get("AcroForm")) {
        const auto fv = doc.resolve(*form);
        if (const Dict* fd = dict_of(*fv))
            if (const Object* na = fd->get("NeedAppearances"); na && na->as_bool() == std::optional<bool>(true))
                found.push_back(issue(kNeedAppearances));
    }

    // Pages: which page lists each annotation (the first one wins), and page actions.
    const auto pages = quorvant_model::pages(doc);
    std::unordered_map<ObjRef, std::size_t> annot_page;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Object* annots = pages[i].dict.get("Annots");
        if (!annots) continue;
        const auto av = doc.resolve(*annots);
        if (const auto* arr = av->as_array())
            for (const Object& e : *arr)
                if (const auto r = e.as_ref()) annot_page.emplace(*r, i);
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (has(pages[i].dict, "AA")) found.push_back(issue(kPageAA, std::to_string(i + 1), i));

    // The object walk.
    for (const auto& [ref, obj] : all) {
        const Dict* dp = dict_of(*obj);
        if (!dp) continue;
        const Dict& d = *dp;
        const auto type = d.name("Type");
        const auto subtype = d.name("Subtype");
        const std::string sub = subtype ? text_of(*subtype) : std::string();
        const bool action_like = has(d, "S") && (type == std::optional<std::string_view>("Action") ||
                                                 (!type && !(has(d, "P") && has(d, "K"))));
        const bool annotation = type == std::optional<std::string_view>("Annot") ||
                                (subtype && has(d, "Rect") && has(d, "P"));
        const bool font = type == std::optional<std::string_view>("Font") || (subtype && has(d, "BaseFont"));
        const bool filespec = type == std::optional<std::string_view>("Filespec");

        // 1. Actions.
        auto check_chain = [&](const Dict& start) {
            if (auto name = chain_forbidden(doc, start)) found.push_back(issue(kAction, std::move(name)));
        };
        if (action_like) check_chain(d);
        for (const char* key : {"A", "OpenAction"})
            if (const Object* a = d.get(key))
                if (const Dict* ad = dict_of(*a)) check_chain(*ad);

        // 2. Annotations.
        bool skip_rest = false;
        if (annotation) {
            std::optional<std::size_t> page;
            if (const auto it = annot_page.find(ref); it != annot_page.end()) page = it->second;
            if (sub == "3D" || sub == "Sound" || sub == "Movie" || sub == "Screen" || sub == "RichMedia") {
                found.push_back(issue(kAnnotKind, sub, page));
                skip_rest = true;
            } else {
                if (sub != "Popup") {
                    const auto flags = whole(d.get("F"));
                    if (!flags || (*flags & 0x27) != 4) found.push_back(issue(kAnnotFlags, sub, page));
                }
                bool appearance = sub == "Link" || sub == "Popup";
                if (!appearance)
                    if (const Object* ap = d.get("AP")) {
                        const auto av = doc.resolve(*ap);
                        if (const Dict* apd = dict_of(*av); apd && has(*apd, "N")) appearance = true;
                    }
                if (!appearance)
                    if (const Object* rect = d.get("Rect")) {
                        const auto rv = doc.resolve(*rect);
                        if (const auto* arr = rv->as_array()) {
                            std::vector<double> nums;
                            for (const Object& e : *arr) {
                                const auto ev = doc.resolve(e);
                                if (ev->kind() == Object::Kind::Integer || ev->kind() == Object::Kind::Real)
                                    nums.push_back(*ev->as_f64());
                            }
                            if (nums.size() == 4 && std::abs(nums[2] - nums[0]) < 1e-6 &&
                                std::abs(nums[3] - nums[1]) < 1e-6)
                                appearance = true;
                        }
                    }
                if (!appearance) found.push_back(issue(kAnnotAppearance, sub, page));
                if (has(d, "AA")) found.push_back(issue(kAnnotAA, sub, page));
            }
        }
        if (skip_rest) continue;

        // 3. Form fields that are no annotation.
        if (has(d, "FT") && has(d, "AA") && type != std::optional<std::string_view>("Annot"))
            found.push_back(issue(kFieldAA));

        // 4. Fonts.
        if (font && sub != "Type3") {
            const Object* descriptor = nullptr;
            quorvant_cos::document::ObjectPtr first_descendant;
            if (sub == "Type0") {
                if (const Object* df = d.get("DescendantFonts")) {
                    const auto dv = doc.resolve(*df);
                    if (const auto* arr = dv->as_array(); arr && !arr->empty()) {
                        first_descendant = doc.resolve(arr->front());
                        if (const Dict* fd = dict_of(*first_descendant)) descriptor = fd->get("FontDescriptor");
                    }
                }
            } else {
                descriptor = d.get("FontDescriptor");
            }
            bool embedded = false;
            if (descriptor) {
                const auto fv = doc.resolve(*descriptor);
                if (const Dict* fd = dict_of(*fv))
                    embedded = has(*fd, "FontFile") || has(*fd, "FontFile2") || has(*fd, "FontFile3");
            }
            if (!embedded) {
                if (const auto base = d.name("BaseFont")) found.push_back(issue(kFontNamed, text_of(*base)));
                else found.push_back(issue(kFont));
            }
        }

        // 5. Streams.
        if (obj->as_stream()) {
            if (const Object* f = d.get("Filter")) {
                const auto fv = doc.resolve(*f);
                bool lzw = false;
                if (const auto name = fv->as_name()) lzw = *name == "LZWDecode";
                else if (const auto* arr = fv->as_array())
                    for (const Object& e : *arr)
                        if (e.as_name() == std::optional<std::string_view>("LZWDecode")) lzw = true;
                if (lzw) found.push_back(issue(kLzw));
            }
            if (has(d, "F") || has(d, "FFilter")) found.push_back(issue(kExternal));
            if (sub == "PS") found.push_back(issue(kPostScript));
            if (sub == "Image") {
                if (const Object* ip = d.get("Interpolate"); ip && ip->as_bool() == std::optional<bool>(true))
                    found.push_back(issue(kInterpolate));
                if (has(d, "Alternates") || has(d, "OPI")) found.push_back(issue(kAlternates));
            }
        }

        // 6. File specifications.
        if (filespec && has(d, "EF")) {
            if (level == PdfaLevel::A2b) found.push_back(issue(kEmbedded2));
            else if (!has(d, "AFRelationship")) found.push_back(issue(kEmbedded3));
        }
    }

    // Equal findings (clause, message, page) are kept once, the first in place.
    std::unordered_set<std::tuple<std::string_view, std::string, std::optional<std::size_t>>, TripleHash> seen;
    std::vector<Issue> out;
    out.reserve(found.size());
    for (Issue& i : found)
        if (seen.emplace(i.clause, i.message(), i.page).second) out.push_back(std::move(i));
    return out;
}

}  // namespace quorvant_preflight
