#pragma once
// The pieces of form reading that turn PDF objects into form records: one widget record per
// widget reference, the walk over the page tree, the root field of a widget only a page lists,
// the name lists of reset-form and hide actions, option and value lists, and the writing of
// names and option texts. None of them fails: an object of the wrong kind is passed over or
// gives the stated default, and every walk is bounded, so a damaged or hostile file ends early.

#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class KeptObjects;
} // namespace quorvant_cos::document

namespace quorvant_forms::read {

using Doc = quorvant_cos::document::Document;
// A widget annotation's reference to the index of the page whose /Annots lists it.
using PageOfWidget = std::unordered_map<quorvant_cos::ObjRef, std::uint64_t>;
using Refs = std::unordered_set<quorvant_cos::ObjRef>;

// The default appearance a field without /DA is drawn with.
inline constexpr std::string_view kDefaultDa = "/Helv 0 Tf 0 g";

// One record per reference of `widgets` whose object is a dictionary or a stream, in order;
// other references are passed over. `field` and `field_dict` are the terminal field's own
// reference and dictionary, `kind` and `flags` its kind and inherited /Ff, `da` its default
// appearance when it has one. The records' tab indexes are left unnumbered.
std::vector<Widget> widget_record(const Doc& doc, quorvant_cos::ObjRef field, FieldKind kind,
                                  std::uint32_t flags, std::optional<std::string_view> da,
                                  const quorvant_cos::Dict& field_dict, const PageOfWidget& pages,
                                  std::span<const quorvant_cos::ObjRef> widgets);

// The references of the page tree's pages, each once, in document order (ISO 32000-1 §7.7.3.2).
// Only indirect references are followed, each the first time it is met; a node without /Kids,
// or with /Kids and /Type /Page, is a page. The walk ends altogether once more than 999,999
// references have been visited. Holds `doc` by reference: it must outlive the walk.
class PageWalk {
  public:
    static constexpr std::size_t kMaxVisited = 999'999;

    // Starts with one level: the entries of `first` (normally the catalog's /Pages reference).
    PageWalk(const Doc& doc, quorvant_cos::Array first);
    // The same, the nodes fetched through `kept` (which must outlive the walk).
    PageWalk(const Doc& doc, quorvant_cos::Array first, quorvant_cos::document::KeptObjects& kept);

    // The next page, or none once the tree is used up or the walk has ended.
    std::optional<quorvant_cos::ObjRef> next();

  private:
    struct Level {
        quorvant_cos::document::ObjectPtr holder;  // keeps `kids` alive
        const quorvant_cos::Array* kids = nullptr; // a resolved /Kids; null ends the level
        std::size_t at = 0;
    };
    quorvant_cos::document::ObjectPtr fetch(std::uint32_t num) const;

    const Doc* doc_;
    quorvant_cos::document::KeptObjects* kept_ = nullptr;
    std::vector<Level> levels_;
    Refs visited_;
    bool ended_ = false;
};

// The root field of a widget that only a page's annotation list names: climbing /Parent from
// `widget`, none when the chain repeats an object, reaches 65 objects counting the widget, or
// meets one of `listed` (the widget then belongs to a listed field); else the top object's
// reference, which is the widget itself when it has no /Parent.
std::optional<quorvant_cos::ObjRef> unlisted_root(const Doc& doc, quorvant_cos::ObjRef widget,
                                                  const Refs& listed);

// A string's text or a name's text (PdfString::to_text, name_text); none for anything else.
std::optional<std::string> text_of(const quorvant_cos::Object& value);

// The names of a reset-form action's /Fields: an indirect entry gives its object's own partial
// /T (not its full name), a direct string or name its text; other entries are passed over.
std::vector<std::string> reset_names(const Doc& doc, std::span<const quorvant_cos::Object> fields);

// The full names of a hide action's /T array: each entry through `full_name`, entries without
// a name left out.
using FullName = std::function<std::optional<std::string>(const quorvant_cos::Object& entry)>;
std::vector<std::string> hide_names(std::span<const quorvant_cos::Object> targets,
                                    const FullName& full_name);

// The (export, display) pairs of /Opt (ISO 32000-1 §12.7.4.4): an array of at least two
// strings or names gives its first two; a single string or name gives itself twice; anything
// else, an array of one entry included, is passed over.
std::vector<std::pair<std::string, std::string>> options_of(const Doc& doc,
                                                            const quorvant_cos::Object& opt);

// The texts of a value array (/V or /DV written as an array): its strings and names.
std::vector<std::string> value_texts(const Doc& doc, const quorvant_cos::Object& values);

// Field names as the PDF text strings of an action's /Fields or /T array, in order.
quorvant_cos::Array pdf_names(std::span<const std::string> names);

// The display text of each option, in order.
std::vector<std::string>
display_texts(std::span<const std::pair<std::string, std::string>> options);

// Widget reference to its index in the /Annots array of the first page that lists it; every
// entry of the array is counted, references or not.
using AnnotIndex = std::unordered_map<quorvant_cos::ObjRef, std::uint64_t>;

// What the scripts and stream values of one whole read may decode together: 64 MiB.
inline constexpr std::size_t kReadBudget = 67'108'864;
// A budget with kReadBudget as limit and remaining.
quorvant_cos::budget::DecodeBudget read_budget();

// Every terminal field of the document: those /AcroForm /Fields reaches first, depth first in
// /Kids order, then the trees only page /Annots reach, in page and annotation order; `adopted`
// counts the latter. Every widget carries its tab index. Never fails, keeps nothing.
Fields fields_with_adopted(const Doc& doc);

// A copy of the interactive form dictionary: the trailer's /Root written as a reference to a
// dictionary whose /AcroForm resolves to a dictionary (a stream's dictionary counts).
std::optional<quorvant_cos::Dict> acroform(const Doc& doc);
// One entry of that dictionary, resolved, without copying the dictionary (whose /Fields may
// list thousands of fields): null when the form or the entry is missing.
quorvant_cos::document::ObjectPtr acroform_value(const Doc& doc, std::string_view key);

// The page objects in page-tree order, from the trailer's /Root /Pages; both must be written
// as references, else the list is empty.
std::vector<quorvant_cos::ObjRef> page_refs(const Doc& doc);

// What a field node hands to its kids.
struct Inherited {
    std::string name;
    std::optional<std::string> field_type;   // raw /FT bytes
    std::optional<std::uint32_t> flags;
    std::optional<quorvant_cos::Object> value;     // /V as written
    std::optional<quorvant_cos::Object> default_value;  // /DV as written
    std::optional<std::string> da;
    std::optional<std::int64_t> quadding;
    std::optional<std::size_t> max_len;
};

struct LeafLog;

// The state one whole read shares between its walks.
struct ReadState {
    Refs walked;                 // field nodes entered
    Refs claimed;                // widgets given to a field
    PageOfWidget pages;
    AnnotIndex annot_index;
    std::vector<quorvant_cos::ObjRef> page_list;
    quorvant_cos::budget::DecodeBudget budget = read_budget();
    // Where a read kept for its document logs each terminal field's walk; none otherwise.
    LeafLog* log = nullptr;
};

// The deepest level below a /Fields entry (which is level 0) that is still read.
inline constexpr unsigned kMaxDepth = 64;

// Reads the node at `node` and everything below it into `out`.
void walk(const Doc& doc, quorvant_cos::ObjRef node, const Inherited& parent, ReadState& state,
          std::vector<Field>& out, unsigned depth);

// The texts of a /V or /DV value. A single text "Off" means no value only for `button`
// fields (check boxes and radios); an empty text is no value for every kind. A value held in
// a stream is charged to `budget`; one that does not fit reads as absent.
std::vector<std::string> values_of(const Doc& doc, const quorvant_cos::Object* value,
                                   bool button, quorvant_cos::budget::DecodeBudget& budget);

// The script of an action: /JS resolved, a string's text or a stream decoded under `budget`
// and read as UTF-8 (invalid sequences replaced). /S is not looked at.
std::optional<std::string> script(const Doc& doc, const quorvant_cos::Object& action,
                                  quorvant_cos::budget::DecodeBudget& budget);

// The field's parsed AA scripts (its own /AA, else the /AA of its only widget).
af::Actions actions_of(const Doc& doc, const quorvant_cos::Dict& field,
                       std::span<const quorvant_cos::ObjRef> widgets,
                       quorvant_cos::budget::DecodeBudget& budget);

// What a push button does when pressed; `pages` is the read's page list.
std::optional<af::ButtonAction> button_action(const Doc& doc, const quorvant_cos::Dict& field,
                                              std::span<const quorvant_cos::ObjRef> widgets,
                                              std::span<const quorvant_cos::ObjRef> pages,
                                              quorvant_cos::budget::DecodeBudget& budget);

// The script a widget runs when the mouse button is released over it: its /A, else its /AA's
// /U, when that is a JavaScript action; none otherwise. Check boxes and radio buttons run it
// after their click has changed the value.
std::optional<std::string> press_script(const Doc& doc, quorvant_cos::ObjRef widget);

// The full dotted name a /Hide target names: a string or name itself, a reference climbed
// through /Parent (at most 65 nodes).
std::optional<std::string> target_name(const Doc& doc, const quorvant_cos::Object& entry);

} // namespace quorvant_forms::read
