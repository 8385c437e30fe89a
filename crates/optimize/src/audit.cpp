/*
 * Divides the size of a PDF document among space categories and gives one row for each. A first
 * walk starts from the page resources, form fields, annotations, outlines and name trees, and
 * records one category for each indirect object it claims. The first claim wins, so the order of
 * the calls in audit_space decides where a shared object is counted. Two passes over the object
 * numbers then turn owned objects into bytes, using file offsets for stored objects and serialized
 * lengths for unsaved ones. Whatever remains of the total goes to the last category. The progress
 * callback can end the walk or either pass, and the result is then empty.
 */
#include "quorvant_optimize/audit.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace quorvant_optimize::audit {
namespace {

using quorvant_cos::document::Document;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using C = SpaceCategory;

// Bounds the recursion of Audit::resources through forms nested in forms. At the limit the rest is
// claimed by the iterative walk in claim, so deep nesting costs detail in the categories but not
// stack space.
constexpr int kMaxFormDepth = 64;
// Page trees deeper or wider than this are malformed; the walk stops rather than hang.
constexpr std::size_t kMaxPageNodes = 1'000'000;
constexpr std::uint64_t kObjectFrame = 40;  // "N G obj", "endobj" and the xref entry

// Tells page tree nodes by their Type. The claiming walk stops at them, since otherwise a single
// destination or annotation pointing at a page would pull the whole page tree into its own
// category.
bool is_page_node(const Object& o) {
    const Dict* d = o.as_dict();
    if (!d) {
        if (const auto* s = o.as_stream()) d = &s->dict;
    }
    if (!d) return false;
    const auto type = d->name("Type");
    return type && (*type == "Page" || *type == "Pages");
}

// The ownership map and the stop flag shared by all claims of one run. It keeps references to the
// document and the callback, so both must outlive it. An owner, once recorded, is not replaced.
class Audit {
public:
    Audit(const Document& doc, const AuditProgress& go_on)
        : doc_(doc), go_on_(go_on), objects_(doc.object_numbers().size()) {}

    // Whether the walk goes on: asks the caller once per step, and keeps a stop.
    bool step(std::uint64_t done) {
        if (stopped_) return false;
        // The total is three times the object count because the work has three parts: the claiming
        // walk reports the number of owners so far, and the two sizing passes start at one and two
        // times the count. With 100 objects the last pass reports 200 to 299 of 300.
        if (go_on_ && !go_on_(done, 3 * objects_)) stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }
    std::uint64_t objects() const { return objects_; }

    // Gives a copy of the dictionary behind a value, taking a stream's own dictionary for a
    // stream. Null, unresolvable and other values give an empty dictionary, so callers can chain
    // lookups without checking each link.
    Dict resolve_dict(const Object* value) const {
        if (!value) return {};
        const auto resolved = doc_.resolve(*value);
        if (!resolved) return {};
        if (const auto* d = resolved->as_dict()) return *d;
        if (const auto* s = resolved->as_stream()) return s->dict;
        return {};
    }

    // Gives the category to every object without an owner that can be reached from the value,
    // using an explicit stack instead of recursion. The walk doesn't go past an object that is
    // already owned, so whatever was claimed earlier keeps its category.
    void claim(const Object* value, C category) {
        if (!value) return;
        // Values are walked in place: fetched objects stay alive in `held` for the call, so
        // nothing is copied however large the dictionaries and streams are.
        std::vector<const Object*> stack{value};
        std::vector<quorvant_cos::document::ObjectPtr> held;
        // Numbers this call has come across, including missing objects and page nodes, which get
        // no owner and would otherwise be fetched again at each reference.
        std::unordered_set<std::uint32_t> met;
        while (!stack.empty()) {
            const Object* v = stack.back();
            stack.pop_back();
            if (const auto* a = v->as_array()) {
                for (const auto& e : *a) stack.push_back(&e);
            } else if (const auto* d = v->as_dict()) {
                for (const auto& [k, e] : *d) {
                    // P and Parent lead back up to the page or the parent node. Following them
                    // would claim the ancestors, and through them their other children, for this
                    // category.
                    if (k != "P" && k != "Parent") stack.push_back(&e);
                }
            } else if (const auto* s = v->as_stream()) {
                for (const auto& [k, e] : s->dict) {
                    if (k != "Parent") stack.push_back(&e);
                }
            } else if (const auto r = v->as_ref()) {
                if (!met.insert(r->num).second || owner_.contains(r->num)) continue;
                if (!step(owner_.size())) return;
                auto target = doc_.get(r->num);
                if (!target || is_page_node(*target)) continue;
                owner_.emplace(r->num, category);
                stack.push_back(target.get());
                held.push_back(std::move(target));
            }
        }
    }

    void claim_entry(const Dict& d, std::string_view key, C category) { claim(d.get(key), category); }

    // Claims what a resource dictionary names, each kind under its own category. Forms are entered
    // recursively so that images and fonts used inside them are counted as images and fonts, not
    // as part of the form.
    void resources(const Dict& res, int depth) {
        const Dict xobjects = resolve_dict(res.get("XObject"));
        for (const auto& [name, value] : xobjects) {
            const auto r = value.as_ref();
            if (!r) continue;
            if (!step(owner_.size())) return;
            const auto target = doc_.get(r->num);
            const auto* stream = target ? target->as_stream() : nullptr;
            const bool image = stream && stream->dict.name("Subtype") == std::optional<std::string_view>("Image");
            if (depth >= kMaxFormDepth) {
                // The whole form is claimed flat here, so anything below it without an owner takes
                // the form's category.
                claim(&value, image ? C::Images : C::XObjectForms);
                continue;
            }
            if (image) {
                // What the image refers to, such as a soft mask, is counted with it unless it
                // already has an owner.
                claim(&value, C::Images);
                continue;
            }
            if (owner_.contains(r->num)) continue;
            // Recorded before the recursion, so a form that names itself, directly or through
            // another form, is found owned and ends the cycle.
            owner_.emplace(r->num, C::XObjectForms);
            if (stream) {
                resources(resolve_dict(stream->dict.get("Resources")), depth + 1);
                // Comes after the nested resources, which have their categories by now, and picks
                // up only what is left. The stream itself is passed because claim would skip a
                // reference to a number that already has an owner.
                claim(target.get(), C::XObjectForms);
            }
        }
        claim_entry(res, "Font", C::FontResources);
        claim_entry(res, "ColorSpace", C::ColorSpaces);
        claim_entry(res, "Shading", C::Shadings);
        claim_entry(res, "Pattern", C::Patterns);
        claim_entry(res, "ExtGState", C::ExtGStates);
    }

    const std::unordered_map<std::uint32_t, C>& owners() const { return owner_; }

private:
    const Document& doc_;
    const AuditProgress& go_on_;
    std::uint64_t objects_;
    bool stopped_ = false;
    std::unordered_map<std::uint32_t, C> owner_;
};

struct PageNode {
    Dict dict;
    Dict resources;  // inherited ones included
};

// The pages in order, each with its inherited resources; every node visited once.
std::vector<PageNode> page_list(const Document& doc, const Audit& audit, const Dict& catalog) {
    std::vector<PageNode> pages;
    struct Item {
        Object node;
        Dict inherited;
    };
    std::vector<Item> stack;
    if (const auto* root = catalog.get("Pages")) stack.push_back({*root, {}});
    std::unordered_set<std::uint32_t> seen;
    std::size_t visited = 0;
    while (!stack.empty() && visited++ < kMaxPageNodes) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (const auto r = item.node.as_ref(); r && !seen.insert(r->num).second) continue;
        Dict d = audit.resolve_dict(&item.node);
        // A node's own Resources replace the inherited ones whole; the two are not merged.
        Dict res = d.get("Resources") ? audit.resolve_dict(d.get("Resources")) : item.inherited;
        if (d.name("Type") == std::optional<std::string_view>("Pages") || d.get("Kids")) {
            const auto kids = doc.resolve(d.get("Kids") ? *d.get("Kids") : Object());
            if (const auto* a = kids ? kids->as_array() : nullptr) {
                // Pushed in reverse because the stack gives back the last one first: kids A, B, C
                // are pushed as C, B, A and visited as A, B, C.
                for (auto it = a->rbegin(); it != a->rend(); ++it) stack.push_back({*it, res});
            }
        } else if (!d.entries().empty()) {
            pages.push_back({std::move(d), std::move(res)});
        }
    }
    return pages;
}

// The entries are given as stored, not resolved, so that claim still sees the references and can
// record their numbers.
std::vector<Object> annotations(const Document& doc, const Dict& page) {
    const auto* annots = page.get("Annots");
    if (!annots) return {};
    const auto resolved = doc.resolve(*annots);
    if (const auto* a = resolved ? resolved->as_array() : nullptr) return *a;
    return {};
}

// Where each object written in the file ends: at the next object's start, or at the next
// cross-reference section or the end of the file, whichever comes first.
class FileSpans {
public:
    explicit FileSpans(const Document& doc) : size_(doc.file_bytes().size()) {
        const auto file = doc.file_bytes();
        for (const std::uint32_t num : doc.object_numbers()) {
            const auto entry = doc.xref().lookup(num, file);
            if (const auto* u = entry ? entry->in_use() : nullptr) starts_.push_back(u->offset);
        }
        // Cross-reference sections count as starts too, so that the object before one is not
        // charged for the table.
        for (const auto& r : doc.revisions()) starts_.push_back(r.xref_offset);
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    }

    // The bytes from `offset` to the next start; 0 for an offset past the end.
    std::uint64_t span(std::uint64_t offset) const {
        if (offset >= size_) return 0;
        // Strictly greater, so an object's own start is not taken as its end. With starts 100, 250
        // and 400 in a file of 500 bytes, span(100) is 150 and span(400) is 100.
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
        const std::uint64_t end = next == starts_.end() ? size_ : std::min<std::uint64_t>(*next, size_);
        return end - offset;
    }

private:
    std::uint64_t size_;
    std::vector<std::uint64_t> starts_;
};

}  // namespace

// The table is indexed by the numeric value of the category, so its order must follow the enum,
// with the overhead last.
std::string_view label(SpaceCategory category) {
    static constexpr std::array<std::string_view, kCategoryCount> kLabels{
        "Images", "Content Streams", "Fonts", "X Object Forms", "Structure Info", "Bookmarks",
        "Thumbnails", "Comments", "Forms", "Named Destinations", "Color Spaces", "Shadings",
        "Patterns (graphics objects)", "Extended Graphics States", "Embedded Files",
        "Document Overhead"};
    return kLabels[static_cast<std::size_t>(category)];
}

std::vector<SpaceRow> audit_space(const Document& doc, std::uint64_t file_length) {
    // Dereferencing is sound because an empty callback can't stop the run, and a stop is the one
    // case that gives no rows.
    return *audit_space(doc, file_length, AuditProgress{});
}

std::optional<std::vector<SpaceRow>> audit_space(const Document& doc, std::uint64_t file_length,
                                                 const AuditProgress& go_on) {
    Audit audit(doc, go_on);
    Dict catalog;
    if (const auto* root = doc.trailer().get("Root")) catalog = audit.resolve_dict(root);
    const std::vector<PageNode> pages = page_list(doc, audit, catalog);

    // Resources are claimed for all pages before anything else, because the later claims follow
    // every reference they meet and would take shared fonts and images into their own categories.
    for (const auto& page : pages) {
        if (audit.stopped()) return std::nullopt;
        audit.resources(page.resources, 0);
    }
    audit.resources(audit.resolve_dict(audit.resolve_dict(catalog.get("AcroForm")).get("DR")), 0);
    for (const auto& page : pages) {
        if (audit.stopped()) return std::nullopt;
        for (const auto& annot : annotations(doc, page.dict)) {
            const Dict ap = audit.resolve_dict(audit.resolve_dict(&annot).get("AP"));
            for (const auto& [key, value] : ap) {
                const auto resolved = doc.resolve(value);
                if (!resolved) continue;
                if (const auto* s = resolved->as_stream()) {
                    // Appearance streams are forms, so their resources start at depth 1. The
                    // streams themselves are claimed later, together with their annotation.
                    audit.resources(audit.resolve_dict(s->dict.get("Resources")), 1);
                } else if (const auto* states = resolved->as_dict()) {
                    for (const auto& [state, appearance] : *states) {
                        const auto shown = doc.resolve(appearance);
                        if (const auto* as = shown ? shown->as_stream() : nullptr) {
                            audit.resources(audit.resolve_dict(as->dict.get("Resources")), 1);
                        }
                    }
                }
            }
        }
    }
    auto claim_annotations = [&](const Dict& page) {
        for (const auto& annot : annotations(doc, page)) {
            bool widget = false;
            if (annot.as_ref()) {
                widget = audit.resolve_dict(&annot).name("Subtype") ==
                         std::optional<std::string_view>("Widget");
            }
            audit.claim(&annot, widget ? C::Forms : C::Comments);
        }
    };
    // A structure tree can refer to annotations, so these are claimed first to keep them out of
    // the structure category. The second call in the page loop below then finds their references
    // owned.
    if (catalog.get("StructTreeRoot")) {
        for (const auto& page : pages) claim_annotations(page.dict);
        audit.claim_entry(catalog, "StructTreeRoot", C::StructureInfo);
    }
    audit.claim_entry(catalog, "AcroForm", C::Forms);
    for (const auto& page : pages) {
        if (audit.stopped()) return std::nullopt;
        claim_annotations(page.dict);
        audit.claim_entry(page.dict, "Contents", C::ContentStreams);
        audit.claim_entry(page.dict, "Thumb", C::Thumbnails);
    }
    audit.claim_entry(catalog, "Outlines", C::Bookmarks);
    const Dict names = audit.resolve_dict(catalog.get("Names"));
    if (names.get("Dests")) {
        audit.claim_entry(names, "Dests", C::NamedDestinations);
    } else {
        // The catalog's own Dests dictionary is the older place for named destinations and is read
        // when the name tree has none.
        audit.claim_entry(catalog, "Dests", C::NamedDestinations);
    }
    audit.claim_entry(names, "EmbeddedFiles", C::EmbeddedFiles);
    if (audit.stopped()) return std::nullopt;

    std::array<std::uint64_t, kCategoryCount> sums{};
    const FileSpans spans(doc);
    std::vector<std::uint8_t> out;
    const auto serialized = [&](std::uint32_t num) -> std::uint64_t {
        const auto object = doc.get(num);
        if (!object) return 0;
        out.clear();
        quorvant_cos::writer::serialize(*object, out);
        return out.size();
    };
    // An object stream's bytes in the file are shared among its members by their written
    // sizes, so that the rows divide the file and no member counts at its decoded size.
    std::unordered_map<std::uint32_t, std::uint64_t> members_written;
    std::unordered_map<std::uint32_t, std::uint64_t> sizes;
    const auto file = doc.file_bytes();
    const std::uint64_t objects = audit.objects();
    std::uint64_t done = 0;
    // Adds up the written sizes per object stream before any share is worked out. Members without
    // an owner count as well, so their part of the stream is not spread over the owned ones and
    // ends up in the overhead.
    for (const std::uint32_t num : doc.object_numbers()) {
        if (!audit.step(objects + done++)) return std::nullopt;
        if (doc.is_edited(num)) continue;
        const auto entry = doc.xref().lookup(num, file);
        if (const auto* c = entry ? entry->compressed() : nullptr) {
            const std::uint64_t n = serialized(num);
            sizes[num] = n;
            members_written[c->stream] += n;
        }
    }
    done = 0;
    for (const std::uint32_t num : doc.object_numbers()) {
        if (!audit.step(2 * objects + done++)) return std::nullopt;
        const auto found = audit.owners().find(num);
        // Objects nobody claimed are not added anywhere; their bytes reach the overhead through
        // the final subtraction.
        if (found == audit.owners().end()) continue;
        std::uint64_t bytes = 0;
        const auto entry = doc.is_edited(num) ? std::nullopt : doc.xref().lookup(num, file);
        if (const auto* u = entry ? entry->in_use() : nullptr) {
            bytes = spans.span(u->offset);
        } else if (const auto* c = entry ? entry->compressed() : nullptr) {
            const std::uint64_t all = members_written[c->stream];
            const auto stream = doc.xref().lookup(c->stream, file);
            const std::uint64_t whole =
                stream && stream->in_use() ? spans.span(stream->in_use()->offset) : 0;
            if (all > 0) {
                // For a stream taking 1,000 bytes in the file with members written as 300 and 100
                // bytes, the shares are 750 and 250. Fractions are cut off.
                bytes = static_cast<std::uint64_t>(static_cast<double>(whole) *
                                                   static_cast<double>(sizes[num]) /
                                                   static_cast<double>(all));
            }
        } else {
            // Not in the file yet (an unsaved change): as the writer would write it.
            bytes = serialized(num) + kObjectFrame;
        }
        sums[static_cast<std::size_t>(found->second)] += bytes;
    }
    std::uint64_t claimed = 0;
    for (std::size_t i = 0; i + 1 < kCategoryCount; ++i) claimed += sums[i];
    // At least the claimed sum, so the subtraction below can't wrap when unsaved objects outgrow
    // the file: a length of 1,000 with 1,200 claimed gives a total of 1,200 and no overhead. The 1
    // keeps the percentages from dividing by zero.
    const std::uint64_t total = std::max<std::uint64_t>({file_length, claimed, 1});
    sums[kCategoryCount - 1] = total - claimed;
    std::vector<SpaceRow> rows;
    rows.reserve(kCategoryCount);
    for (std::size_t i = 0; i < kCategoryCount; ++i) {
        rows.push_back({sums[i], static_cast<double>(sums[i]) * 100.0 / static_cast<double>(total),
                        static_cast<SpaceCategory>(i)});
    }
    return rows;
}

}  // namespace quorvant_optimize::audit
