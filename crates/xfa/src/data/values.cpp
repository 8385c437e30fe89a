/*
 * Translates between field values as the AcroForm holds them and the text the XFA datasets store.
 * `read_values_with` goes from the datasets to the fields, and `wanted` goes the other way, giving
 * a list of Wants to be written. Both find a field's datum by its SOM name, turned into a data
 * path through the template when there is one. Dates pass through ISO form, between the display
 * pattern in the field's script and the data pattern of the template. WantFacts keeps what
 * `wanted` reads from each field's dictionary and reads it again once an object behind it has
 * changed.
 */
#include "quorvant_xfa/data/values.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_xfa/data/dates.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/script.hpp"

#include "../text.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace quorvant_xfa::data::values {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

// A stream counts by its dictionary. Null gives null, so lookups can be chained without a check at
// each step. The result points into the object, which the caller must keep alive while using it.
const Dict* dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

// Names as text: invalid UTF-8 becomes U+FFFD.
std::string name_text(std::string_view bytes) {
    return text::utf8_lossy(bytes);
}

// The data path of a SOM name, through the template when there is one.
DataPath path_of(const model::Template* form, const std::string& som) {
    return form ? path::data_path(*form, som) : path::som_to_path(som);
}

// Gives none without a template or when the name leads to no template field; the callers then take
// the stored text to be ISO.
std::optional<std::string> data_pattern(const model::Template* form, const std::string& som) {
    if (!form) return std::nullopt;
    const auto* field = path::template_field(*form, som);
    if (!field) return std::nullopt;
    return dates::data_date_letters(*field);
}

// The export values a button field's /Opt gives its widgets one by one, when it gives one for
// each of the `count` widgets.
std::vector<std::optional<std::string>> export_values(const Doc& doc, const Dict& field,
                                                      std::size_t count) {
    const auto* entry = field.get("Opt");
    const auto opt = entry ? doc.resolve(*entry) : nullptr;
    const auto* items = opt ? opt->as_array() : nullptr;
    // Values are matched to widgets by position, so a list of two for three widgets cannot be
    // assigned and is ignored as a whole.
    if (!items || items->size() != count) return {};
    std::vector<std::optional<std::string>> out;
    for (const auto& item : *items) {
        const auto resolved = doc.resolve(item);
        const auto* s = resolved ? resolved->as_string() : nullptr;
        // An item that is not a string still takes its place, so the later items stay level with
        // their widgets.
        out.push_back(s ? std::optional(s->to_text()) : std::nullopt);
    }
    return out;
}

// The value to store for a radio group's chosen state: the XFA value of the button that
// carries it, not its appearance state name. A form written elsewhere names its buttons' states
// 0, 1, … and gives their values in /Opt: that value is the button's, the state name only its
// place in the group.
std::string radio_value(const Doc& doc, const FieldDatum& datum, const std::string& v) {
    // Goes through the group's widgets in order until one has `v` as its state name or as its
    // "QVOn" value. When none does, `v` is returned as it came.
    const auto field = doc.get(datum.reference.num);
    const Dict* dict = dict_of(field.get());
    if (!dict) return v;
    std::vector<std::shared_ptr<const Object>> widgets;
    const auto* kids_entry = dict->get("Kids");
    const auto kids = kids_entry ? doc.resolve(*kids_entry) : nullptr;
    if (kids && kids->as_array()) {
        for (const auto& kid : *kids->as_array())
            widgets.push_back(doc.resolve(kid));
    } else {
        // Without a /Kids array the field is its own single widget.
        widgets.push_back(field);
    }
    // Needs the full widget count, so widgets without a readable dictionary stay in the list and
    // are skipped only in the loop below.
    const auto exported = export_values(doc, *dict, widgets.size());
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const Dict* w = dict_of(widgets[i].get());
        if (!w) continue;
        const auto on = text_of(doc, *w, "QVOn");
        std::optional<std::string> state;
        if (const auto* ap_entry = w->get("AP")) {
            const auto ap = doc.resolve(*ap_entry);
            const Dict* ap_dict = dict_of(ap.get());
            const auto* n_entry = ap_dict ? ap_dict->get("N") : nullptr;
            const auto n = n_entry ? doc.resolve(*n_entry) : nullptr;
            if (const Dict* states = dict_of(n.get())) {
                for (const auto& [key, value] : *states) {
                    (void)value;
                    // The button's state is the first key of its normal appearance other than
                    // "Off".
                    if (key != "Off") {
                        state = name_text(key);
                        break;
                    }
                }
            }
        }
        // The button's own "QVOn" comes first, then its /Opt value, then the state name. With
        // states 0 and 1, /Opt values "red" and "blue" and no "QVOn", a `v` of "1" matches the
        // second widget and gives "blue".
        if (state == v) {
            if (on) return *on;
            return i < exported.size() && exported[i] ? *exported[i] : v;
        }
        // Here `v` is already a button's XFA value rather than a state name, so it needs no
        // translation.
        if (on == v) return v;
    }
    return v;
}

} // namespace

// Decides whether a datum means a checked box. With on value "1", " 1 " is on while "yes" is off;
// with a blank on value, "yes" is on and "No" is off.
bool is_on(std::string_view value, std::string_view on_value) {
    const auto trimmed = text::trim_unicode(value);
    // Blank data is off even for a box without a known on value.
    if (trimmed.empty()) return false;
    // Tested before the words for off, so a box whose on value is itself "0" can still be on.
    if (trimmed == on_value) return true;
    std::string low(trimmed);
    for (auto& c : low)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (low == "0" || low == "no" || low == "off" || low == "false") return false;
    // With a known on value, only an exact match counts as on, and that was tested above. Without
    // one, whatever is not a word for off is on.
    return text::trim_unicode(on_value).empty();
}

// Gives none for a missing key or a value that is not a string. An empty string still counts as
// present.
std::optional<std::string> text_of(const Doc& doc, const Dict& dict, std::string_view key) {
    const auto* entry = dict.get(key);
    if (!entry) return std::nullopt;
    const auto value = doc.resolve(*entry);
    if (!value) return std::nullopt;
    const auto* s = value->as_string();
    if (!s) return std::nullopt;
    return s->to_text();
}

// `wanted` must arrive at the same name by way of WantFacts, which reads "QVSom" itself and leaves
// the fall back on the field's name to its caller.
std::string som_of(const Doc& doc, const FieldDatum& field) {
    const auto object = doc.get(field.reference.num);
    if (const Dict* dict = dict_of(object.get()))
        if (auto som = text_of(doc, *dict, "QVSom")) return std::move(*som);
    return field.name;
}

// Gives a check box's on and off values from "QVItems". Without a usable array the pair is "1" and
// empty, and an array with a single string leaves the off value empty.
std::pair<std::string, std::string> items_of(const Doc& doc, ObjRef field) {
    std::pair<std::string, std::string> fallback{"1", ""};
    const auto object = doc.get(field.num);
    const Dict* dict = dict_of(object.get());
    const auto* entry = dict ? dict->get("QVItems") : nullptr;
    if (!entry) return fallback;
    const auto items = doc.resolve(*entry);
    if (!items || !items->as_array()) return fallback;
    std::vector<std::string> texts;
    // Items that are not strings are dropped, so the pair is the first two strings, wherever they
    // stand in the array.
    for (const auto& item : *items->as_array())
        if (const auto* s = item.as_string()) texts.push_back(s->to_text());
    if (texts.empty()) return fallback;
    return {texts[0], texts.size() > 1 ? texts[1] : std::string()};
}

// Takes the display pattern from the field's format script, under /AA, /F and /JS: a script of
// AFDate_FormatEx("dd/mm/yyyy") gives dd/mm/yyyy. If any link is missing the result is none, and
// callers treat the field as plain text.
std::optional<std::string> date_pattern_of(const Doc& doc, ObjRef field) {
    const auto object = doc.get(field.num);
    const Dict* dict = dict_of(object.get());
    const auto* aa_entry = dict ? dict->get("AA") : nullptr;
    if (!aa_entry) return std::nullopt;
    const auto aa = doc.resolve(*aa_entry);
    const Dict* aa_dict = dict_of(aa.get());
    const auto* f_entry = aa_dict ? aa_dict->get("F") : nullptr;
    if (!f_entry) return std::nullopt;
    const auto f = doc.resolve(*f_entry);
    const Dict* f_dict = dict_of(f.get());
    if (!f_dict) return std::nullopt;
    const auto js = text_of(doc, *f_dict, "JS");
    if (!js) return std::nullopt;
    static constexpr std::string_view kCall = "AFDate_FormatEx(";
    const auto call = js->find(kCall);
    if (call == std::string::npos) return std::nullopt;
    // Starts past the opening parenthesis, so quotes earlier in the script are not taken for the
    // pattern.
    const auto open = js->find('"', call + kCall.size());
    if (open == std::string::npos) return std::nullopt;
    const auto close = js->find('"', open + 1);
    if (close == std::string::npos) return std::nullopt;
    return js->substr(open + 1, close - open - 1);
}

// Results follow the order of `fields` but may be fewer: a field without a stored datum, or of
// kind Other, is left out. Pair them up by name, not by position.
std::vector<std::pair<std::string, FieldData>>
read_values_with(const Doc& doc, const std::vector<FieldDatum>& fields,
                 const model::Template* form) {
    // Declared outside the block that fills it, because `form` points into it for the rest of the
    // function. If no template can be read, `form` stays null and paths come from the names alone.
    std::optional<model::Template> own;
    if (!form) {
        if (auto read = script::template_of(doc)) {
            own = std::move(*read);
            form = &*own;
        }
    }
    const auto packets = packets::read_packets(doc);
    if (!packets || !*packets) return {};
    const auto tree = path::parse_datasets((*packets)->text);
    if (!tree) return {};
    std::vector<std::pair<std::string, FieldData>> out;
    for (const auto& datum : fields) {
        const auto som = som_of(doc, datum);
        const auto stored = tree->value_at(path_of(form, som));
        if (!stored) continue;
        FieldData result;
        if (std::holds_alternative<FieldData::Other>(datum.data.value)) continue;
        if (std::holds_alternative<FieldData::Text>(datum.data.value)) {
            std::string shown = *stored;
            // Turns the stored text into ISO by the data pattern, then into the display pattern.
            if (const auto display = date_pattern_of(doc, datum.reference)) {
                std::string source = *stored;
                if (const auto pattern = data_pattern(form, som))
                    if (auto iso = dates::pattern_to_iso(*stored, *pattern)) source = *iso;
                shown = dates::iso_to_pattern(source, *display);
            }
            result.value = FieldData::Text{std::move(shown)};
        } else if (std::holds_alternative<FieldData::Check>(datum.data.value)) {
            // Only the on value is needed: whatever is_on does not accept is off.
            result.value = FieldData::Check{is_on(*stored, items_of(doc, datum.reference).first)};
        } else {
            // A blank datum means that no button of the group is chosen.
            const auto trimmed = text::trim_unicode(*stored);
            result.value = FieldData::Radio{trimmed.empty() ? std::nullopt
                                                            : std::optional<std::string>(trimmed)};
        }
        out.emplace_back(datum.name, std::move(result));
    }
    return out;
}

// Flat, so that dropping the facts of a form of thousands of fields frees a few blocks rather
// than a few allocations a field.
struct WantFacts::Impl {
    // A piece of `text`, kept as an offset because `text` may move in memory as it grows. `held`
    // tells an absent text from an empty one.
    struct Span {
        std::size_t at = 0;
        std::size_t size = 0;
        bool held = false;
    };
    struct Entry {
        std::uint32_t num = 0;
        // Every object the entry was read from, each once, and where it read from then: `read`
        // from `read_at` on.
        std::size_t read_at = 0;
        std::size_t read_count = 0;
        Span som; // the "QVSom" text; else the field's full name serves
        Span date_pattern;
        Span on;
        Span off;
    };
    // What a record takes, valid until the facts next change.
    struct View {
        std::optional<std::string_view> som;
        std::optional<std::string_view> date_pattern;
        std::string_view on;
        std::string_view off;
    };
    std::vector<Entry> entries; // by object number once sorted
    // False once an entry was appended out of order; the next lookup sorts before it searches.
    bool sorted = true;
    // The objects behind the entries and their origins, each entry's in one unbroken run. Like
    // `text`, it is only appended to, so the offsets held in entries stay right.
    std::vector<std::pair<std::uint32_t, quorvant_cos::document::ObjectOrigin>> read;
    std::string text;
    // Lookups answered without reading the document again. `wanted` sets it to 0 at its start;
    // `learn` does not.
    std::size_t reused = 0;

    Span keep(const std::optional<std::string>& t) {
        if (!t) return {};
        Span span{text.size(), t->size(), true};
        text += *t;
        return span;
    }
    std::optional<std::string_view> view(const Span& span) const {
        if (!span.held) return std::nullopt;
        return std::string_view(text).substr(span.at, span.size);
    }
    View view(const Entry& e) const {
        return View{view(e.som), view(e.date_pattern), view(e.on).value_or(""),
                    view(e.off).value_or("")};
    }
    // One changed object among those an entry was read from is enough to make the whole entry
    // stale.
    bool stands(const Doc& doc, const Entry& e) const {
        for (std::size_t i = e.read_at; i < e.read_at + e.read_count; ++i)
            if (!read[i].second.holds(doc, read[i].first)) return false;
        return true;
    }

    // Answers from the stored entry while it still stands; otherwise reads the field anew and
    // replaces or adds its entry. The view it returns must be used or copied before the next call,
    // which may make `text` grow.
    View of(const Doc& doc, ObjRef field) {
        if (!sorted) {
            std::sort(entries.begin(), entries.end(),
                      [](const Entry& a, const Entry& b) { return a.num < b.num; });
            sorted = true;
        }
        auto found = std::lower_bound(entries.begin(), entries.end(), field.num,
                                      [](const Entry& e, std::uint32_t n) { return e.num < n; });
        const bool present = found != entries.end() && found->num == field.num;
        if (present && stands(doc, *found)) {
            ++reused;
            return view(*found);
        }
        std::optional<std::string> som;
        std::optional<std::string> date_pattern;
        std::pair<std::string, std::string> items;
        std::vector<std::uint32_t> numbers;
        {
            // Gathers the numbers of the objects read while it lives, so all three lookups must
            // stay inside this block. An object read outside it would not be checked later, and a
            // change to it would go unnoticed.
            quorvant_cos::document::ReadTrace trace;
            const auto object = doc.get(field.num);
            if (const Dict* dict = dict_of(object.get())) som = text_of(doc, *dict, "QVSom");
            date_pattern = date_pattern_of(doc, field);
            items = items_of(doc, field);
            numbers = std::move(trace.numbers());
        }
        // The field's own object is added whatever the trace holds, and repeats are then removed:
        // 7, 3, 7 becomes 3, 7.
        numbers.push_back(field.num);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        Entry entry;
        entry.num = field.num;
        // Must be taken before the origins are appended, since it marks where this entry's run
        // begins.
        entry.read_at = read.size();
        entry.read_count = numbers.size();
        for (const auto num : numbers)
            read.emplace_back(num, quorvant_cos::document::ObjectOrigin::of(doc, num));
        entry.som = keep(som);
        entry.date_pattern = keep(date_pattern);
        entry.on = keep(items.first);
        entry.off = keep(items.second);
        // The number is the same, so replacing the entry in place keeps the order.
        if (present) {
            *found = entry;
        } else {
            // Fields asked for in rising number order never clear the flag, so no sort is needed
            // for them.
            if (!entries.empty() && entries.back().num > entry.num) sorted = false;
            entries.push_back(entry);
        }
        // Made only after all four texts are kept, because each append may move `text` and leave
        // earlier views dangling.
        return view(entry);
    }
};

// The special members are defined here, where Impl is complete, as std::unique_ptr needs to
// destroy it. A moved-from WantFacts holds no Impl and may only be assigned to or destroyed.
WantFacts::WantFacts() : impl_(std::make_unique<Impl>()) {}
WantFacts::~WantFacts() = default;
WantFacts::WantFacts(WantFacts&&) noexcept = default;
WantFacts& WantFacts::operator=(WantFacts&&) noexcept = default;
// Fills the facts ahead of time through the same lookup as `wanted`, which then only checks that
// they still stand.
void WantFacts::learn(const Doc& doc, const std::vector<FieldDatum>& fields) {
    for (const auto& datum : fields)
        (void)impl_->of(doc, datum.reference);
}
std::size_t WantFacts::size() const {
    return impl_->entries.size();
}
std::size_t WantFacts::reused() const {
    return impl_->reused;
}

// Lists what the datasets should hold for the given fields. `facts` may be null, in which case
// each field's dictionary is read afresh; the resulting values are meant to be the same either
// way.
std::vector<Want> wanted(const Doc& doc, const std::vector<FieldDatum>& fields,
                         const model::Template* form, WantFacts* facts) {
    std::vector<Want> out;
    if (facts) facts->impl().reused = 0;
    for (const auto& datum : fields) {
        std::optional<WantFacts::Impl::View> entry;
        if (facts) entry = facts->impl().of(doc, datum.reference);
        auto som = !entry ? som_of(doc, datum) : entry->som ? std::string(*entry->som) : datum.name;
        auto path = path_of(form, som);
        // A name made up only of steps that carry no data has no place in the datasets, so there
        // is nothing to write.
        if (path.empty()) continue;
        std::string value;
        std::optional<Want::Box> box;
        if (std::holds_alternative<FieldData::Other>(datum.data.value)) continue;
        if (const auto* check = std::get_if<FieldData::Check>(&datum.data.value)) {
            auto [on, off] = entry ? std::pair<std::string, std::string>(entry->on, entry->off)
                                   : items_of(doc, datum.reference);
            // The merge keeps a datum that already reads as the box stands: the off value of a
            // box without known values is empty, while its data may say "0".
            box = Want::Box{on, check->on};
            // The box above has already copied `on`, so it can be moved from here.
            value = check->on ? std::move(on) : std::move(off);
        } else if (const auto* radio = std::get_if<FieldData::Radio>(&datum.data.value)) {
            // No choice, an empty one and "Off" leave the value empty, which asks for the group's
            // datum to be emptied.
            if (radio->value && !radio->value->empty() && *radio->value != "Off")
                value = radio_value(doc, datum, *radio->value);
        } else {
            // Typed text that does not fit the display pattern is stored as typed. Text that fits
            // is stored by the data pattern, or as ISO when the template gives none.
            const auto& typed = std::get<FieldData::Text>(datum.data.value).text;
            value = typed;
            if (const auto display =
                    entry ? (entry->date_pattern ? std::optional<std::string>(*entry->date_pattern)
                                                 : std::nullopt)
                          : date_pattern_of(doc, datum.reference)) {
                if (auto iso = dates::pattern_to_iso(typed, *display)) {
                    value = *iso;
                    if (const auto pattern = data_pattern(form, som)) {
                        auto written = dates::iso_to_pattern(*iso, *pattern);
                        // The data pattern is used only if its text reads back to the same date. A
                        // pattern without a day, for one, could lose part of the date; the ISO
                        // text is then stored instead.
                        if (dates::pattern_to_iso(written, *pattern) == *iso)
                            value = std::move(written);
                    }
                }
            }
        }
        out.push_back(
            Want{std::move(som), std::move(path), std::move(value), false, std::move(box)});
    }
    return out;
}

} // namespace quorvant_xfa::data::values
