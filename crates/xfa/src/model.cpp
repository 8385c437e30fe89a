/*
 * Turns attribute strings of an XFA template into typed model values and implements the node tree
 * those values hang on. The string parsers trim their input and compare case-sensitively; absent
 * or unknown text gives either none or a fixed default, so they have no error to report. A Node
 * holds one of five boxed kinds in a variant, and both the constructors and the typed accessors
 * address the kinds by the same fixed index. Field::saved_value turns the text shown in a choice
 * list into the text to be saved, and SomIndices::of numbers siblings that share a name.
 */
#include "quorvant_xfa/model.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvant_xfa::model {

using text::trim;

// "255,51,0" gives 1.0, 0.2 and 0.0. The third part takes everything after the second comma, and
// one part that is not a number makes the whole colour none.
std::optional<Color> Color::parse(std::string_view s) {
    std::array<std::string_view, 3> parts;
    std::size_t at = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto comma = s.find(',', at);
        if (comma == std::string_view::npos) {
            if (k < 2) return std::nullopt; // fewer than two commas
            parts[k] = s.substr(at);
        } else {
            parts[k] = s.substr(at, comma - at);
            at = comma + 1;
        }
    }
    std::array<double, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto v = text::decimal(trim(parts[k]), true);
        if (!v) return std::nullopt;
        const double x = *v / 255.0;
        // 300 divides to about 1.18 and is clamped to 1, and a negative component becomes 0. The
        // finite check has to come first because std::clamp passes NaN through; it also sends
        // infinity to 0 rather than to 1.
        c[k] = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
    }
    return Color{c[0], c[1], c[2]};
}

// An unknown word gives none, just like an absent attribute, so a caller can't tell the two apart.
// Both justify spellings fold into one value.
std::optional<HAlign> parse_h_align(std::optional<std::string_view> s) {
    if (!s) return std::nullopt;
    const auto t = trim(*s);
    if (t == "left") return HAlign::Left;
    if (t == "center") return HAlign::Center;
    if (t == "right") return HAlign::Right;
    if (t == "justify" || t == "justifyAll") return HAlign::Justify;
    return std::nullopt;
}

// The vertical half is read from the front of the word and the horizontal half from its end:
// "middleCenter" sets y and x to 0.5, "bottomRight" sets both to 1. "topLeft" matches neither test
// and leaves both fields at their defaults, as does unknown text.
Anchor Anchor::parse(std::optional<std::string_view> s) {
    if (!s) return {};
    const auto t = trim(*s);
    if (t.size() < 5) return {};
    Anchor a;
    if (t.size() >= 6 && t.starts_with("middle"))
        a.y = 0.5;
    else if (t.size() >= 6 && t.starts_with("bottom"))
        a.y = 1;
    if (t.size() >= 6 && t.ends_with("Center"))
        a.x = 0.5;
    else if (t.ends_with("Right"))
        a.x = 1;
    return a;
}

// Position is the answer for an absent attribute and for unknown text.
Layout parse_layout(std::optional<std::string_view> s) {
    if (!s) return Layout::Position;
    const auto t = trim(*s);
    if (t == "tb") return Layout::Tb;
    if (t == "lr-tb") return Layout::LrTb;
    if (t == "rl-tb") return Layout::RlTb;
    if (t == "table") return Layout::Table;
    if (t == "row") return Layout::Row;
    return Layout::Position;
}

// Anything but the three exact words counts as visible, so a misspelt value keeps the element
// shown.
Presence parse_presence(std::optional<std::string_view> s) {
    if (!s) return Presence::Visible;
    const auto t = trim(*s);
    if (t == "invisible") return Presence::Invisible;
    if (t == "hidden") return Presence::Hidden;
    if (t == "inactive") return Presence::Inactive;
    return Presence::Visible;
}

// The newline goes between paragraphs and not after the last, so an empty paragraph still shows as
// an empty line: "a", "", "b" gives "a\n\nb".
std::string RichText::plain() const {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out.push_back('\n');
        for (const auto& run : paragraphs[i].runs)
            out += run.text;
    }
    return out;
}

namespace {

// The saved text for one shown text of a choice list.
std::string mapped(const Field& f, std::string_view t) {
    // With items {A, B} and save_items {1, 2}, "B" gives "2", while "2" and the unknown "C" come
    // back unchanged.
    if (f.save_items.empty()) return std::string(t);
    // Text that already is a saved value is kept before the shown items are searched, so mapping
    // the same text a second time does not alter it.
    if (std::find(f.save_items.begin(), f.save_items.end(), t) != f.save_items.end())
        return std::string(t);
    const auto found = std::find(f.items.begin(), f.items.end(), t);
    if (found != f.items.end()) {
        const auto i = static_cast<std::size_t>(found - f.items.begin());
        // save_items may be shorter than items; a shown text without a partner is saved as it
        // stands.
        if (i < f.save_items.size()) return f.save_items[i];
    }
    return std::string(t);
}

// Passes trimmed lines to fn until it returns false. Empty input still gives one call with an
// empty line, and "a\n" gives "a" and then an empty line.
template <class Fn> void each_line(std::string_view s, Fn&& fn) {
    std::size_t at = 0;
    while (true) {
        const auto nl = s.find('\n', at);
        auto line = s.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!fn(trim(line))) return;
        if (nl == std::string_view::npos) return;
        at = nl + 1;
    }
}

} // namespace

// Other kinds of field save the shown text untouched. A single-select list stops at the first line
// that isn't blank; a multi-select list maps its lines and joins the distinct results with
// newlines.
std::string Field::saved_value(std::string_view shown) const {
    if (ui != UiKind::ChoiceList) return std::string(shown);
    if (!multi_select) {
        std::optional<std::string> out;
        each_line(shown, [&](std::string_view line) {
            if (line.empty()) return true;
            out = mapped(*this, line);
            return false;
        });
        // When no line held text, the empty string itself is looked up, since an empty shown item
        // may have a saved partner.
        return out ? std::move(*out) : mapped(*this, "");
    }
    // At least one value may be kept even when the list has no items.
    const std::size_t limit = std::max<std::size_t>(items.size(), 1);
    std::vector<std::string> result;
    each_line(shown, [&](std::string_view line) {
        if (result.size() >= limit) return false;
        if (line.empty()) return true;
        auto m = mapped(*this, line);
        // Duplicates are compared after mapping, so a shown text and its own saved value on two
        // lines collapse into one entry.
        if (std::find(result.begin(), result.end(), m) == result.end())
            result.push_back(std::move(m));
        return result.size() < limit;
    });
    std::string out;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += result[i];
    }
    return out;
}

// The index given here has to match the one used by QV_NODE_ACCESS below for the same type.
Node::Node(Subform s) : v_(std::in_place_index<0>, std::move(s)) {}
Node::Node(Area a) : v_(std::in_place_index<1>, std::move(a)) {}
Node::Node(Field f) : v_(std::in_place_index<2>, std::move(f)) {}
Node::Node(Draw d) : v_(std::in_place_index<3>, std::move(d)) {}
Node::Node(ExclGroup g) : v_(std::in_place_index<4>, std::move(g)) {}
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

// The one lambda serves five kinds, so a new alternative needs a member named common as well.
const Common& Node::common() const {
    return std::visit([](const auto& boxed) -> const Common& { return boxed->common; }, v_);
}
Common& Node::common() {
    return std::visit([](auto& boxed) -> Common& { return boxed->common; }, v_);
}

// get_if yields a pointer to the box, the first star reaches the box and the second the value
// inside it, hence &**b. The result is null when the node holds another kind, and otherwise points
// into the node.
#define QV_NODE_ACCESS(Type, method, index)                                                        \
    const Type* Node::method() const {                                                             \
        const auto* b = std::get_if<index>(&v_);                                                   \
        return b ? &**b : nullptr;                                                                 \
    }                                                                                              \
    Type* Node::method() {                                                                         \
        auto* b = std::get_if<index>(&v_);                                                         \
        return b ? &**b : nullptr;                                                                 \
    }
QV_NODE_ACCESS(Subform, subform, 0)
QV_NODE_ACCESS(Area, area, 1)
QV_NODE_ACCESS(Field, field, 2)
QV_NODE_ACCESS(Draw, draw, 3)
QV_NODE_ACCESS(ExclGroup, excl_group, 4)
#undef QV_NODE_ACCESS

bool operator==(const Node& a, const Node& b) {
    return a.v_ == b.v_;
}

// Gives one number per sibling, counted separately for each name: the names a, b, a and an unnamed
// node give 0, 0, 1, 0. An unnamed node gets 0 and advances no counter, so the output stays
// parallel to the input.
SomIndices SomIndices::of(std::span<const Node> siblings) {
    SomIndices out;
    out.reserve(siblings.size());
    std::map<std::string, std::uint64_t, std::less<>> counts;
    for (const Node& n : siblings) {
        const auto& name = n.common().name;
        if (!name) {
            out.push_back(0);
            continue;
        }
        auto& c = counts[*name];
        out.push_back(c++);
    }
    return out;
}

// None when the root subform carries no name.
std::optional<std::string> data_root_name(const Template& form) {
    return form.root.common.name;
}

} // namespace quorvant_xfa::model
