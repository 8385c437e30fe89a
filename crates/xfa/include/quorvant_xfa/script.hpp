#pragma once
// The XFA library's readers for form scripts and the engine: the template, the AcroForm, the
// map from SOM path to the fields a layout emitted, and the presence and access values scripts
// set, kept in the document so a later layout honours them.

#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::script {

using Doc = quorvant_cos::document::Document;

// The document's parsed template; the parser's notes are dropped. Fails with NotXfa without
// XFA, with "the XFA packets hold no template" when the XFA text is blank, else with the
// packet reader's or the parser's error.
Result<model::Template> template_of(const Doc& doc);

// The AcroForm: its reference when it is an object of its own (none when held directly in the
// catalog) and a copy of its dictionary. None without a catalog reached by reference or
// without an AcroForm dictionary.
std::optional<std::pair<std::optional<quorvant_cos::ObjRef>, quorvant_cos::Dict>>
acroform(const Doc& doc);

// SOM path ("QVSom") to the full field name of the fields an earlier layout emitted. Each
// field object is visited once, so a field tree that lists the same kids many times stays
// cheap; 64 levels, 1,000,000 objects, a little over 100,000 entries at most.
std::unordered_map<std::string, std::string> fields_by_som(const Doc& doc);

// The presence and access values scripts set, by SOM path, in byte order of the path.
struct Overrides {
    std::map<std::string, std::string> presence;
    std::map<std::string, std::string> access;
    bool empty() const { return presence.empty() && access.empty(); }
    friend bool operator==(const Overrides&, const Overrides&) = default;
};

// The most entries written and read per map.
inline constexpr std::size_t kMaxOverrides = 10'000;

// Read from the AcroForm's "QVXfaOverrides"; empty when it is absent or malformed.
Overrides overrides(const Doc& doc);
// Writes the whole record (removed when both maps are empty) into the AcroForm: its own object
// is replaced, or the catalog when the AcroForm is held there. A document without a catalog
// reference or an AcroForm is left as it is. Fails only when the catalog is not a dictionary.
quorvant_core::Result<void, quorvant_cos::CosError> set_overrides(Doc& doc,
                                                                 const Overrides& overrides);
// A copy of the template with the overrides' presence and access put on the nodes their paths
// name. Paths name template nodes, so an override on a second or later instance of a repeating
// subform matches nothing here.
model::Template apply_overrides(const model::Template& form, const Overrides& overrides);

// One node of the live form scripts see.
struct FormNode {
    // A subform's occur maximum (none: unbounded); 1 for every other node.
    std::optional<std::uint64_t> max_occur = 1;
    // The own name, or "#subform", "field", "group", "draw", "#area", "#pageArea" by kind.
    std::string name;
    // The SOM path; unnamed subforms, areas and draws carry their parent's.
    std::string som;
    // Fields, exclusion groups and draws; empty for the others.
    std::string value;
    // "visible", "invisible", "hidden", "inactive", or the text a script set.
    std::string presence;
    // Fields: "open", "readOnly", "protected", "nonInteractive" or a script's text; else "open".
    std::string access;
    std::vector<FormNode> children;
    std::optional<std::string> display_picture;
    // A field's caption placement: "left", "right", "top", "bottom" or "inline"; empty when it
    // has no caption.
    std::string caption_placement;
    std::uint64_t min_occur = 1;
    // The index of the node's SOM step, instance number included.
    std::uint64_t index = 0;
    bool numeric = false;
    // A field's user-interface kind (model::UiKind); 0 for other nodes.
    std::uint8_t ui = 0;
    // A subform whose occur maximum is not exactly 1.
    bool repeatable = false;
    // 0 subform, 1 field, 2 exclusion group, 3 draw, 4 area or page area, 255 an empty root.
    std::uint8_t kind = 0;
    friend bool operator==(const FormNode&, const FormNode&) = default;
};

inline constexpr std::uint64_t kMaxWalkDepth = 64;
inline constexpr std::uint64_t kMaxWalkVisits = 200'000;
inline constexpr std::size_t kMaxScripts = 20'000;
inline constexpr std::uint64_t kMaxScriptBytes = 67'108'864;
inline constexpr std::uint64_t kMaxInstances = 50;

// One walk over the template, making the live form's nodes and gathering their scripts.
struct Walker {
    std::vector<ScriptEvent> events;
    const model::Template* form = nullptr;
    Overrides overrides;
    // Absent when the form has no readable data.
    const data::DataNode* data = nullptr;
    std::uint64_t script_bytes = 0;
    std::uint64_t visits = 0;
    // A limit stopped the walk or the gathering of scripts.
    bool truncated = false;

    // The nodes of one list of siblings under `parent`; none past 64 levels.
    std::vector<FormNode> children(std::span<const model::Node> nodes, const std::string& parent,
                                   std::uint64_t depth);
    // One field; `group_value` is given (maybe empty) for a member of an exclusion group.
    FormNode field(const model::Field& f, const std::string& parent, std::uint64_t index,
                   const std::optional<std::string>& group_value);
    void push_events(const std::string& som, std::span<const model::Script> scripts,
                     const model::Script* calculate, const model::Script* validate,
                     const std::optional<std::string>& message);
    // The override for a named node's path, else the template's presence.
    static std::string presence(const Overrides& overrides, const std::optional<std::string>& name,
                                const std::string& som, model::Presence presence);
    // A date in the field's data picture as ISO, else the text unchanged.
    static std::string as_scripts_read(const model::Field& f, std::string_view text);
    // A field's value for scripts: its bound data value when that is not blank, read as
    // scripts read it, else the template's default; both as the form stores them.
    static std::string field_value(const model::Field& f, const model::Template* form,
                                   const data::DataNode* data, const std::string& som);

  private:
    FormNode subform(const model::Subform& s, const std::string& parent, std::uint64_t index,
                     std::uint64_t instance, std::uint64_t depth);
};

// The live form scripts see: the root subform's node with one node per page area that holds
// content appended after its own children, every script found on the way, and whether a limit
// cut the walk short.
struct LiveForm {
    FormNode root;
    std::vector<ScriptEvent> scripts;
    bool truncated = false;
};

// The document's datasets; none without XFA, when the packets can't be read or hold no
// readable datasets.
std::optional<data::DataNode> data_of(const Doc& doc);

// The live form of the template with its data (none: the template's defaults) and the
// presence and access values scripts set.
LiveForm form_tree(const model::Template& form, const data::DataNode* data,
                   const Overrides& overrides);

// Takes a field's value afresh from the data (or its default) into the live form after its
// bound data changed. None: the tree can't be updated in place and is to be built again; false:
// the path is not in this tree; true: a value changed.
std::optional<bool> refresh_value(FormNode& root, const model::Template& form,
                                  const data::DataNode* data, std::string_view som);

// Lays the form out again from the template, the document's datasets and the overrides, writes
// the new pages and fields, and unlinks the top fields of the earlier layout from /Fields,
// freeing those made since the document was read (signature fields and containers excepted).
// An error after the new pages are written leaves them in `doc`: the caller discards it.
Result<Report> rerender(Doc& doc, const model::Template& form);

// Whether any node below the root, or in the page areas, holds a script with text.
bool has_scripts(const model::Template& form);
namespace has_scripts_walk {
bool walk(const model::Node& node, std::uint64_t depth);
} // namespace has_scripts_walk

// Re-layout steps over the AcroForm and the fields of an earlier layout.
// The AcroForm's Fields elements; empty without an AcroForm or a Fields array.
std::vector<quorvant_cos::Object> current_fields(const Doc& doc);
// The elements that are not references in `earlier`, in order.
std::vector<quorvant_cos::Object> without_earlier(std::span<const quorvant_cos::Object> fields,
                                                  const std::set<quorvant_cos::ObjRef>& earlier);
// Sets the catalog's AcroForm to `form`, held directly; fails, changing nothing, when the
// catalog is not a dictionary.
quorvant_core::Result<void, quorvant_cos::CosError> write_acroform(Doc& doc,
                                                                  const quorvant_cos::Dict& form);
// Frees the normal appearance of a field or widget when that object was added or changed since
// the document was read; objects of the file as opened stay.
void release_appearance(Doc& doc, const quorvant_cos::Dict& field);

// The SOM indices of an exclusion group's members: among earlier members of the same name,
// 0 for unnamed ones, as SomIndices counts siblings.
std::vector<std::uint64_t> member_som_indices(std::span<const model::Field> members);

} // namespace quorvant_xfa::script
