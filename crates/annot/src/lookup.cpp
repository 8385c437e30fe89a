/*
 * Turns a page index and a position in that page's "Annots" array into stored objects, and answers
 * questions about the annotation found there. The page tree is flattened into a list of references
 * by PageWalk, whose order defines the page index; entries_at then checks both numbers for the
 * functions that take an address. Reading tolerates malformed annotation data by giving empty
 * results, while an address out of range is an error. Changes to the list go through set_annots,
 * which decides whether the array object or the page itself is rewritten. Positions refer to the
 * list as it stands, so they must be looked up again after entries are removed.
 */
#include "quorvant_annot/lookup.hpp"

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/kept_objects.hpp"

#include <array>
#include <string_view>

namespace quorvant_annot::lookup {
namespace {

namespace keys = types::keys;
using quorvant_cos::Array;

// Follows an indirect value. An absent key gives no value, so callers that compare with true treat
// it like false.
std::optional<bool> resolved_bool(const Doc& doc, const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    if (v == nullptr) return std::nullopt;
    return doc.resolve(*v)->as_bool();
}

// The page's entry at `position`, as stored; the errors of an addressed operation.
struct Entry {
    ObjRef page;
    // The whole list, not one element, so that a caller can change a single entry and hand the
    // rest back to set_annots.
    std::vector<Object> entries;
};
// Both numbers count from zero, and the page is checked first. A page without annotations has an
// empty list, so there every position fails with no_comment.
Result<Entry> entries_at(const Doc& doc, std::uint64_t page, std::uint64_t position) {
    auto pages = page_refs(doc);
    if (!pages) return std::unexpected(pages.error());
    if (page >= pages->size()) return std::unexpected(AnnotError::no_page(page));
    const ObjRef page_ref = (*pages)[static_cast<std::size_t>(page)];
    auto entries = annots(doc, page_ref);
    if (position >= entries.size()) return std::unexpected(AnnotError::no_comment(page, position));
    return Entry{page_ref, std::move(entries)};
}

} // namespace

// The pointer leads into `value`, so whoever holds that object must keep it alive for as long as
// the dictionary is used.
const Dict* dict_of(const Object& value) {
    if (const Dict* d = value.as_dict()) return d;
    if (const auto* s = value.as_stream()) return &s->dict;
    return nullptr;
}

PageWalk::PageWalk(const Doc& doc, ObjRef root_pages, quorvant_cos::document::KeptObjects* kept)
    : doc_(&doc), kept_(kept) {
    // Wrapping the root in a one-element array lets next() treat it like any other kid. A root
    // without "Kids" is therefore itself returned as a page.
    stack_.push_back({std::make_shared<const Object>(Object(Array{Object(root_pages)})), 0});
}

std::shared_ptr<const Object> PageWalk::fetch(std::uint32_t num) const {
    return kept_ != nullptr ? kept_->get(*doc_, num) : doc_->get(num);
}

// Depth-first walk on an explicit stack, so deep trees use no call recursion and each call resumes
// where the last one stopped. With kids [A B] and A holding [C D], successive calls give C, D, B.
std::optional<ObjRef> PageWalk::next() {
    while (!stack_.empty()) {
        Pending& top = stack_.back();
        const Array* array = top.array->as_array();
        // A "Kids" value that turned out to be no array is dropped just like one that has been
        // read to its end.
        if (array == nullptr || top.position >= array->size()) {
            stack_.pop_back();
            continue;
        }
        // The position moves on before the node is entered, so the walk continues with the next
        // sibling when it comes back to this array.
        const Object& entry = (*array)[top.position++];
        // Counts repeated and direct entries too, whereas visited_ grows only with new references.
        // An array naming one node over and over thus still reaches a limit.
        ++steps_;
        const auto ref = entry.as_ref();
        // Direct dictionaries inside "Kids" are no pages.
        if (!ref) continue;
        if (steps_ > kMaxSteps || visited_.size() >= kMaxVisited) {
            // Emptying the stack makes the end final: later calls also return nothing. Pages
            // already handed out stand, and no error is raised.
            stack_.clear();
            return std::nullopt;
        }
        // Ends loops in the tree. It also means a page listed twice is returned once, so page
        // indices count distinct references.
        if (!visited_.insert(*ref).second) continue;
        auto node = fetch(ref->num);
        const Dict* dict = dict_of(*node);
        if (dict == nullptr) continue;
        const Object* kids = dict->get("Kids");
        // Without "Kids" a node counts as a page whatever its "Type" says; with "Kids" it needs
        // the type "Page" to count as one.
        if (kids == nullptr || dict->name("Type") == std::string_view("Page")) return *ref;
        if (const auto kids_ref = kids->as_ref()) {
            // The array's own reference joins the same set, so an array shared by two nodes is
            // walked once.
            if (visited_.insert(*kids_ref).second) stack_.push_back({fetch(kids_ref->num), 0});
        } else {
            // A direct "Kids" value is held through its node, not copied.
            stack_.push_back({std::shared_ptr<const Object>(node, kids), 0});
        }
    }
    return std::nullopt;
}

namespace {

// Both "Root" and "Pages" must be references, otherwise there is no page tree to report. A tree
// that holds no pages is a success with an empty list.
Result<std::vector<ObjRef>> page_refs_through(const Doc& doc,
                                              quorvant_cos::document::KeptObjects* kept) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::unexpected(AnnotError::no_page_tree());
    const auto catalog = kept != nullptr ? kept->get(doc, root->num) : doc.get(root->num);
    const Dict* dict = dict_of(*catalog);
    const auto pages = dict ? dict->reference("Pages") : std::nullopt;
    if (!pages) return std::unexpected(AnnotError::no_page_tree());
    std::vector<ObjRef> out;
    PageWalk walk(doc, *pages, kept);
    while (auto page = walk.next())
        out.push_back(*page);
    return out;
}

} // namespace

Result<std::vector<ObjRef>> page_refs(const Doc& doc) { return page_refs_through(doc, nullptr); }

Result<std::vector<ObjRef>> page_refs(const Doc& doc, quorvant_cos::document::KeptObjects& kept) {
    return page_refs_through(doc, &kept);
}

// Returns the entries by value and unresolved: references stay references, which annot_ref and
// deletion rely on. A missing key and a value that is no array both give an empty list.
std::vector<Object> annots(const Doc& doc, ObjRef page) {
    const auto object = doc.get(page.num);
    const Dict* dict = dict_of(*object);
    const Object* value = dict ? dict->get("Annots") : nullptr;
    if (value == nullptr) return {};
    const auto resolved = doc.resolve(*value);
    if (const Array* array = resolved->as_array()) return *array;
    return {};
}

// The span points into the object owned by `holder`, so it is valid only while the caller keeps
// that holder and does not pass it in again for another page.
std::span<const Object> annots(const Doc& doc, ObjRef page,
                               quorvant_cos::document::KeptObjects& kept,
                               std::shared_ptr<const Object>& holder) {
    auto object = kept.get(doc, page.num);
    const Dict* dict = dict_of(*object);
    const Object* value = dict ? dict->get("Annots") : nullptr;
    if (value == nullptr) {
        holder.reset();
        return {};
    }
    if (value->as_ref()) {
        holder = kept.resolve(doc, *value);
    } else {
        // A direct array is held through its page.
        holder = std::shared_ptr<const Object>(std::move(object), value);
    }
    if (const quorvant_cos::Array* array = holder->as_array())
        return {array->data(), array->size()};
    holder.reset();
    return {};
}

// When "Annots" refers to an array object, that object is replaced and the page stays untouched,
// so each page naming it sees the new list. Otherwise the page is rewritten with a direct array.
Result<void> set_annots(Doc& doc, ObjRef page, std::vector<Object> entries) {
    const auto object = doc.get(page.num);
    if (const Dict* dict = dict_of(*object)) {
        if (const auto ref = dict->reference("Annots")) {
            // A reference that does not lead to an array falls through, and the page entry itself
            // is replaced below.
            if (doc.get(ref->num)->as_array() != nullptr) {
                doc.set(ref->num, ref->generation, Object(Array(std::move(entries))));
                return {};
            }
        }
    }
    Object copy = *object;
    Dict* dict = copy.as_dict_mut();
    if (dict == nullptr) {
        if (auto* s = copy.as_stream_mut()) dict = &s->dict;
    }
    if (dict == nullptr)
        return std::unexpected(AnnotError(quorvant_cos::CosError::not_dictionary(page)));
    // Only this route drops the key for an empty list; a referenced array is stored empty above
    // and stays linked.
    if (entries.empty()) {
        dict->remove("Annots");
    } else {
        dict->set("Annots", Object(Array(std::move(entries))));
    }
    doc.set(page.num, page.generation, std::move(copy));
    return {};
}

// May change the document: a direct dictionary is moved into an object of its own and its place in
// the list takes the reference. The position stays the same, and a second call finds the reference
// and adds nothing.
Result<std::pair<ObjRef, ObjRef>> annot_ref(Doc& doc, std::uint64_t page, std::uint64_t position) {
    auto found = entries_at(doc, page, position);
    if (!found) return std::unexpected(found.error());
    auto& entries = found->entries;
    Object& entry = entries[static_cast<std::size_t>(position)];
    if (entry.as_dict() != nullptr) {
        const ObjRef made = doc.add(std::move(entry));
        entry = Object(made);
        if (auto written = set_annots(doc, found->page, std::move(entries)); !written)
            return std::unexpected(written.error());
        return std::pair{found->page, made};
    }
    if (const auto ref = entry.as_ref()) {
        // A reference counts only if a dictionary or stream stands behind it; a dangling one is
        // reported like a missing comment.
        if (dict_of(*doc.get(ref->num)) != nullptr) return std::pair{found->page, *ref};
    }
    return std::unexpected(AnnotError::no_comment(page, position));
}

Dict annot_dict(const Doc& doc, ObjRef annot) {
    const auto object = doc.get(annot.num);
    if (const Dict* d = dict_of(*object)) return *d;
    return {};
}

// Reduces the page to this one annotation, which then stands at position 0, and removes the page's
// own content. False means there is no normal appearance to show and nothing was changed.
Result<bool> isolate_annotation(Doc& doc, std::uint64_t page, std::uint64_t position) {
    auto found = entries_at(doc, page, position);
    if (!found) return std::unexpected(found.error());
    Object entry = found->entries[static_cast<std::size_t>(position)];
    const auto resolved = doc.resolve(entry);
    const Dict* dict = dict_of(*resolved);
    const Object* ap = dict ? dict->get("AP") : nullptr;
    if (ap == nullptr) return false;
    const auto ap_value = doc.resolve(*ap);
    const Dict* ap_dict = dict_of(*ap_value);
    if (ap_dict == nullptr || ap_dict->get("N") == nullptr) return false;
    std::vector<Object> alone;
    alone.push_back(std::move(entry));
    if (auto written = set_annots(doc, found->page, std::move(alone)); !written)
        return std::unexpected(written.error());
    if (auto updated = doc.update_dict(found->page.num, found->page.generation,
                                       [](Dict& d) { d.remove("Contents"); });
        !updated)
        return std::unexpected(AnnotError(updated.error()));
    return true;
}

// An explicit true flag settles it, but a false one does not rule the annotation out: the subtype
// rules below still apply.
bool is_fill_sign(const Doc& doc, const Dict& annot) {
    if (resolved_bool(doc, annot, keys::kFillSign) == true) return true;
    const auto subtype = annot.name("Subtype");
    if (!subtype) return false;
    if (*subtype == "Ink") return info::text_value(doc, annot, "Subj") == "Signature";
    if (*subtype == "FreeText") return annot.name("IT") == info::intents::kTypewriter;
    if (*subtype != "Stamp") return false;
    const auto name = annot.name("Name");
    if (!name) return false;
    constexpr std::array<std::string_view, 5> kMarks{keys::kDot, keys::kLine, keys::kCross,
                                                     keys::kCheck, keys::kTypedSignature};
    for (const auto mark : kMarks) {
        if (*name == mark) return true;
    }
    // These two names alone are not enough; the annotation must also be flagged as holding a
    // picture.
    if (*name == keys::kCustomInitials || *name == keys::kCustomSignature)
        return resolved_bool(doc, annot, keys::kPictureImage) == true;
    return false;
}

// Stops at the first match. A document whose page tree cannot be read counts as having none.
bool has_visible_fill_sign(const Doc& doc) {
    const auto pages = page_refs(doc);
    if (!pages) return false;
    // Values of bits in "F"; either one hides the annotation. F = 36 has bit 32 set and is
    // skipped, while F = 4 has neither and is examined.
    constexpr std::int64_t kHidden = 2;
    constexpr std::int64_t kNoView = 32;
    // Pages may share one /Annots array object; it is read once, so a file of many pages that
    // all name one long array is not read pages × entries times.
    std::unordered_set<ObjRef> lists_read;
    for (const ObjRef page : *pages) {
        const auto object = doc.get(page.num);
        const Dict* page_dict = dict_of(*object);
        const auto list = page_dict ? page_dict->reference("Annots") : std::nullopt;
        // Direct arrays have no reference to remember and are read for each page.
        if (list && !lists_read.insert(*list).second) continue;
        for (const Object& entry : annots(doc, page)) {
            const auto resolved = doc.resolve(entry);
            const Dict* dict = dict_of(*resolved);
            if (dict == nullptr) continue;
            std::int64_t flags = 0;
            if (const Object* f = dict->get("F")) flags = doc.resolve(*f)->as_int().value_or(0);
            if ((flags & (kHidden | kNoView)) != 0) continue;
            if (is_fill_sign(doc, *dict)) return true;
        }
    }
    return false;
}

// An error means a bad address; an empty result means the entry exists but is no custom stamp with
// a referenced picture.
Result<std::optional<ObjRef>> signature_image(const Doc& doc, std::uint64_t page,
                                              std::uint64_t position) {
    auto found = entries_at(doc, page, position);
    if (!found) return std::unexpected(found.error());
    const auto resolved = doc.resolve(found->entries[static_cast<std::size_t>(position)]);
    const Dict* dict = dict_of(*resolved);
    if (dict == nullptr || dict->name("Subtype") != std::string_view("Stamp"))
        return std::optional<ObjRef>{};
    const auto name = dict->name("Name");
    // A missing name equals neither key, so it ends here too.
    if (name != keys::kCustomInitials && name != keys::kCustomSignature)
        return std::optional<ObjRef>{};
    const Object* image = dict->get(keys::kPictureImage);
    if (image == nullptr || image->as_bool() != true) return std::optional<ObjRef>{};
    return dict->reference(keys::kPicture);
}

Result<int> picture_rotation(const Doc& doc, std::uint64_t page, std::uint64_t position) {
    auto found = entries_at(doc, page, position);
    if (!found) return std::unexpected(found.error());
    const auto resolved = doc.resolve(found->entries[static_cast<std::size_t>(position)]);
    const Dict* dict = dict_of(*resolved);
    if (dict == nullptr) return 0;
    const std::int64_t raw = dict->integer(keys::kPictureRotate).value_or(0);
    // The remainder keeps the sign of `raw`, hence the correction before rounding down to a
    // quarter turn. For -100 it is -100, then 260, and 260 - 80 gives 180; 450 gives 90.
    std::int64_t turn = raw % 360;
    if (turn < 0) turn += 360;
    return static_cast<int>(turn - turn % 90);
}

} // namespace quorvant_annot::lookup
