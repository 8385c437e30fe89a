#pragma once
// The records that cross between the engine and the XFA script machinery, and the texts shared
// by the script hosts. A script never touches a document: it runs against a snapshot of the live
// form (`XfaNode`) and gives back what it did as a list of effects (`XfaOutcome`), which the
// engine's runner applies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_js::xfa::model {

// The event that triggers a script.
struct XfaEvent {
    std::string activity;   // "click", "change", "exit", "initialize", "calculate", ...
    std::string som;        // SOM expression of the node whose script runs
    std::string new_text;   // the value text the event carries
    std::string prev_text;  // the previous value text
};

// A JavaScript script object of the form: its top-level functions and variables are reached
// as the members of a global named `name` in every script of the form.
struct ScriptObject {
    std::string name;
    std::string source;
    // In a FormCalc run, whether `source` is JavaScript (the run reaches it through a context
    // of its own); a JavaScript run takes every object it is given as JavaScript.
    bool javascript = false;
};

// Node kinds of the live form. `kUnknownKind` is a node of no known class, treated as a subform.
enum class NodeKind : std::uint8_t {
    form = 0,
    subform = 1,
    field = 2,
    excl_group = 3,
    draw = 4,
    area = 5,
};
inline constexpr std::uint8_t kUnknownKind = 255;

// One node of the live form as handed to a run: a tree.
struct XfaNode {
    std::optional<std::uint32_t> max_occur;  // none: unbounded
    std::string name;                        // may be empty
    std::string som;
    std::string value;     // raw value text
    std::string presence;  // empty means "visible"
    std::string access;    // empty means "open"
    std::vector<XfaNode> children;
    std::optional<std::string> formatted;  // none when the field has no display picture
    std::string caption_placement;         // a field's; empty when it has no caption
    std::uint32_t min_occur = 0;
    std::uint32_t index = 0;  // instance index among same-named siblings
    bool numeric = false;     // the value reads as a number in scripts
    bool repeatable = false;  // belongs to an instance set scripts may grow or shrink
    std::uint8_t kind = 1;    // a NodeKind, or kUnknownKind
};

// One recorded effect: a kind (the variant's index is the effect code the runner dispatches on)
// and its payload.
namespace effect {
struct SetValue {
    std::string som;
    std::string value;
};
struct SetPresence {
    std::string som;
    std::string presence;
};
struct SetAccess {
    std::string som;
    std::string access;
};
struct AddInstance {
    std::string som;  // of the new instance
};
struct RemoveInstance {
    std::string som;  // of the removed instance
};
struct MessageBox {
    std::string text;
};
// The names as resetData gave them (see `reset_names`); what an empty list resets is the
// runner's decision.
struct ResetData {
    std::vector<std::string> names;
};
// 0 bookmarks, 1 thumbnails, 2 file attachments, 3 signatures, 4 layers.
struct ShowPanel {
    std::uint8_t panel = 0;
};
struct Print {};
struct Save {};
struct OpenUrl {
    std::string url;
};
struct SetFocus {
    std::string som;
};
struct Beep {};
struct Recalculate {};
struct Relayout {};
}  // namespace effect

struct XfaEffect {
    using Payload =
        std::variant<effect::SetValue, effect::SetPresence, effect::SetAccess,
                     effect::AddInstance, effect::RemoveInstance, effect::MessageBox,
                     effect::ResetData, effect::ShowPanel, effect::Print, effect::Save,
                     effect::OpenUrl, effect::SetFocus, effect::Beep, effect::Recalculate,
                     effect::Relayout>;
    enum class Code : std::uint8_t {
        set_value = 0,
        set_presence = 1,
        set_access = 2,
        add_instance = 3,
        remove_instance = 4,
        message_box = 5,
        reset_data = 6,
        show_panel = 7,
        print = 8,
        save = 9,
        open_url = 10,
        set_focus = 11,
        beep = 12,
        recalculate = 13,
        relayout = 14,
    };

    Payload payload;

    XfaEffect() = default;
    template <class T>
        requires std::is_constructible_v<Payload, T&&>
    XfaEffect(T&& p) : payload(std::forward<T>(p)) {}  // NOLINT: an effect is its payload

    Code code() const { return static_cast<Code>(payload.index()); }
    // Kinds 0 to 2: their key is (code, SOM) and a later one of the same key replaces them.
    bool keyed() const { return payload.index() <= 2; }
    // Kinds 3, 4 and 6: no keyed effect recorded before one merges with one recorded after it.
    bool barrier() const {
        auto c = payload.index();
        return c == 3 || c == 4 || c == 6;
    }
    // The first text (the key or the only payload); empty for kinds without one.
    std::string_view first() const;
    // The second text (the value of kinds 0 to 2); empty otherwise.
    std::string_view second() const;

    friend bool operator==(const XfaEffect& a, const XfaEffect& b);
};

// Everything one run gives back.
struct XfaOutcome {
    std::vector<XfaEffect> effects;          // in recorded order
    std::vector<std::string> console_lines;  // at most 1,000, each clipped
    std::vector<std::string> notes;          // limits reached, then the note of `clip_result`
    std::optional<std::string> error;        // why the script stopped
    std::optional<std::string> result;       // text of the script's value, cut by `clip_result`
    bool abandoned = false;  // the session gave the run up after its time limit
    std::optional<bool> verdict;  // the truth of the script's value, when it has one
};

// What the session hands to each host.
struct HostInfo {
    std::string title;
    std::uint32_t page = 0;  // current page, 0-based
    std::uint32_t page_count = 0;
};

inline constexpr std::size_t kClipChars = 4'096;
inline constexpr std::size_t kValueChars = 65'536;
inline constexpr std::size_t kMaxResetNames = 200'000;

// A text of at most 4,096 characters (Unicode scalar values) unchanged; a longer one cut after
// its 4,096th character with "…" appended. The text is UTF-8.
std::string clip(std::string_view text);

// A text of at most 65,536 characters unchanged with the flag clear; a longer one cut to its
// first 65,536 characters, without a mark, with the flag set.
std::pair<std::string, bool> clip_value(std::string_view text);

// Cuts the outcome's result with `clip_value`; a cut adds the note that says so.
void clip_result(XfaOutcome& outcome);

// The names of a resetData argument: split at commas, trimmed, empty and repeated names
// skipped, each clipped, first-occurrence order, at most 200,000.
std::vector<std::string> reset_names(std::string_view text);

}  // namespace quorvant_js::xfa::model
