#pragma once
// The reader that turns one document's objects into the document-level facts of a DocInfo, and
// its small reading operations, which the step readers share. It reads through a Structure,
// never changes the document and never fails: what it cannot read is left at its default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_render/inspect.hpp"
#include "quorvant_render/inspect/structure.hpp"

namespace quorvant_render::inspect {

struct ObjIdHash {
    std::size_t operator()(ObjId id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.num} << 16) | id.gen);
    }
};

// The text that annotations, name-tree keys and attachment names of one run may take.
inline constexpr std::uint64_t kTextAllowance = std::uint64_t{16} << 20;

// Name-tree node identities already walked (the address of the dictionary a dereference gave).
using VisitedNodes = std::unordered_set<const InspDict*>;

struct NameTreeEntry {
    std::string key;
    const InspObject* value = nullptr;  // as stored in the tree, not dereferenced
};

class Inspector {
public:
    explicit Inspector(Structure& structure);

    Structure& structure() const { return structure_; }
    const std::vector<ObjId>& page_ids() const { return page_ids_; }
    const std::unordered_map<ObjId, PageIndex, ObjIdHash>& page_map() const { return page_map_; }
    const std::unordered_map<std::string, const InspObject*>& dest_names() const {
        return dest_names_;
    }

    // Fills `info`, whose pages are listed, in the order of its steps.
    void fill(DocInfo& info);
    // Has the structure load in bulk what fill reads one object at a time on a long file: the
    // pages' annotation arrays, the annotations and the named destinations' values. Changes
    // nothing fill finds; it may run while the page list is still being read.
    void read_ahead();

    // The annotation, link and annotation-attachment lists; URIs and attachment texts spend
    // from `allowance`.
    void annotations(DocInfo& info, std::uint64_t& allowance) const;
    // The form fields, from the field tree and then from widgets the tree forgot.
    void fields(DocInfo& info) const;

    // ---- reading operations ----
    // The value references lead to, or the value itself when they lead nowhere.
    const InspObject& resolve(const InspObject& value) const;
    // The resolved dictionary or stream dictionary.
    const InspDict* dict(const InspObject& value) const;
    const InspDict* dict(const InspObject* value) const { return value ? dict(*value) : nullptr; }
    // A Name entry's bytes as UTF-8 text (replacing invalid sequences), untrimmed.
    std::optional<std::string> name(const InspDict& d, std::string_view key) const;
    // A name or string entry as trimmed text; empty reads as absent.
    std::optional<std::string> text(const InspDict& d, std::string_view key) const;
    // `text` charged to `allowance`.
    std::optional<std::string> budgeted_text(const InspDict& d, std::string_view key,
                                             std::uint64_t& allowance) const;

    // ---- destinations, actions and name trees ----
    std::optional<std::pair<PageIndex, DestView>> dest(const InspObject& value,
                                                       unsigned depth = 0) const;
    std::optional<PageIndex> page_of(const InspObject& value) const;
    std::optional<LinkTarget::Remote> remote_go_to(const InspDict& action) const;
    std::optional<LinkTarget::Remote> launch_pdf(const InspDict& action) const;
    LinkTarget::SetLayers layer_state(const InspDict& action) const;
    std::optional<std::string> action_file(const InspDict& action) const;
    std::optional<bool> new_window(const InspDict& action) const;
    void name_tree_raw(const InspDict& node, VisitedNodes& visited, unsigned depth,
                       std::unordered_map<std::string, const InspObject*>& out) const;
    const InspObject* name_tree_find(const InspDict& node, std::string_view wanted,
                                     VisitedNodes& visited,
                                     std::unordered_set<ObjId, ObjIdHash>& ids,
                                     unsigned depth) const;
    std::vector<NameTreeEntry> name_tree(const InspDict& node, VisitedNodes& visited,
                                         unsigned depth, std::uint64_t& allowance) const;

    // ---- steps of the fill, each in a file of its own ----
    // The catalog's PageLabels number tree onto the labels of `info.pages`, with its notes.
    void page_labels(DocInfo& info, const InspDict& catalog) const;
    // The bookmark tree and whether it was cut short.
    void outline(DocInfo& info, const InspDict& catalog) const;
    // Each page's display duration and transition effect.
    void transitions(DocInfo& info) const;
    // The optional-content groups with their default visibility, and the radio-button groups.
    void layers(DocInfo& info, const InspDict& catalog) const;
    // The distinct fonts of the pages' resources with their substitutes, sorted by name.
    void fonts(DocInfo& info) const;

private:
    void fill_info(DocInfo& info) const;
    void fill_xfa(DocInfo& info, const InspDict& catalog) const;
    void fill_embedded(DocInfo& info, const InspDict& catalog, std::uint64_t& allowance) const;
    void fill_open_action(DocInfo& info, const InspDict& catalog) const;

    Structure& structure_;
    std::vector<ObjId> page_ids_;
    std::unordered_map<ObjId, PageIndex, ObjIdHash> page_map_;
    std::unordered_map<std::string, const InspObject*> dest_names_;
};

// The effect a transition's S name names; exact and case-sensitive, Replace for any other name.
TransitionStyle transition_style_from_name(std::string_view name);

// A PDF text string's bytes as UTF-8.
std::string text_string(std::string_view bytes);

}  // namespace quorvant_render::inspect
