// Field drafts: filling one from a field, copying it with its baseline, the comparison that
// turns an edited draft into one change set, the Actions tab's single actions and the default
// appearance's font operands.

#include "quorvant_ui/tools/prepare/draft.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorvant_ui::tools::prepare::draft {
namespace {

namespace fa = quorvant_forms::actions;
namespace af = quorvant_forms::af;
using quorvant_forms::FieldProps;
using quorvant_forms::author::look::Look;

// The shifts are one less than the PDF's flag positions, which count from 1: multi-line is
// position 13, read-only 1 and required 2.
constexpr std::uint32_t kMultiline = 1u << 12;
constexpr std::uint32_t kReadOnly = 1u << 0;
constexpr std::uint32_t kRequired = 1u << 1;

// The field-flag bits other than read-only, required and multi-line that the panel edits, in
// the order their changes are reported (bit positions as the PDF counts them, from 1).
constexpr int kFlagOrder[] = {24, 26, 14, 21, 23, 25, 20, 19, 22, 27};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and is valid only as long as that text is. Text of
// nothing but white space gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Splits on runs of white space, so no token is ever empty. "/Helv 12 Tf 0 g" gives five tokens,
// each a view into s.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The index of the last "Tf" token, if any.
std::optional<std::size_t> last_tf(const std::vector<std::string_view>& t) {
    // The index is tested before it is decremented, so the unsigned counter visits 0 and stops
    // without wrapping, and an empty list runs no step.
    for (std::size_t i = t.size(); i-- > 0;) {
        if (t[i] == "Tf") return i;
    }
    return std::nullopt;
}

// Names separated by ",", each trimmed, empty ones dropped.
std::vector<std::string> name_list(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma, substr takes the whole remainder, so the last name is handled before
        // the loop breaks. "a, ,b" gives "a" and "b".
        const std::string_view part = trim(text.substr(0, comma));
        if (!part.empty()) out.emplace_back(part);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// A page number counted from 1, in decimal with an optional leading "+".
std::optional<std::uint64_t> page_number(std::string_view text) {
    text = trim(text);
    // std::from_chars does not accept a plus sign, so one is removed by hand. A second one, as in
    // "++3", still fails below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be used up, so "3a" is refused, and so is a number too large for 64
    // bits. Refusing 0 is what lets action() subtract 1 without wrapping.
    if (ec != std::errc() || end != text.data() + text.size() || n == 0) return std::nullopt;
    return n;
}

bool same_colour(const std::optional<quorvant_forms::Rgb>& a,
                 const std::optional<quorvant_forms::Rgb>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Past the first test both are set or both are empty, so looking at a alone is enough before
    // reading the two values.
    return !a || *a == *b;
}

// Member by member, numbers compared exactly (a NaN differs from everything).
bool same_look(const Look& a, const Look& b) {
    return same_colour(a.border_colour, b.border_colour) &&
           same_colour(a.fill_colour, b.fill_colour) && a.border_width == b.border_width &&
           a.text_colour == b.text_colour && a.font == b.font && a.border_style == b.border_style;
}

bool same_calculation(const af::Calculate& a, const af::Calculate& b) {
    if (a.index() != b.index()) return false;
    return a.base() == b.base();
}

}  // namespace

// Turns the single text box of the Actions tab into the action that kind selects, reading the text
// differently for each kind. Input that cannot be used comes back as the error message, and the
// draft itself is left unchanged.
quorvant_core::Result<FieldAction, std::string> ActionDraft::action() const {
    using Out = quorvant_core::Result<FieldAction, std::string>;
    const auto fail = [](const char* message) -> Out { return std::unexpected(std::string(message)); };
    switch (kind) {
    case 0: return FieldAction(FieldAction::JavaScript{text});
    case 1:
    // Web link and form submission share the trimming and the check for an empty address, and part
    // only when the action is built.
    case 7: {
        const std::string_view url = trim(text);
        if (url.empty()) return fail("Enter a URL");
        if (kind == 1) return FieldAction(FieldAction::WebLink{std::string(url)});
        return FieldAction(FieldAction::SubmitForm{std::string(url)});
    }
    // Empty text is accepted here, unlike for show and hide, and gives an empty list of names.
    case 2: return FieldAction(FieldAction::ResetForm{name_list(text)});
    case 3: {
        const std::string_view item = trim(text);
        return FieldAction(FieldAction::MenuItem{item.empty() ? std::string("Print") : std::string(item)});
    }
    case 4: {
        const auto n = page_number(text);
        if (!n) return fail("Enter a page number");
        // The user counts pages from 1 and the action from 0, so "3" becomes 2.
        return FieldAction(FieldAction::GoToPage{*n - 1});
    }
    case 5:
    case 6:
        if (text.empty()) return fail("Enter the field names");
        return FieldAction(FieldAction::ShowHide{name_list(text), kind == 6});
    default: return fail("Enter the field names");
    }
}

// Written out because baseline is a unique_ptr, which has no copy. A member added to the draft
// must be added to this list as well, or copies will silently start with its default. The
// recursion ends after one level, as a baseline built by make() has no baseline of its own.
FieldDraft::FieldDraft(const FieldDraft& other)
    : field(other.field), kind(other.kind), widget(other.widget), tab(other.tab),
      name(other.name), tooltip(other.tooltip), caption(other.caption),
      read_only(other.read_only), required(other.required), multiline(other.multiline),
      limit_length(other.limit_length), max_len(other.max_len), options(other.options),
      new_option(other.new_option), flags(other.flags), locked(other.locked),
      quadding(other.quadding), default_value(other.default_value),
      export_value(other.export_value), font_size(other.font_size), x(other.x), y(other.y),
      width(other.width), height(other.height), rotation(other.rotation), look(other.look),
      check_style(other.check_style), format(other.format), validate(other.validate),
      calculate(other.calculate), other_fields(other.other_fields), actions(other.actions),
      action(other.action), action_trigger(other.action_trigger), editing(other.editing),
      editing_row(other.editing_row), chains(other.chains),
      baseline(other.baseline ? std::make_unique<FieldDraft>(*other.baseline) : nullptr) {}

FieldDraft& FieldDraft::operator=(const FieldDraft& other) {
    // The copy is built as a temporary and then moved in, so a copy that throws leaves this draft
    // as it was.
    if (this != &other) *this = FieldDraft(other);
    return *this;
}

FieldDraft::~FieldDraft() = default;

// Fills the draft from the field and the widget at the given index. What the field itself doesn't
// supply, such as the look and the actions, comes later through complete().
FieldDraft FieldDraft::make(const quorvant_forms::Field& f, std::uint64_t widget) {
    FieldDraft d;
    d.field = f.name;
    d.kind = f.kind;
    d.widget = widget;
    d.name = f.name;
    d.tooltip = f.tooltip.value_or("");
    // An index past the last widget leaves w null. The caption and export value are then empty,
    // and the position, size and rotation keep their defaults.
    const quorvant_forms::Widget* w = widget < f.widgets.size() ? &f.widgets[widget] : nullptr;
    d.caption = w && w->caption ? *w->caption : std::string();
    d.read_only = (f.flags & kReadOnly) != 0;
    d.required = (f.flags & kRequired) != 0;
    d.multiline = (f.flags & kMultiline) != 0;
    d.limit_length = f.max_len.has_value();
    d.max_len = f.max_len.value_or(0);
    for (const auto& [exported, shown] : f.options) d.options.push_back(shown);
    d.flags = f.flags;
    // One locked widget is enough to show the whole field as locked.
    d.locked = std::any_of(f.widgets.begin(), f.widgets.end(),
                           [](const quorvant_forms::Widget& x) { return x.locked; });
    d.quadding = f.quadding;
    d.default_value = f.default_value.empty() ? std::string() : f.default_value.front();
    d.export_value = w && w->on_state ? *w->on_state : std::string();
    d.font_size = da_font_size(f.da);
    if (w) {
        d.x = w->rect[0];
        d.y = w->rect[1];
        // The draft holds the lower-left corner with a width and height, while the document holds
        // two corners; props() converts back.
        d.width = w->rect[2] - w->rect[0];
        d.height = w->rect[3] - w->rect[1];
        d.rotation = w->rotation;
    }
    d.format = f.actions.format;
    d.validate = f.actions.validate;
    d.calculate = f.actions.calculate;
    // Must come after every assignment above, since whatever is set later would look like an edit
    // to props(). The copy is taken while d.baseline is still null, which keeps the baselines one
    // level deep.
    d.baseline = std::make_unique<FieldDraft>(d);
    return d;
}

void FieldDraft::complete(std::optional<Look> l,
                          std::optional<quorvant_forms::author::look::CheckStyle> style,
                          std::vector<std::string> others,
                          std::vector<std::pair<Trigger, FieldAction>> acts,
                          std::vector<std::pair<Trigger, std::uint64_t>> chain_counts) {
    look = l;
    check_style = style;
    other_fields = std::move(others);
    actions = std::move(acts);
    chains = std::move(chain_counts);
    // The same values go into the baseline, so that loading them doesn't count as an edit. They
    // are copied from the members because the parameters have been moved from by now. The chain
    // counts are left out, as props() does not compare them.
    if (baseline) {
        baseline->look = look;
        baseline->check_style = check_style;
        baseline->other_fields = other_fields;
        baseline->actions = actions;
    }
}

// Compares each editable member with the baseline and sets only those that differ, so the change
// set leaves the rest of the field alone. A draft without a baseline has nothing to compare with
// and gives nothing.
std::optional<FieldProps> FieldDraft::props() const {
    if (!baseline) return std::nullopt;
    const FieldDraft& b = *baseline;
    FieldProps p;
    // 1.–3.
    if (const std::string_view n = trim(name); n != b.name) p.name = std::string(n);
    if (tooltip != b.tooltip) p.tooltip = tooltip;
    // Captions belong to a single widget, so the change carries the widget's index; the rectangle
    // and the rotation do the same.
    if (caption != b.caption) p.caption = std::pair{widget, caption};
    // 4.
    if (read_only != b.read_only) p.read_only = read_only;
    if (required != b.required) p.required = required;
    if (multiline != b.multiline) p.multiline = multiline;
    // 5. A limit of 0 characters is no limit.
    if (limit_length != b.limit_length || max_len != b.max_len) {
        // There are two levels of optional: the outer one says that the limit changed, the inner
        // one holds the new limit. Switching off a limit of 12 gives a set outer value around an
        // empty inner one, which differs from leaving p.max_len unset.
        p.max_len.emplace(limit_length && max_len != 0 ? std::optional<std::uint64_t>(max_len)
                                                       : std::nullopt);
    }
    // 6., 7.
    if (options != b.options) p.options = options;
    // Font sizes within 1e-6 of each other count as equal, and the negated test makes a NaN count
    // as a change.
    if (!(std::abs(font_size - b.font_size) <= 1e-6)) p.font_size = font_size;
    // 8. Written exactly; a NaN compares unequal and so counts as a change.
    if (x != b.x || y != b.y || width != b.width || height != b.height) {
        // A side shorter than 4 is widened to 4 with the lower-left corner kept: x 10 and width 2
        // give a right edge of 14. A change to any one of the four numbers sends the whole
        // rectangle.
        p.rect = std::pair{widget, std::array<double, 4>{x, y, x + std::max(width, 4.0),
                                                         y + std::max(height, 4.0)}};
    }
    // 9., 10.
    if (quadding != b.quadding) p.alignment = static_cast<std::uint64_t>(std::clamp<std::int64_t>(quadding, 0, 2));
    if (rotation != b.rotation) p.rotation = std::pair{widget, rotation};
    // 11.
    if (look && (!b.look || !same_look(*look, *b.look))) p.look = *look;
    // 12.
    if (check_style && (!b.check_style || *check_style != *b.check_style)) p.check_style = *check_style;
    // 13. The none form removes the field's format.
    if (!(format == b.format)) p.format = format;
    // 14.
    if (validate.has_value() != b.validate.has_value() ||
        (validate && (validate->min != b.validate->min || validate->max != b.validate->max))) {
        // As with the length limit, emplace marks the change even when validate is empty, which is
        // how a removed range is told apart from an untouched one.
        p.validate.emplace(validate);
    }
    // 15.
    if (!same_calculation(calculate, b.calculate)) p.calculate = calculate;
    // 16.
    for (const int bit : kFlagOrder) {
        // Positions count from 1, so position 24 is the mask 1 << 23. Each entry pairs the mask
        // with the new state, and flag bits outside the list are never reported.
        const std::uint32_t mask = 1u << (bit - 1);
        if ((flags & mask) != (b.flags & mask)) p.flag_changes.emplace_back(mask, (flags & mask) != 0);
    }
    // 17.–19.
    if (locked != b.locked) p.locked = locked;
    if (actions != b.actions) p.actions = actions;
    if (default_value != b.default_value) {
        // An empty text is passed on as a change to no default value, and not as an empty string.
        p.default_value.emplace(default_value.empty() ? std::nullopt
                                                      : std::optional<std::string>(default_value));
    }
    // A value edited and then set back leaves every member unset, so the result equals a fresh
    // FieldProps and no edit is reported.
    if (p == FieldProps{}) return std::nullopt;
    return p;
}

// Reads the operand just before the last Tf, so "/Helv 12 Tf 0 g" gives 12. A missing or unusable
// size gives 0.
double da_font_size(std::string_view da) {
    const auto t = tokens(da);
    const auto tf = last_tf(t);
    // A Tf that comes first has no operand, and the subtraction below would wrap.
    if (!tf || *tf == 0) return 0;
    const std::string_view s = t[*tf - 1];
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The token must be a number to its last character, so "12pt" gives 0. std::from_chars also
    // reads "inf" and "nan", hence the test for a finite value.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < 0) return 0;
    return v;
}

// The font name stands two tokens before the last Tf: "/Helv 12 Tf 0 g" gives "Helv", without the
// slash. No Tf at all gives the default "Helv", whereas a Tf with fewer than two operands gives an
// empty string.
std::string da_font(std::string_view da) {
    const auto t = tokens(da);
    const auto tf = last_tf(t);
    if (!tf) return "Helv";
    if (*tf < 2) return {};
    std::string_view font = t[*tf - 2];
    while (!font.empty() && font.front() == '/') font.remove_prefix(1);
    return std::string(font);
}

// A new name without a dot replaces only the last part of the opened one: "form.address.city"
// renamed to "town" becomes "form.address.town". A new name that contains a dot is taken as the
// full name, and so is any new name when the opened one has no dot.
std::string renamed_full_name(std::string_view opened, std::string_view new_name) {
    new_name = trim(new_name);
    const std::size_t dot = opened.rfind('.');
    if (dot != std::string_view::npos && new_name.find('.') == std::string_view::npos) {
        return std::string(opened.substr(0, dot + 1)) + std::string(new_name);
    }
    return std::string(new_name);
}

}  // namespace quorvant_ui::tools::prepare::draft
