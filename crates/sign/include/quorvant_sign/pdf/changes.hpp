#pragma once
// What the updates after a signature changed: the current document (with its unsaved edits)
// compared object by object with the signed revision, each change sorted into one of a fixed
// set of classes, and the classes routed by the signature's certification.
//
// Everything here only reads both documents and runs on the calling thread. The walks through
// the signed revision are bounded; a missing or unreadable object reads as null and adds
// nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/types.hpp"

namespace quorvant_sign::pdf::changes {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;
using types::Modification;

// The change classes, as reported and as translation keys.
namespace classes {
inline constexpr std::string_view kFormFill = "form fill";
inline constexpr std::string_view kSignature = "signature";
inline constexpr std::string_view kComments = "comments";
inline constexpr std::string_view kMetadata = "metadata";
inline constexpr std::string_view kSecurityStore = "document security store";
inline constexpr std::string_view kPageContent = "page content";
inline constexpr std::string_view kPages = "pages added or removed";
inline constexpr std::string_view kLinks = "links";
inline constexpr std::string_view kStructure = "document structure";
inline constexpr std::string_view kOther = "other changes";
// Stands alone in the not-permitted list when the signed revision could not be opened.
inline constexpr std::string_view kUnreadable = "the signed version could not be read";
} // namespace classes


// Equal as a reader sees them: an Integer and a Real of the same value are equal, strings by
// their bytes (literal or hexadecimal form alike), dictionaries entry by entry in order;
// otherwise structural equality. A writer may store any of these forms for the same
// value, so a rewritten object that says the same is no change.
bool same_value(const Object& a, const Object& b);
bool same_value(const Dict& a, const Dict& b);
// Entry lists (as `without` gives them) compared key by key with same_value.
bool same_entries(std::span<const Dict::Entry> a, std::span<const Dict::Entry> b);

// The value resolved; for an array its reference elements in order; otherwise none.
std::vector<ObjRef> refs(const Doc& doc, const Object* value);
// The catalog's /AcroForm, resolved, when /Root is a reference and /AcroForm a dictionary.
std::optional<Dict> acroform(const Doc& doc);
// "signature" when every reference is a signature widget, "form fill" when every one is a
// widget, else "comments" (also for none).
std::string_view added_annots(const Doc& doc, std::span<const ObjRef> added);
// "form fill" when the form's entries other than /Fields and /SigFlags differ; otherwise
// "signature" unless a field added to /Fields is something other than a signature widget.
std::string_view acroform_kind(const Doc& now, const Doc& old, const Dict& new_form,
                               const Dict* old_form);
// The entries whose key is not excluded, sorted by key bytes.
std::vector<Dict::Entry> without(const Dict& dict, std::span<const std::string_view> excluded);
// Every developer extension of the old catalog is still there, unchanged.
bool extensions_kept(const Doc& now, const Doc& old, const Dict& new_catalog,
                     const Dict& old_catalog);

// Objects of the signed pages' resources: a /Resources or category dictionary that is its own
// object (a container, which may gain entries), or anything reachable from them.
enum class ResourceRole : std::uint8_t { Container, Reached };
using ResourceMap = std::unordered_map<ObjRef, ResourceRole>;
using RefSet = std::unordered_set<ObjRef>;

// Adds the resources of one signed page (inherited ones included) to `map`; the walk never
// enters the objects of `stop`.
void signed_page_resources(const Doc& signed_revision, ObjRef page, const RefSet& stop,
                           ResourceMap& map);
// Marks everything reachable from `value` as reached: depth at most 32, at most 50,000 entries.
void reach(const Doc& signed_revision, const Object& value, std::uint8_t depth,
           const RefSet& stop, ResourceMap& map);

// What the signed revision says of itself, whatever came after it: its pages with their
// contents, annotation arrays and resources, its metadata, info and XFA packets, and its
// cross-reference entries. Reading it walks every signed page, so it is read once per revision
// and shared by the listings that follow an edit.
struct SignedFacts {
    RefSet pages;
    RefSet contents;
    RefSet annot_arrays;
    ResourceMap resources;
    RefSet stop; // where the resource walk stopped: the pages and the catalog
    std::optional<ObjRef> metadata;
    std::optional<ObjRef> info;
    RefSet xfa_packets;
    quorvant_cos::document::EntryMap entries;
    // In-use entries the signed revision did not read its object from (one past its end, or on
    // bytes that hold no such object): the reader found that object elsewhere, so the same
    // entry in a later revision may name other bytes.
    std::unordered_set<std::uint32_t> misread;
    // The signature dictionaries of the signed revision's fields by where their byte range
    // ends (the first field's for an end met twice): what each signer signed.
    std::vector<std::pair<std::uint64_t, Dict>> signatures;
};
SignedFacts signed_facts(const Doc& signed_revision);

// `signed_revision` is none when the signed prefix did not open. `level` (1 to 3) counts only
// when `certified`. Never Unchanged: the caller decides that nothing follows the signature.
// `facts`, when given, are the signed revision's, and `entries` the current document's
// cross-reference entries (else they are read here).
Modification classify_changes(
    const Doc& current, std::optional<Doc> signed_revision, bool certified, std::uint8_t level,
    std::shared_ptr<const SignedFacts> facts = nullptr,
    std::shared_ptr<const quorvant_cos::document::EntryMap> entries = nullptr);

// Roles inside the document security store (the catalog's /DSS).
enum class DssRole : std::uint8_t { Store = 0, List = 1, Item = 2, Vri = 3, VriEntry = 4 };
// The indirect objects of the store with their roles, in the order found (at most 100,000
// items examined).
std::vector<std::pair<ObjRef, DssRole>> dss_walk(const Doc& doc);
// The object numbers of the current store that are acceptable updates of the signed one: well
// formed for their role, and either new or recorded by the signed store and only grown.
std::unordered_set<std::uint32_t> kept_security_store(const Doc& current,
                                                      const Doc& signed_revision);
// Whether `new_value` keeps everything of `old_value` (arrays: every old element still there;
// dictionaries: every old key, values grown in turn down to depth 3; otherwise equality).
bool only_grew(const Doc& now, const Doc& old, const Object& old_value, const Object& new_value,
               std::uint8_t depth);

// The facts gathered from the signed revision before any object is judged, and the two lists
// of classes being built.
class ChangedObjectClassifier {
public:
    ChangedObjectClassifier(const Doc& current, const Doc& signed_revision, bool certified,
                            std::uint8_t level,
                            std::shared_ptr<const SignedFacts> facts = nullptr,
                            std::shared_ptr<const quorvant_cos::document::EntryMap> entries =
                                nullptr);

    // Judges every object and returns the result.
    Modification run();

    // The class of a change to a signed page's indirect /Annots array.
    std::string_view annotation_array_change(const quorvant_cos::Array& old_array,
                                             const quorvant_cos::Array& new_array) const;
    // The class of a changed (or new) dictionary object `ref`; none for no change.
    std::optional<std::string_view> change_kind(ObjRef ref, const Dict& now,
                                                const Object* old) const;

private:
    // `refused`: not permitted whatever the certification's table says.
    void report(std::string_view change, bool refused = false);
    // A new signature widget that holds a signature dictionary, or is never drawn.
    bool signed_or_unseen(const Dict& widget) const;
    // Under a certification that permits no change, only document timestamps and a growing
    // security store are allowed: a "signature" or "metadata" change of another kind is not.
    bool refused_at_level1(ObjRef ref, const Object& now, const Object* old,
                           std::string_view change) const;
    void unusable_entries();
    // Whether the signed revision read `num` from its in-use entry `e`, inside its own bytes.
    bool read_in_place(std::uint32_t num, const quorvant_cos::document::XrefEntry& e) const;
    // `a` and `b` are the object's entries in the current and the signed index, if any.
    bool carried_over(std::uint32_t num, const quorvant_cos::document::XrefEntry* a,
                      const quorvant_cos::document::XrefEntry* b);
    std::optional<std::string_view> judge(std::uint32_t num,
                                          const quorvant_cos::document::XrefEntry* a,
                                          const quorvant_cos::document::XrefEntry* b);
    void removed_objects(const std::vector<std::uint32_t>& current);
    std::string_view page_change(const Dict& now, const Dict& old) const;
    std::string_view catalog_change(const Dict& now, const Dict& old) const;

    const Doc& now_;
    const Doc& old_;
    std::shared_ptr<const SignedFacts> facts_;
    std::shared_ptr<const quorvant_cos::document::EntryMap> now_held_;
    const quorvant_cos::document::EntryMap& now_entries_;
    const quorvant_cos::document::EntryMap& old_entries_;
    bool certified_;
    std::uint8_t level_;
    const RefSet& pages_;
    const RefSet& contents_;
    const RefSet& annot_arrays_;
    const ResourceMap& resources_;
    const std::optional<ObjRef>& metadata_;
    const std::optional<ObjRef>& info_;
    const RefSet& xfa_packets_;
    bool no_xfa_packets_ = true;
    std::uint32_t last_stream_ = 0; // 0 is never an object stream's number
    bool last_stream_kept_ = false;
    bool refused_ = false; // the object just judged is refused (refused_at_level1)
    std::unordered_set<std::uint32_t> kept_store_;
    std::vector<std::string_view> not_permitted_;
    std::vector<std::string_view> permitted_;
};

} // namespace quorvant_sign::pdf::changes
