// The annotation step of an inspection: every page's Annots walked once into the annotation,
// link and attachment lists. Collection finishes before any record is filled, so that a reply
// may name an annotation of a later page.

#include "quorvant_render/inspect/annots.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/utf8.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace quorvant_render::inspect {

namespace {

// go_to() takes at most nine steps (depth 0 to 8), so names that lead back to each other end as no
// destination instead of looping for ever.
constexpr unsigned kMaxDestDepth = 8;

// A NaN loses to the other operand, so the result is NaN only when both are. std::min alone would
// give an answer that depends on argument order.
float fmin_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float fmax_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Anything that is not a number reads as 0 instead of being skipped, so the values after it keep
// their positions.
float number_or_zero(const InspObject& v) { return v.number().value_or(0.0f); }

// The numbers of an array (anything else in it reads as 0); nothing for a non-array.
std::vector<float> numbers(const InspObject& v) {
    std::vector<float> out;
    const auto* arr = v.as_array();
    if (!arr) return out;
    out.reserve(arr->size());
    for (const InspObject& e : *arr) out.push_back(number_or_zero(e));
    return out;
}

// The test is made before the addition, so the sum sticks at the maximum instead of wrapping to a
// small value that would pass a limit check.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// IEEE 754 total order key of a float.
std::int32_t total_key(float v) {
    // Non-negative floats already ascend when their bits are read as integers. Negative ones
    // descend, so their lower 31 bits are flipped: -0.0 becomes -1, just below +0.0 at 0.
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7FFFFFFF) : bits;
}

// One element of a page's Annots waiting to be classified. The index is its place in that array,
// not in any output list, and the object is borrowed from the structure, which has to keep it
// until run() is done.
struct Entry {
    PageIndex page;
    std::uint64_t index;
    const InspObject* object;  // dereferenced; null when that failed
};

// Made for a single run(): collect() fills ids_ and work_, then classify() sends each entry to the
// link, attachment or annotation list of info_. Nothing resets the members between runs.
class AnnotationWalk {
public:
    // All three are held by reference and must outlive the walk. What is spent from the allowance
    // stays spent for the caller.
    AnnotationWalk(const Inspector& ins, DocInfo& info, std::uint64_t& allowance)
        : ins_(ins), info_(info), allowance_(allowance) {}

    void run() {
        collect();
        for (const Entry& e : work_) classify(e);
        // Pages ascend, and within a page the higher top edge comes first: y1 = 700 precedes y1 =
        // 100. The sort is stable, so records with equal keys keep the order of their Annots
        // array.
        std::stable_sort(info_.annotations.begin(), info_.annotations.end(),
                         [](const Annotation& a, const Annotation& b) {
                             if (a.page != b.page) return a.page < b.page;
                             // Comparing the floats directly would not be a valid ordering for the
                             // sort once a y1 is NaN; the integer keys give every value a fixed
                             // place.
                             return total_key(a.rect.y1) > total_key(b.rect.y1);
                         });
        // Sorting moved the records; the reply keys name (page, index), which stayed.
        link_replies(info_.annotations);
    }

private:
    // A page that can't be read, or has no usable Annots, is passed over while p still counts it,
    // so later entries keep their true page index.
    void collect() {
        Structure& s = ins_.structure();
        std::unordered_set<ObjId, ObjIdHash> arrays;
        const auto& pages = ins_.page_ids();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            auto page = s.get_dictionary(pages[p]);
            if (!page) continue;
            const InspObject* raw = (*page)->get("Annots");
            if (!raw) continue;
            auto annots = s.dereference(*raw);
            if (!annots) continue;
            // An Annots array that several pages refer to is walked for the first of them only. An
            // array written directly in the page has no reference and can't be a repeat.
            if (annots->reference && !arrays.insert(*annots->reference).second) continue;
            const auto* arr = annots->value->as_array();
            if (!arr) continue;
            for (std::size_t i = 0; i < arr->size(); ++i) {
                const InspObject& element = (*arr)[i];
                const InspObject* value = &element;
                if (element.as_ref()) {
                    auto d = s.dereference(element);
                    value = d ? d->value : nullptr;
                    // An annotation object listed twice keeps its first place; the failed emplace
                    // drops the later one before it reaches work_. Direct elements have no object
                    // id, so they are never in ids_ and no reply can be tied to them by reference.
                    if (d && d->reference && !ids_.emplace(*d->reference, AnnotKey{p, i}).second)
                        continue;
                }
                // An element whose reference failed is still queued, with null, and classify()
                // drops it. Since i counts every element, the index matches the position in the
                // file's array.
                work_.push_back({p, i, value});
            }
        }
    }

    // An entry without a dictionary or a Subtype yields nothing. A FileAttachment yields two
    // records, one in the attachment list and one in the annotation list.
    void classify(const Entry& e) {
        const InspDict* a = e.object ? e.object->dict_or_stream() : nullptr;
        if (!a) return;
        const auto subtype = ins_.name(*a, "Subtype");
        if (!subtype) return;
        const std::string_view s = *subtype;
        // These subtypes get no record, but collect() has already put the referenced ones in ids_,
        // so a reply's in_reply_to may name one of them.
        if (s == "3D" || s == "Popup" || s == "Movie" || s == "Widget" || s == "Screen" ||
            s == "TrapNet" || s == "RichMedia" || s == "Watermark" || s == "PrinterMark")
            return;
        if (s == "Link") {
            link(e, *a);
            return;
        }
        if (s == "FileAttachment") attachment(e, *a);
        // Running out of the annotation estimate stops annotation records only; links and
        // attachments of later entries are still gathered.
        if (!exhausted_) annotation(e, *a, *subtype);
    }

    // ---- links ----

    void link(const Entry& e, const InspDict& a) {
        // A link without Rect is dropped before its target is read, so it spends none of the
        // allowance. A Rect that is present but malformed keeps the link, with a zero rectangle.
        const InspObject* rect = a.get("Rect");
        if (!rect) return;
        auto target = link_target(a);
        if (!target) return;
        if (const auto* o = std::get_if<LinkTarget::OtherAction>(&target->value);
            o && o->action == "JavaScript")
            info_.has_javascript = true;
        info_.links.push_back({e.page, e.index, rect4(ins_.resolve(*rect)), std::move(*target)});
    }

    // No value means the link is dropped; OtherAction keeps it, with nothing but the action's name
    // to show where it leads.
    std::optional<LinkTarget> link_target(const InspDict& a) {
        using T = LinkTarget;
        // Dest takes precedence over A. When Dest is there but leads nowhere, the link is dropped
        // and A is not tried.
        if (const InspObject* d = a.get("Dest")) {
            auto g = go_to(*d);
            if (!g) return std::nullopt;
            return T{std::move(*g)};
        }
        const InspObject* raw = a.get("A");
        const InspDict* action = raw ? ins_.dict(*raw) : nullptr;
        if (!action) return std::nullopt;
        const auto kind = ins_.name(*action, "S");
        if (!kind) return std::nullopt;
        if (*kind == "URI") {
            const InspObject* u = action->get("URI");
            const InspString* str = u ? ins_.resolve(*u).as_string() : nullptr;
            if (!str) return std::nullopt;
            // An address the allowance can't cover does not lose the link: it is kept as
            // OtherAction "URI", without the text.
            if (auto text = spend(str->bytes, allowance_)) return T{T::Uri{std::move(*text)}};
            return T{T::OtherAction{"URI"}};
        }
        if (*kind == "GoTo") {
            const InspObject* d = action->get("D");
            if (!d) return std::nullopt;
            auto g = go_to(*d);
            if (!g) return std::nullopt;
            return T{std::move(*g)};
        }
        if (*kind == "GoToR") {
            // An action that remote_go_to() can't turn into a target still leaves a record under
            // its own name; Launch below works the same way.
            if (auto r = ins_.remote_go_to(*action)) return T{std::move(*r)};
            return T{T::OtherAction{"GoToR"}};
        }
        if (*kind == "Launch") {
            if (auto r = ins_.launch_pdf(*action)) return T{std::move(*r)};
            return T{T::OtherAction{"Launch"}};
        }
        if (*kind == "SetOCGState") return T{ins_.layer_state(*action)};
        return T{T::OtherAction{*kind}};
    }

    // The destination's page and view; a destination that exists but whose page is no page of
    // this file (null, or a reference to another object) points past the last page.
    std::optional<LinkTarget::GoTo> go_to(const InspObject& value) const {
        // The inspector's own lookup comes first. The loop below runs only when that finds
        // nothing, to tell a destination with an unknown page from one that does not exist.
        if (auto d = ins_.dest(value, 0)) return LinkTarget::GoTo{d->first, d->second};
        const InspObject* v = &ins_.resolve(value);
        // Each pass follows one step: a name or string to its entry, a dictionary to its D, or an
        // array, which ends the walk. A name leading to a dictionary whose D is an array takes
        // three passes.
        for (unsigned depth = 0; depth <= kMaxDestDepth; ++depth) {
            const std::string* key = nullptr;
            if (const auto* n = v->as_name()) key = &n->bytes;
            else if (const auto* str = v->as_string()) key = &str->bytes;
            if (key) {
                const InspObject* found = nullptr;
                // The collected destination names are asked first, and the catalog's Dests
                // dictionary only when they have no entry or a null one.
                if (const auto it = ins_.dest_names().find(*key); it != ins_.dest_names().end())
                    found = it->second;
                if (!found) {
                    auto cat = ins_.structure().catalog();
                    const InspDict* old = cat ? ins_.dict((*cat)->get("Dests")) : nullptr;
                    found = old ? old->get(*key) : nullptr;
                }
                if (!found) return std::nullopt;
                v = &ins_.resolve(*found);
                continue;
            }
            if (const auto* d = v->as_dict()) {
                const InspObject* to = d->get("D");
                if (!to) return std::nullopt;
                v = &ins_.resolve(*to);
                continue;
            }
            const auto* arr = v->as_array();
            if (!arr || arr->empty()) return std::nullopt;
            const InspObject& first = (*arr)[0];
            // The first element is checked unresolved, since a reference is itself the sign of a
            // page target. A page given as a plain number is refused here.
            if (!first.is_null() && !first.as_ref()) return std::nullopt;
            std::optional<std::string_view> kind;
            if (arr->size() > 1)
                if (const auto* n = ins_.resolve((*arr)[1]).as_name()) kind = n->bytes;
            std::vector<std::optional<float>> ops;
            // At most four operands after the view name are read. One that is not a number keeps
            // an empty slot, so [null /XYZ null 700 0] gives nothing, 700, 0 and the 700 stays in
            // second place.
            for (std::size_t i = 2; i < arr->size() && ops.size() < 4; ++i)
                ops.push_back(ins_.resolve((*arr)[i]).number());
            return LinkTarget::GoTo{kPageOutsideFile, DestView::from_operands(kind, ops)};
        }
        return std::nullopt;
    }

    // ---- attachments ----

    void attachment(const Entry& e, const InspDict& a) {
        // Without FS there is no attachment. An FS that is not a dictionary still gives one, with
        // no size or description and a name from Contents or the fixed word.
        const InspObject* fs_raw = a.get("FS");
        if (!fs_raw) return;
        Attachment att;
        att.source.value = AttachmentSource::Annotation{e.page, e.index};
        std::optional<std::string> name;
        if (const InspDict* spec = ins_.dict(*fs_raw)) {
            if (const InspDict* ef = ins_.dict(spec->get("EF"))) {
                // The embedded stream is looked up under F before UF, the reverse of the order
                // used for the display name below.
                const InspObject* f = ef->get("F");
                if (!f) f = ef->get("UF");
                if (const InspStream* st = f ? ins_.resolve(*f).as_stream() : nullptr) {
                    const InspDict* params = ins_.dict(st->dict.get("Params"));
                    const InspObject* size = params ? params->get("Size") : nullptr;
                    // A negative Size says nothing about the file: no size is shown.
                    if (size && size->as_int()) {
                        if (*size->as_int() >= 0)
                            att.size = static_cast<std::uint64_t>(*size->as_int());
                    } else {
                        // With no Size that reads as an integer, the length of the stream's data
                        // stands in for it.
                        att.size = st->data.size();
                    }
                }
            }
            // These texts draw on the allowance that links also spend, in file order, so
            // reordering the calls changes which text is lost when it runs low. F is read only if
            // UF gave nothing.
            name = ins_.budgeted_text(*spec, "UF", allowance_);
            if (!name) name = ins_.budgeted_text(*spec, "F", allowance_);
            att.description = ins_.budgeted_text(*spec, "Desc", allowance_);
        }
        if (!name) name = ins_.budgeted_text(a, "Contents", allowance_);
        att.name = name ? std::move(*name) : std::string("attachment");
        info_.attachments.push_back(std::move(att));
    }

    // ---- annotations ----

    void annotation(const Entry& e, const InspDict& a, const std::string& subtype) {
        // The record is filled completely before its size is estimated, because the estimate
        // depends on its texts and point lists. Only then is it decided whether it is kept.
        Annotation an;
        an.page = e.page;
        an.index = e.index;
        an.subtype = subtype;
        const InspObject* rect = a.get("Rect");
        an.rect = rect ? rect4(ins_.resolve(*rect)) : Rect{};
        an.color = colour(a, subtype);
        if (const InspObject* q = a.get("QuadPoints")) {
            const auto v = numbers(ins_.resolve(*q));
            an.quad_points.reserve(v.size() / 8);
            // Eight numbers make one quad, and an incomplete group at the end is dropped: 20
            // numbers give two quads and leave four unused.
            for (std::size_t i = 0; i + 8 <= v.size(); i += 8) {
                std::array<float, 8> g{};
                std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(i), 8, g.begin());
                an.quad_points.push_back(g);
            }
        }
        if (const InspObject* irt = a.get("IRT")) {
            if (auto d = ins_.structure().dereference(*irt)) {
                // The parent's NM is taken even when IRT holds the dictionary directly. The link
                // by (page, index) needs a reference that collect() met in some page's Annots.
                if (const InspDict* parent = d->value->dict_or_stream())
                    an.reply_to_name = ins_.text(*parent, "NM");
                if (d->reference)
                    if (const auto it = ids_.find(*d->reference); it != ids_.end())
                        an.in_reply_to = it->second;
            }
        }
        an.fill_sign = fill_sign(a, subtype);
        if (subtype == "PolyLine" || subtype == "Polygon" || subtype == "Line") {
            if (const InspObject* raw = a.get(subtype == "Line" ? "L" : "Vertices")) {
                const auto v = numbers(ins_.resolve(*raw));
                // Numbers are taken in x, y pairs, and an odd one at the end is ignored.
                for (std::size_t i = 0; i + 2 <= v.size(); i += 2)
                    an.vertices.emplace_back(v[i], v[i + 1]);
                // A Line has exactly two end points or none: six numbers in L make three points
                // and clear the list, while five make two, which are kept.
                if (subtype == "Line" && an.vertices.size() != 2) an.vertices.clear();
            }
        }
        an.author = ins_.text(a, "T");
        if (auto c = ins_.text(a, "Contents")) an.contents = line_breaks(*c);
        if (auto m = ins_.text(a, "M")) an.modified = core::pretty_date(*m);
        an.name = ins_.text(a, "NM");
        // A missing RT compares unequal to "Group", so it reads as false.
        an.group_reply = ins_.name(a, "RT") == "Group";
        an.state = ins_.text(a, "State");
        const InspObject* f = a.get("F");
        const InspObject* flags = f ? &ins_.resolve(*f) : nullptr;
        // Value 128 is the Locked flag of F. It is read from an integer only, whereas no_rotate()
        // also accepts a real.
        if (flags && flags->as_int()) an.locked = (*flags->as_int() & 128) != 0;
        an.intent = ins_.name(a, "IT");
        an.no_rotate = no_rotate(flags);

        // A rough cost of the record in bytes: a flat 320, its texts, 32 for a quad of eight
        // floats and 8 for a vertex of two. A Highlight with ten bytes of contents and two quads
        // counts 320 + 10 + 9 + 64 = 403.
        std::uint64_t size = 320;
        for (const auto* t : {&an.author, &an.contents, &an.modified, &an.name, &an.reply_to_name,
                              &an.state, &an.intent})
            if (*t) size = sat_add(size, (*t)->size());
        size = sat_add(size, an.subtype.size());
        size = sat_add(size, sat_mul(32, an.quad_points.size()));
        size = sat_add(size, sat_mul(8, an.vertices.size()));
        estimate_ = sat_add(estimate_, size);
        // The record that crosses the limit is dropped, and so is every later one, even if it is
        // small. The lists therefore hold an unbroken run from the start of the walk, before
        // sorting.
        if (estimate_ > kAnnotationEstimateLimit) {
            exhausted_ = true;
            return;
        }
        info_.annotations.push_back(std::move(an));
    }

    // Dividing the maximum by b shows an overflow without causing one; the test for zero guards
    // that division.
    static std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
        return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
                   ? std::numeric_limits<std::uint64_t>::max()
                   : a * b;
    }

    // Both "\r\n" and a lone "\r" become one "\n", so "a\r\nb\rc" turns into "a\nb\nc". The result
    // is never longer than the input, which the reserve relies on.
    static std::string line_breaks(const std::string& c) {
        std::string out;
        out.reserve(c.size());
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (c[i] == '\r') {
                out.push_back('\n');
                if (i + 1 < c.size() && c[i + 1] == '\n') ++i;
            } else {
                out.push_back(c[i]);
            }
        }
        return out;
    }

    // Bit 16 of F read as an integer, or as a real truncated toward zero (saturating, NaN as 0),
    // only within 0 … 2^32 − 1.
    static bool no_rotate(const InspObject* flags) {
        if (!flags) return false;
        std::int64_t v = 0;
        if (const auto* i = flags->as_int()) {
            v = *i;
        } else if (const auto* r = flags->as_real()) {
            const double d = static_cast<double>(*r);
            // Converting a NaN or an out-of-range double to an integer is undefined, so those
            // cases are settled first. The bound of 9.2e18 lies just inside the 64-bit range.
            v = std::isnan(d)    ? 0
                : d >= 9.2e18  ? std::numeric_limits<std::int64_t>::max()
                : d <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                               : static_cast<std::int64_t>(d);
        } else {
            return false;
        }
        // Without the range check a negative value such as -1, which has every bit set, would
        // count as the flag. A real 20.7 becomes 20, which contains 16, and gives true.
        return v >= 0 && v <= 4294967295LL && (v & 16) != 0;
    }

    // C counts only with exactly three components; an array of one or four gives no colour. For
    // FreeText that result is merely the fallback for what DA says.
    std::optional<Rgb> colour(const InspDict& a, std::string_view subtype) const {
        std::optional<Rgb> c;
        if (const InspObject* raw = a.get("C")) {
            const auto* arr = ins_.resolve(*raw).as_array();
            if (arr && arr->size() == 3)
                c = Rgb{number_or_zero((*arr)[0]), number_or_zero((*arr)[1]),
                        number_or_zero((*arr)[2])};
        }
        if (subtype != "FreeText") return c;
        const auto da = ins_.text(a, "DA");
        if (!da) return c;
        // The fill colour the appearance string sets with "rg" wins over C.
        std::vector<std::string_view> tokens;
        // The tokens are views into the string held by da, which has to stay alive until the loop
        // below returns.
        const std::string_view s = *da;
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            const std::size_t b = i;
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            if (b < i) tokens.push_back(s.substr(b, i - b));
        }
        // The first "rg" decides. In "0 0 1 rg /Helv 12 Tf" it is token 3, so tokens 0 to 2 give
        // the colour {0, 0, 1}. With fewer than three tokens before it, C is used.
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            if (tokens[k] != "rg") continue;
            if (k < 3) return c;
            Rgb out{};
            for (std::size_t j = 0; j < 3; ++j) {
                const std::string_view t = tokens[k - 3 + j];
                float v = 0;
                const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
                // The whole token has to parse: "0.5" gives 0.5, while "0.5x" counts as 0 and
                // leaves the other two components alone.
                out[j] = res.ec == std::errc{} && res.ptr == t.data() + t.size() ? v : 0;
            }
            return out;
        }
        return c;
    }

    // A true QVFillSign settles it for any subtype. When it is false or missing, the subtype's own
    // signs are still tried, so false does not rule a mark out.
    bool fill_sign(const InspDict& a, std::string_view subtype) const {
        const auto flag = [&](std::string_view key) -> std::optional<bool> {
            const InspObject* v = a.get(key);
            const bool* b = v ? ins_.resolve(*v).as_bool() : nullptr;
            return b ? std::optional<bool>(*b) : std::nullopt;
        };
        if (flag("QVFillSign") == true) return true;
        if (subtype == "Ink") return ins_.text(a, "Subj") == "Signature";
        if (subtype == "Stamp") {
            const auto n = ins_.name(a, "Name");
            if (!n) return false;
            if (*n == "QVDot" || *n == "QVLine" || *n == "QVCheck" || *n == "QVCross" ||
                *n == "QVTypedSignature")
                return true;
            // These two names are not enough by themselves: the stamp must also carry a true
            // QVPictureImage.
            if (*n == "QVCustomInitials" || *n == "QVCustomSignature")
                return flag("QVPictureImage").value_or(false);
            return false;
        }
        if (subtype == "FreeText") return ins_.name(a, "IT") == "FreeTextTypeWriter";
        return false;
    }

    const Inspector& ins_;
    DocInfo& info_;
    std::uint64_t& allowance_;
    // Where each referenced annotation was first met. It serves both to drop repeats in collect()
    // and to resolve IRT in annotation().
    std::unordered_map<ObjId, AnnotKey, ObjIdHash> ids_;
    std::vector<Entry> work_;
    // Running total of the record estimates. It includes the record that went over the limit,
    // after which no more are built.
    std::uint64_t estimate_ = 0;
    bool exhausted_ = false;
};

}  // namespace

// Opposite corners may come in any order: [100 700 50 650] becomes {50, 650, 100, 700}, so x0 <=
// x1 and y0 <= y1 hold for ordinary numbers. Anything but an array of four gives the zero
// rectangle.
Rect rect4(const InspObject& value) {
    const auto* arr = value.as_array();
    if (!arr || arr->size() != 4) return {};
    const float x0 = number_or_zero((*arr)[0]), y0 = number_or_zero((*arr)[1]);
    const float x1 = number_or_zero((*arr)[2]), y1 = number_or_zero((*arr)[3]);
    return {fmin_nan(x0, x1), fmin_nan(y0, y1), fmax_nan(x0, x1), fmax_nan(y0, y1)};
}

// The charge is the larger of the raw and the converted length, as conversion may lengthen the
// text. With 20 left, 10 raw bytes that become 14 leave 6.
std::optional<std::string> spend(std::string_view raw, std::uint64_t& allowance) {
    const std::uint64_t n = raw.size();
    // Text too long even in raw form is refused before any conversion, and the allowance stays as
    // it was for shorter texts to come.
    if (allowance < n) return std::nullopt;
    std::string text = quorvant_core::utf8::lossy(raw);
    const std::uint64_t m = text.size();
    if (allowance < m) {
        // The conversion was done, so its input is charged although no text is returned: with 12
        // left, 10 raw bytes that become 14 leave 2.
        allowance -= std::min(allowance, n);
        return std::nullopt;
    }
    allowance -= std::min(allowance, std::max(n, m));
    return text;
}

// Two rounds are needed because the annotation references are known only once the arrays holding
// them are read. It collects no results itself: store_pass() runs it ahead of fill(), and the
// fallback pass does without it.
void Inspector::read_ahead() {
    Structure& s = structure_;
    std::vector<ObjId> wanted;
    for (const ObjId& id : page_ids_) {
        auto page = s.get_dictionary(id);
        if (!page) continue;
        const InspObject* raw = (*page)->get("Annots");
        // An Annots array written directly in the page needs no read in this round; its elements
        // are picked up in the second.
        if (const ObjId* r = raw ? raw->as_ref() : nullptr) wanted.push_back(*r);
    }
    // The named destinations links and bookmarks go to, in the same read: the name tree is
    // read whole already, and a read less is a wait for the slowest thread less.
    for (const auto& [name, value] : dest_names_)
        if (const ObjId* r = value ? value->as_ref() : nullptr) wanted.push_back(*r);
    s.prefetch(wanted);
    // Emptied so that the second round asks only for the annotations themselves.
    wanted.clear();
    for (const ObjId& id : page_ids_) {
        auto page = s.get_dictionary(id);
        if (!page) continue;
        const InspObject* raw = (*page)->get("Annots");
        if (!raw) continue;
        auto annots = s.dereference(*raw);
        const auto* arr = annots ? annots->value->as_array() : nullptr;
        if (!arr) continue;
        for (const InspObject& element : *arr)
            if (const ObjId* r = element.as_ref()) wanted.push_back(*r);
    }
    s.prefetch(wanted);
}

// Each call makes a new walk, so the repeat check and the size estimate start afresh, while the
// allowance carries on from what the caller has left.
void Inspector::annotations(DocInfo& info, std::uint64_t& allowance) const {
    AnnotationWalk(*this, info, allowance).run();
}

}  // namespace quorvant_render::inspect
