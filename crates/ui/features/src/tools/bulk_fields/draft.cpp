// The shared-properties draft: the common values of the selected fields, read once when the
// dialog opens, and the per-field edits of the rows the user checked.

#include "quorvant_ui/tools/bulk_fields.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/prepare/draft.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvant_ui::tools::bulk_fields {
namespace {

namespace ed = quorvant_engine::edit;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldProps;

// Resolves the selected names to fields, folds their properties into one draft and later turns
// that draft into engine edits. Draft::make reads every field and its look, and fails as a whole
// if a name, the editor or a widget is absent. The draft keeps names and the document id rather
// than field pointers, so Draft::edits looks each field up again in the document it is given.
// There a row counts only when it is switched on, and many rows also only where the field differs
// from the wanted value. Both halves must read a property the same way, which is why they share
// the masks and helpers below.
constexpr std::string_view kNotFound = "The selected fields could not be found. Select them again.";
constexpr std::string_view kNoWidget =
    "A selected field has no widget on any page, so the fields can't be edited together.";

constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kRequired = 0x2;
// Not part of kTextFlags: multiline has its own member in the draft and its own property in the
// edit, so it never becomes a flag row.
constexpr std::uint32_t kMultiline = 0x1000;

struct FlagDef {
    std::string_view label;
    std::uint32_t bit;
    // True when the PDF bit means the opposite of the label. With 0x800000 set, "Scroll long text"
    // shows as off, because set != inverted gives true != true.
    bool inverted;
};

constexpr std::array<FlagDef, 5> kTextFlags{{
    {"Scroll long text", 0x800000, true},
    {"Check spelling", 0x400000, true},
    {"Password", 0x2000, false},
    {"Comb of characters", 0x1000000, false},
    {"Field is used for file selection", 0x100000, false},
}};
constexpr std::array<FlagDef, 2> kChoiceFlags{{
    {"Sort items", 0x80000, false},
    {"Commit selected value immediately", 0x4000000, false},
}};
// Kept apart from kChoiceFlags because it is added only when every field is a combo box. A mix of
// combos and lists gets just the two shared rows.
constexpr FlagDef kComboFlag{"Allow user to enter custom text", 0x40000, false};
constexpr FlagDef kListFlag{"Multiple selection", 0x200000, false};

// With duplicate names the first field wins. The pointer refers into `fields`, so it lasts only as
// long as that storage.
const Field* first_named(std::span<const Field> fields, std::string_view name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// One locked widget is enough for the whole field to count as locked; a field without widgets
// counts as unlocked.
bool any_locked(const Field& f) {
    return std::any_of(f.widgets.begin(), f.widgets.end(), [](const auto& w) { return w.locked; });
}

bool is_toggle(FieldKind k) { return k == FieldKind::CheckBox || k == FieldKind::Radio; }

// The style a field's widgets show: check boxes and radios by their glyph, Check otherwise.
lk::CheckStyle style_of(const quorvant_engine::document::Document& doc, const Field& f) {
    if (!doc.editor || !is_toggle(f.kind)) return lk::CheckStyle{};
    return lk::check_style(doc.editor->doc, f);
}

// Common values compare every field with the first, as `from_values` does.
template <class T, class F>
Change<T> common(std::span<const Field* const> fields, F&& of) {
    std::vector<T> values;
    values.reserve(fields.size());
    for (const Field* f : fields) values.push_back(of(*f));
    // The result is dereferenced without a check. Draft::make has turned away fewer than two
    // fields before it gets here, so `values` is not empty.
    return *Change<T>::from_values(values);
}

bool standard_resource(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kNames{"Helv", "TiRo", "Cour", "Courier",
                                                            "Helvetica", "Times-Roman"};
    // The match is exact and case-sensitive: "Helv" is found, "helv" is not.
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

}  // namespace

quorvant_core::Result<Draft, std::string> Draft::make(const quorvant_engine::document::Document& doc,
                                                      std::vector<std::string> names) {
    const std::span<const Field> all =
        doc.fields ? std::span<const Field>(*doc.fields) : std::span<const Field>();
    std::vector<const Field*> fields;
    fields.reserve(names.size());
    for (const std::string& name : names) {
        const Field* f = first_named(all, name);
        // A single missing name fails the whole draft. A document with no field list takes this
        // path at the first name.
        if (!f) return std::unexpected(std::string(kNotFound));
        fields.push_back(f);
    }
    if (!doc.editor) return std::unexpected(std::string(kNoWidget));
    // Runs parallel to `fields`: looks[i] belongs to fields[i], which the font comparison further
    // down relies on.
    std::vector<lk::Look> looks;
    looks.reserve(fields.size());
    for (const Field* f : fields) {
        if (f->widgets.empty()) return std::unexpected(std::string(kNoWidget));
        looks.push_back(lk::look(doc.editor->doc, *f));
    }
    // Must stay ahead of the code below, which calls front() on both vectors.
    if (fields.size() < 2) return std::unexpected(std::string(kNotFound));

    Draft d;
    d.names = std::move(names);
    d.doc = doc.id;
    // Tests kinds only. The groups overlap: text fields alone set both all_text and has_text,
    // while text fields mixed with push buttons set only has_text.
    const auto every = [&](auto&& pred) {
        return std::all_of(fields.begin(), fields.end(), [&](const Field* f) { return pred(f->kind); });
    };
    d.all_text = every([](FieldKind k) { return k == FieldKind::Text; });
    d.all_choice = every([](FieldKind k) { return k == FieldKind::Combo || k == FieldKind::List; });
    d.all_toggle = every(is_toggle);
    d.has_text = every([](FieldKind k) {
        return k == FieldKind::Text || k == FieldKind::PushButton || k == FieldKind::Combo ||
               k == FieldKind::List;
    });

    // Stays empty for any other mix, such as a text field with a combo box, and then no flag rows
    // are made.
    std::vector<FlagDef> defs;
    if (d.all_text) defs.assign(kTextFlags.begin(), kTextFlags.end());
    if (d.all_choice) {
        defs.assign(kChoiceFlags.begin(), kChoiceFlags.end());
        if (every([](FieldKind k) { return k == FieldKind::Combo; })) defs.push_back(kComboFlag);
        if (every([](FieldKind k) { return k == FieldKind::List; })) defs.push_back(kListFlag);
    }
    for (const FlagDef& s : defs) {
        FlagRow row{s.label, s.bit, s.inverted, {}};
        // Stores the value in the label's sense, not the raw bit. Draft::edits computes `shown`
        // with the same expression, and the two have to stay in step.
        row.change = common<bool>(fields, [&](const Field& f) { return ((f.flags & s.bit) != 0) != s.inverted; });
        d.flag_rows.push_back(row);
    }

    const std::span<const Field* const> fs(fields);
    d.tooltip = common<std::string>(fs, [](const Field& f) { return f.tooltip.value_or(""); });
    d.read_only = common<bool>(fs, [](const Field& f) { return (f.flags & kReadOnly) != 0; });
    d.required = common<bool>(fs, [](const Field& f) { return (f.flags & kRequired) != 0; });
    d.locked = common<bool>(fs, any_locked);
    d.font_size = common<double>(fs, [](const Field& f) { return prepare::draft::da_font_size(f.da); });
    d.alignment = common<std::int64_t>(fs, [](const Field& f) { return f.quadding; });
    // Zero stands for "no limit" here, and Draft::edits turns it back into an empty optional.
    d.max_len = common<std::uint64_t>(fs, [](const Field& f) { return f.max_len.value_or(0); });
    d.multiline = common<bool>(fs, [](const Field& f) { return (f.flags & kMultiline) != 0; });
    d.button_style = common<lk::CheckStyle>(fs, [&](const Field& f) { return style_of(doc, f); });

    d.text_color = *Change<Rgb>::from_values([&] {
        std::vector<Rgb> v;
        for (const auto& l : looks) v.push_back(l.text_colour);
        return v;
    }());
    // The member pointer picks which colour to collect. An absent colour is a value of its own, so
    // one field with a border colour and one without do not agree.
    const auto colours = [&](auto member) {
        std::vector<std::optional<Rgb>> v;
        for (const auto& l : looks) v.push_back(l.*member);
        return *Change<std::optional<Rgb>>::from_values(v);
    };
    d.border_color = colours(&lk::Look::border_colour);
    d.fill_color = colours(&lk::Look::fill_colour);
    d.border_width = *Change<double>::from_values([&] {
        std::vector<double> v;
        for (const auto& l : looks) v.push_back(l.border_width);
        return v;
    }());
    d.border_style = *Change<lk::BorderStyle>::from_values([&] {
        std::vector<lk::BorderStyle> v;
        for (const auto& l : looks) v.push_back(l.border_style);
        return v;
    }());

    // The font agrees only when every look has the first one's font and every default
    // appearance names the same font resource.
    const std::string first_resource = prepare::draft::da_font(fields.front()->da);
    bool same = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Resource names are compared as plain text, so "Helv" and "Helvetica" count as different
        // fonts even where the looks agree.
        if (looks[i].font != looks.front().font || prepare::draft::da_font(fields[i]->da) != first_resource)
            same = false;
    }
    // Even when the fonts differ, the value is the first field's font; the second member records
    // the disagreement.
    d.font = Change<lk::FieldFont>{looks.front().font, !same, false};
    if (!same) d.font_label = "Mixed";
    else if (standard_resource(first_resource)) d.font_label = std::string(lk::label(looks.front().font));
    else d.font_label = "Custom font";
    return d;
}

quorvant_core::Result<std::vector<ed::Edit>, std::string> Draft::edits(
    const quorvant_engine::document::Document& document) const {
    // The draft's values were read from one particular document, so they are not applied to one
    // with another id.
    if (document.id != doc) {
        return std::unexpected(std::string(i18n::t("The document changed while you were editing field properties.")));
    }
    const std::span<const Field> all =
        document.fields ? std::span<const Field>(*document.fields) : std::span<const Field>();
    std::vector<ed::Edit> out;
    for (const std::string& name : names) {
        const Field* found = first_named(all, name);
        if (!found) {
            // Returns at once and drops the edits already gathered, so the caller gets edits for
            // all the names or none.
            return std::unexpected(i18n::fmt(i18n::t("The field {name} no longer exists."), {{"name", name}}));
        }
        const Field& f = *found;
        FieldProps p;
        // Most rows follow this pattern: the property is set only if the row is on and the field's
        // current value differs. Whatever stays unset is left out of the edit.
        if (tooltip.on && tooltip.value != f.tooltip.value_or("")) p.tooltip = tooltip.value;
        if (read_only.on && read_only.value != ((f.flags & kReadOnly) != 0)) p.read_only = read_only.value;
        if (required.on && required.value != ((f.flags & kRequired) != 0)) p.required = required.value;
        if (locked.on && locked.value != any_locked(f)) p.locked = locked.value;
        // Not compared with the current size, so a switched-on size is written even to a field
        // that already has it.
        if (has_text && font_size.on) p.font_size = font_size.value;
        if ((all_text || all_choice) && alignment.on && alignment.value != f.quadding) p.alignment = alignment.value;
        if (all_text && multiline.on && multiline.value != ((f.flags & kMultiline) != 0)) p.multiline = multiline.value;
        if (all_text && max_len.on && max_len.value != f.max_len.value_or(0)) {
            // A limit of 12 is passed on as 12, while 0 becomes an empty optional.
            p.max_len = max_len.value == 0 ? std::optional<std::uint64_t>() : std::optional<std::uint64_t>(max_len.value);
        }
        if (all_toggle && button_style.on && !(button_style.value == style_of(document, f))) {
            p.check_style = button_style.value;
        }
        // Font and text colour need a kind that shows text. Border and fill apply to every kind,
        // so they alone are enough to build a patch.
        const bool text_look = has_text && (font.on || text_color.on);
        if (border_color.on || fill_color.on || border_width.on || border_style.on || text_look) {
            lk::LookPatch patch;
            // An empty colour is an explicit request to remove it. Leaving a colour as it is means
            // not setting that member of the patch at all.
            const auto colour = [](const std::optional<Rgb>& c) {
                return c ? lk::ColourChange::set(*c) : lk::ColourChange::remove();
            };
            if (border_color.on) patch.border_colour = colour(border_color.value);
            if (fill_color.on) patch.fill_colour = colour(fill_color.value);
            if (border_width.on) patch.border_width = border_width.value;
            if (border_style.on) patch.border_style = border_style.value;
            if (has_text && text_color.on) patch.text_colour = text_color.value;
            if (has_text && font.on) patch.font = font.value;
            p.look_patch = patch;
        }
        for (const FlagRow& row : flag_rows) {
            const bool shown = ((f.flags & row.bit) != 0) != row.inverted;
            // Converts back from the label's sense to the raw bit. Turning "Scroll long text" on
            // for a field with 0x800000 set finds shown = false and stores true != true, so the
            // bit is cleared.
            if (row.change.on && row.change.value != shown)
                p.flag_changes.emplace_back(row.bit, row.change.value != row.inverted);
        }
        // A field that already matches gets no edit, so a successful result can be an empty list.
        if (p == FieldProps{}) continue;
        out.emplace_back(ed::ChangeFieldProperties{f.name, std::move(p)});
    }
    return out;
}

// False for push buttons and for mixes outside these groups, such as text with combo boxes. Combos
// mixed with lists still give true.
bool has_options(const Draft& d) { return d.all_text || d.all_choice || d.all_toggle; }

}  // namespace quorvant_ui::tools::bulk_fields
