#pragma once
// Field actions: the widget triggers, the one editable action each trigger starts with, and
// how many actions are chained behind it through /Next.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_forms::actions {

// The six widget triggers, in the order they are examined and shown.
enum class Trigger : std::uint8_t { MouseUp, MouseDown, Enter, Exit, Focus, Blur };

// How many actions follow a trigger's first action through /Next (ISO 32000-1 §12.6.2) are
// counted at most.
inline constexpr std::uint64_t kMaxChained = 1000;

// (trigger, count) for each trigger whose action is followed by at least one more through
// /Next, in trigger order. Mouse up is the widget's /A, or /AA /U when it has none; the others
// are /AA's /D, /E, /X, /Fo and /Bl. The first action is not counted; each indirect action is
// counted once, and counting stops at kMaxChained. `aa` is the widget's resolved /AA, or null.
std::vector<std::pair<Trigger, std::uint64_t>>
trigger_chains(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& widget,
               const quorvant_cos::Dict* aa);

namespace detail {

struct RunScript {
    std::string script;
    friend bool operator==(const RunScript&, const RunScript&) = default;
};
struct WebLink {
    std::string url;
    friend bool operator==(const WebLink&, const WebLink&) = default;
};
struct ResetFields {
    std::vector<std::string> fields;
    friend bool operator==(const ResetFields&, const ResetFields&) = default;
};
struct MenuItem {
    std::string name;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
struct GoToPage {
    std::uint64_t page = 0; // 0-based
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
};
struct ShowHide {
    std::vector<std::string> fields;
    bool hide = true;
    friend bool operator==(const ShowHide&, const ShowHide&) = default;
};
struct SubmitForm {
    std::string url;
    friend bool operator==(const SubmitForm&, const SubmitForm&) = default;
};
// An action this model does not edit, by its /S name; it is left as it is when written.
struct OtherAction {
    std::string action_type;
    friend bool operator==(const OtherAction&, const OtherAction&) = default;
};

} // namespace detail

// One action as a person edits it; the variant's position is its kind.
struct FieldAction
    : std::variant<detail::RunScript, detail::WebLink, detail::ResetFields, detail::MenuItem,
                   detail::GoToPage, detail::ShowHide, detail::SubmitForm, detail::OtherAction> {
    using JavaScript = detail::RunScript;
    using WebLink = detail::WebLink;
    using ResetForm = detail::ResetFields;
    using MenuItem = detail::MenuItem;
    using GoToPage = detail::GoToPage;
    using ShowHide = detail::ShowHide;
    using SubmitForm = detail::SubmitForm;
    using Other = detail::OtherAction;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const FieldAction& a, const FieldAction& b) {
        return a.base() == b.base();
    }

    // "Run a JavaScript", "Open a web link: {url}", "Reset a form: {a, b}" ("Reset a form"
    // without names), "Execute a menu item: {name}", "Go to a page view: page {n}" (counting
    // from 1), "Hide a field: {a, b}" or "Show a field: …", "Submit a form: {url}", or the /S
    // name of another action.
    std::string describe() const;
};

using TriggerActions = std::vector<std::pair<Trigger, FieldAction>>;
using TriggerCounts = std::vector<std::pair<Trigger, std::uint64_t>>;
template <class T>
using Result = quorvant_core::Result<T, FormError>;

// The first action of each trigger of the field's first widget, in trigger order; triggers
// without a readable action are left out. Fails when no field has exactly `field` as name.
Result<TriggerActions> field_actions(const quorvant_cos::document::Document& doc,
                                     std::string_view field);

// trigger_chains of the field's first widget.
Result<TriggerCounts> field_action_chains(const quorvant_cos::document::Document& doc,
                                          std::string_view field);

// Makes `wanted` the whole set of actions of every widget of the field. A trigger whose wanted
// action equals its present one keeps its object; one wanted as Other, or whose present action
// is not an action at all, is not touched; any other trigger gets a new action object, which
// takes over the old one's /Next chain, or loses its action when `wanted` has none for it.
// Works in place: on failure the widgets already written keep their changes.
Result<void> set_field_actions(quorvant_cos::document::Document& doc, std::string_view field,
                               std::span<const std::pair<Trigger, FieldAction>> wanted);

// One action dictionary as a FieldAction; none when it is not a dictionary with /S written as
// a name. A /GoTo whose destination is not a page of `pages` (a named destination) reads as
// Other, so that writing back what was read keeps it.
std::optional<FieldAction> read(const quorvant_cos::document::Document& doc,
                                const quorvant_cos::Object& action,
                                std::span<const quorvant_cos::ObjRef> pages,
                                quorvant_cos::budget::DecodeBudget& budget);

// A string's text, or the texts of an array's entries that resolve to strings.
std::vector<std::string> texts(const quorvant_cos::document::Document& doc,
                               const quorvant_cos::Object& value);

// The action dictionary of `action` (never Other). GoToPage fails when the page is not one of
// `pages`: "the document has no page {n}".
Result<quorvant_cos::Dict> write(const FieldAction& action,
                                 std::span<const quorvant_cos::ObjRef> pages);

} // namespace quorvant_forms::actions
