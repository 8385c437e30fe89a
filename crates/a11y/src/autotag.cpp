/*
 * Adds a basic structure tree to a PDF that has none, turning each text object that shows text
 * into one paragraph under a single Document element. autotag_text checks the catalog, then runs
 * scan_page over the pages; that step only reads, and yields a Plan of parsed operators plus the
 * index pairs of the text objects among them. A single refused page ends the run. Once every page
 * has passed, build writes the marks, elements and parent tree. A text's position in its plan
 * serves as its MCID, its element's /K and its slot in the page's parent array, so these three
 * must stay in step.
 */
#include "quorvant_a11y/autotag.hpp"

#include "text.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quorvant_content/pieces.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_a11y::autotag {

namespace {

using quorvant_content::Op;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using quorvant_cos::document::ObjectPtr;
using detail::dict_like;

constexpr std::string_view kFormFields =
    "form fields need their own tags; this text-only action cannot tag them";
constexpr std::string_view kTooLarge = "decoded content exceeds 16 MiB";

// Passed over outside a text object: graphics state and colour.
constexpr std::array<std::string_view, 23> kOutside{
    "q", "Q", "cm", "w", "J", "j", "M", "d", "i", "ri", "gs", "G",
    "g", "K", "k", "RG", "rg", "CS", "cs", "SC", "sc", "SCN", "scn"};
// Passed over inside one: text state, positioning and colour.
constexpr std::array<std::string_view, 23> kInside{
    "T*", "TD", "TL", "Tc", "Td", "Tf", "Tm", "Tr", "Ts", "Tw", "Tz", "G",
    "g", "K", "k", "RG", "rg", "CS", "cs", "SC", "sc", "SCN", "scn"};

// Both name lists are allowlists: an operator that is neither handled by text_objects nor listed
// for the current state refuses the page. A name added to a list is passed through without being
// tagged.
bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Operands aren't looked at, so showing an empty string still counts as showing text.
bool shows_text(std::string_view name) {
    return name == "Tj" || name == "TJ" || name == "'" || name == "\"";
}

// The page's content streams in order, or the reason they can't be read.
quorvant_core::Result<std::vector<ObjectPtr>, std::string> streams_of(const Document& doc,
                                                                      const Dict& page) {
    std::vector<ObjectPtr> out;
    const Object* contents = page.get("Contents");
    // A page without /Contents is valid and gives an empty list, hence no texts. A key that is
    // present but resolves to neither a stream nor an array is refused below.
    if (!contents) return out;
    const ObjectPtr value = doc.resolve(*contents);
    if (value && value->as_stream()) {
        out.push_back(value);
        return out;
    }
    const Array* parts = value ? value->as_array() : nullptr;
    if (!parts) return std::unexpected(std::string("contents are not a stream or array of streams"));
    out.reserve(parts->size());
    for (const Object& part : *parts) {
        ObjectPtr s = doc.resolve(part);
        // One bad part refuses the page instead of being dropped, because build replaces /Contents
        // with a single stream made from what was read here.
        if (!s || !s->as_stream())
            return std::unexpected(std::string("contents include a non-stream object"));
        out.push_back(std::move(s));
    }
    return out;
}

// The page's decoded content, each stream followed by one space; the decode of each stream is
// limited to the room left, so an oversized stream fails while it is being decoded.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> joined_content(
    std::span<const ObjectPtr> streams) {
    std::vector<std::uint8_t> joined;
    for (const ObjectPtr& held : streams) {
        // The separator can carry joined one byte past kMaxContent, so this test has to come
        // before the subtraction, which is unsigned and would wrap.
        if (joined.size() >= kMaxContent) return std::unexpected(std::string(kTooLarge));
        const std::size_t room = kMaxContent - joined.size();
        const Stream& s = *held->as_stream();
        const auto chain = s.readable_filters();
        // An empty chain means there is nothing to decode and the raw bytes are copied. A chain
        // that could not be read goes to the strict decode together with the filtered streams.
        if (chain && chain->empty()) {
            const auto raw = s.data.view();
            if (raw.size() > room) return std::unexpected(std::string(kTooLarge));
            joined.insert(joined.end(), raw.begin(), raw.end());
        } else {
            auto decoded = s.decoded_strict_within_counted(room);
            if (!decoded)
                return std::unexpected("content cannot be decoded strictly: " +
                                       decoded.error().first.message());
            joined.insert(joined.end(), decoded->first.begin(), decoded->first.end());
        }
        // Without the space, the last token of one stream could fuse with the first of the next:
        // "q" followed by "BT" would read as "qBT".
        joined.push_back(' ');
    }
    return joined;
}

std::string refused_operator(std::string_view name) {
    return "unsupported or painted operator " + quorvant_core::utf8::lossy(name);
}

// The operator walk: the text objects that show text, or the reason the page is refused.
quorvant_core::Result<std::vector<std::pair<std::size_t, std::size_t>>, std::string> text_objects(
    std::span<const Op> ops) {
    std::vector<std::pair<std::size_t, std::size_t>> texts;
    bool inside = false;
    bool shown = false;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const std::string_view name = ops[i].name;
        // Outside a text object only BT and the kOutside names pass. Path painting, Do, existing
        // marked content and a Tf placed before BT all refuse the page.
        if (!inside) {
            if (name == "BT") {
                inside = true;
                shown = false;
                begin = i;
            } else if (name == "ET") {
                return std::unexpected(std::string("unmatched ET operator"));
            } else if (!listed(kOutside, name)) {
                return std::unexpected(refused_operator(name));
            }
            continue;
        }
        if (shows_text(name)) {
            shown = true;
        } else if (name == "ET") {
            inside = false;
            // A text object that shows nothing is left unmarked and uses no number. Of three text
            // objects where the second is silent, the first and third become entries 0 and 1.
            if (!shown) continue;
            // Tested before the append, so exactly kMaxTextObjects entries are accepted and the
            // next one refuses the page.
            if (texts.size() >= kMaxTextObjects)
                return std::unexpected(std::string("too many text objects (maximum 4096)"));
            // Both indices are inclusive: for q BT Tj ET Q the pair is (1, 3).
            texts.emplace_back(begin, i);
        } else if (!listed(kInside, name)) {
            // A nested BT ends up here too, since it is not in kInside, so recorded ranges never
            // overlap.
            return std::unexpected(refused_operator(name));
        }
    }
    if (inside) return std::unexpected(std::string("unterminated BT text object"));
    return texts;
}

// Used for parent tree keys and MCIDs alike; a value too large for a signed 64-bit integer reports
// TooManyPages in either case.
quorvant_core::Result<std::int64_t, AutoTagError> pdf_int(std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(AutoTagError::of(AutoTagError::Kind::TooManyPages));
    return static_cast<std::int64_t>(n);
}

// The page's operators with a /P mark of its MCID around each recorded text object.
std::vector<Op> marked(Plan& plan) {
    std::unordered_map<std::size_t, std::int64_t> mcid_at;
    std::unordered_set<std::size_t> ends;
    mcid_at.reserve(plan.texts.size());
    ends.reserve(plan.texts.size());
    for (std::size_t m = 0; m < plan.texts.size(); ++m) {
        mcid_at.emplace(plan.texts[m].first, static_cast<std::int64_t>(m));
        ends.insert(plan.texts[m].second);
    }
    std::vector<Op> out;
    out.reserve(plan.ops.size() + 2 * plan.texts.size());
    for (std::size_t i = 0; i < plan.ops.size(); ++i) {
        if (auto at = mcid_at.find(i); at != mcid_at.end()) {
            Dict props;
            props.set("MCID", Object::integer(at->second));
            out.emplace_back("BDC", std::vector<Object>{Object::name("P"), Object(std::move(props))});
        }
        out.push_back(std::move(plan.ops[i]));
        if (ends.contains(i)) out.emplace_back("EMC", std::vector<Object>{});
    }
    return out;
}

quorvant_core::Result<Tagged, AutoTagError> build(Document& doc, ObjRef catalog,
                                                 std::vector<Plan>& plans) {
    // Null placeholders reserve both object numbers up front: paragraphs must point at the
    // Document element, and it at the root, before either can be filled in.
    const ObjRef root = doc.add(Object::null());
    const ObjRef document = doc.add(Object::null());
    Array nums;
    Array kids;
    Tagged done;
    for (Plan& plan : plans) {
        // Pages without text keep their content and take no key, so keys stay dense. If the second
        // of three pages is empty, the others get keys 0 and 1.
        if (plan.texts.empty()) continue;
        auto key = pdf_int(done.pages);
        if (!key) return std::unexpected(key.error());
        Array parents;
        parents.reserve(plan.texts.size());
        for (std::size_t m = 0; m < plan.texts.size(); ++m) {
            auto mcid = pdf_int(m);
            if (!mcid) return std::unexpected(mcid.error());
            Dict p;
            p.set("Type", Object::name("StructElem"));
            p.set("S", Object::name("P"));
            p.set("P", Object(document));
            // An MCID is unique only within its page, so the element needs /Pg to say which
            // content its /K refers to.
            p.set("Pg", Object(plan.page));
            p.set("K", Object::integer(*mcid));
            const ObjRef element = doc.add(Object(std::move(p)));
            parents.emplace_back(element);
            // kids runs across all pages, which makes the reading order page order, then content
            // order.
            kids.emplace_back(element);
        }
        const auto ops = marked(plan);
        // The old streams are not edited, so another page that shares one is unaffected.
        const ObjRef content = doc.add(Object(Stream::flate(Dict{}, quorvant_content::serialize_ops(ops))));
        auto written = doc.update_dict(plan.page.num, plan.page.generation, [&](Dict& page) {
            page.set("Contents", Object(content));
            page.set("StructParents", Object::integer(*key));
        });
        if (!written) return std::unexpected(AutoTagError::from(written.error()));
        // /Nums alternates key and value, as in [0 [...] 1 [...]], and must be in ascending key
        // order, which counting up from 0 gives.
        nums.push_back(Object::integer(*key));
        nums.emplace_back(std::move(parents));
        ++done.pages;
        done.paragraphs += plan.texts.size();
    }
    Dict tree;
    tree.set("Nums", Object(std::move(nums)));
    const ObjRef parent_tree = doc.add(Object(std::move(tree)));

    Dict element;
    element.set("Type", Object::name("StructElem"));
    element.set("S", Object::name("Document"));
    element.set("P", Object(root));
    element.set("K", Object(std::move(kids)));
    doc.set(document.num, document.generation, Object(std::move(element)));

    // The count of tagged pages is also one past the highest key used.
    auto next_key = pdf_int(done.pages);
    if (!next_key) return std::unexpected(next_key.error());
    Dict tree_root;
    tree_root.set("Type", Object::name("StructTreeRoot"));
    tree_root.set("K", Object(document));
    tree_root.set("ParentTree", Object(parent_tree));
    tree_root.set("ParentTreeNextKey", Object::integer(*next_key));
    doc.set(root.num, root.generation, Object(std::move(tree_root)));

    // Starts from the existing /MarkInfo, direct or referenced, so its other entries survive. The
    // result is stored directly in the catalog, leaving a referenced original untouched.
    Dict mark_info;
    if (const ObjectPtr cat = doc.get(catalog.num); cat && dict_like(*cat)) {
        if (const Object* mi = dict_like(*cat)->get("MarkInfo")) {
            if (const ObjectPtr held = doc.resolve(*mi); held && dict_like(*held))
                mark_info = *dict_like(*held);
        }
    }
    mark_info.set("Marked", Object::boolean(true));
    auto updated = doc.update_dict(catalog.num, catalog.generation, [&](Dict& cat) {
        cat.set("StructTreeRoot", Object(root));
        cat.set("MarkInfo", Object(std::move(mark_info)));
    });
    if (!updated) return std::unexpected(AutoTagError::from(updated.error()));
    return done;
}

}  // namespace

quorvant_core::Result<Plan, std::string> scan_page(const Document& doc, ObjRef page,
                                                   const Dict& dict) {
    // The dictionary checks come before any decoding. An existing key is refused because build
    // would overwrite it and cut the page's link to its old parent tree entry.
    if (dict.get("StructParents"))
        return std::unexpected(std::string("page already has a structure parent key"));
    if (const Object* annots = dict.get("Annots")) {
        const ObjectPtr value = doc.resolve(*annots);
        const Array* list = value ? value->as_array() : nullptr;
        // A missing or empty /Annots passes; a value that does not resolve to an array is refused
        // just like a filled one.
        if (!list || !list->empty())
            return std::unexpected(std::string("annotations need separate structure tags"));
    }
    auto streams = streams_of(doc, dict);
    if (!streams) return std::unexpected(std::move(streams).error());
    auto bytes = joined_content(*streams);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    auto parsed = quorvant_content::parse_pieces(*bytes, {});
    // The page is rewritten from the parsed operators, so anything the parser skipped would vanish
    // from the output.
    if (parsed.skipped > 0 || parsed.ops.size() > kMaxOps)
        return std::unexpected(std::string("content has malformed or too many operators"));
    // An inline image is painted content the text-only tagger can't tag: say so, whether or
    // not the parser could tell where its data ends.
    if (parsed.uncertain_images > 0) return std::unexpected(std::string("unsupported or painted operator BI"));
    auto texts = text_objects(parsed.ops);
    if (!texts) return std::unexpected(std::move(texts).error());
    // The index pairs in texts refer to positions in ops, so the operators must not be changed
    // between here and marked.
    return Plan{page, std::move(parsed.ops), std::move(*texts)};
}

quorvant_core::Result<Tagged, AutoTagError> autotag_text(Document& doc) {
    using Kind = AutoTagError::Kind;
    const Object* root_value = doc.trailer().get("Root");
    // /Root must be a reference, since build updates the catalog by object number; a direct
    // dictionary ends in NoCatalog.
    const auto catalog = root_value ? root_value->as_ref() : std::nullopt;
    const ObjectPtr cat = catalog ? doc.get(catalog->num) : nullptr;
    const Dict* cat_dict = cat ? dict_like(*cat) : nullptr;
    if (!cat_dict) return std::unexpected(AutoTagError::of(Kind::NoCatalog));
    if (cat_dict->get("StructTreeRoot")) return std::unexpected(AutoTagError::of(Kind::HasStructure));
    // The key's presence alone is enough, even with no fields. It belongs to the catalog, so the
    // error is simply reported on page 1.
    if (cat_dict->get("AcroForm"))
        return std::unexpected(AutoTagError::on_page(1, std::string(kFormFields)));

    const auto pages = quorvant_model::pages(doc);
    if (pages.size() > kMaxPages) return std::unexpected(AutoTagError::of(Kind::TooManyPages));
    if (pages.empty()) return std::unexpected(AutoTagError::of(Kind::NoTextObjects));

    std::vector<Plan> plans;
    plans.reserve(pages.size());
    std::uint64_t texts = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The page's own dictionary: the walk's copy has inherited keys merged in, and
        // /StructParents, /Annots and /Contents are never inherited.
        const ObjectPtr own = doc.get(pages[i].id.num);
        const Dict* dict = own ? dict_like(*own) : nullptr;
        // The merged copy is only the fallback for when the lookup gives no dictionary.
        auto plan = scan_page(doc, pages[i].id, dict ? *dict : pages[i].dict);
        if (!plan)
            return std::unexpected(
                AutoTagError::on_page(static_cast<std::uint32_t>(i + 1), std::move(plan).error()));
        texts += plan->texts.size();
        plans.push_back(std::move(*plan));
    }
    // Single pages without text are fine; only a document with none at all is refused.
    if (texts == 0) return std::unexpected(AutoTagError::of(Kind::NoTextObjects));

    // build can fail after it has already rewritten some pages, so it works on a clone and doc is
    // replaced only on success. The catalog and page references were taken from doc, so they must
    // mean the same objects in the clone.
    Document copy = doc.clone();
    auto done = build(copy, *catalog, plans);
    if (!done) return done;
    doc = std::move(copy);
    return done;
}

}  // namespace quorvant_a11y::autotag
