// The entries of an emitted field that depend on its kind, with the radio groups and the name
// nodes a field is placed under.

#include "quorvant_xfa/pdf/emit.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/pdf/common.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant_xfa::pdf {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
namespace items = layout::items;
namespace common = pdf::common;

constexpr std::uint64_t kReadOnly = 1;
constexpr std::uint64_t kMultiline = 4096;
constexpr std::uint64_t kPassword = 8192;
constexpr std::uint64_t kNoToggleToOff = 16384;
constexpr std::uint64_t kRadio = 32768;
constexpr std::uint64_t kPushbutton = 65536;
constexpr std::uint64_t kCombo = 131072;
constexpr std::uint64_t kEdit = 262144;
constexpr std::uint64_t kMultiSelect = 2097152;
constexpr std::uint64_t kDoNotScroll = 8388608;
constexpr std::uint64_t kMaxLen = 100000;
constexpr std::size_t kMaxParents = 31;

void set_quadding(Dict& d, model::HAlign align) {
    if (align == model::HAlign::Center) d.set("Q", 1);
    if (align == model::HAlign::Right) d.set("Q", 2);
}

// The lines of a multi-select value: split at LF (a CR before it dropped), empty lines skipped.
std::vector<std::string> selected_lines(std::string_view value) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= value.size()) {
        auto end = value.find('\n', at);
        if (end == std::string_view::npos) end = value.size();
        auto line = value.substr(at, end - at);
        if (line.ends_with('\r') && end < value.size()) line.remove_suffix(1);
        if (!line.empty()) out.emplace_back(line);
        at = end + 1;
    }
    return out;
}

Object choice_value(std::string_view value, bool multi) {
    if (!multi) return PdfString::text(value);
    const auto lines = selected_lines(value);
    if (lines.size() == 1) return PdfString::text(lines.front());
    Array a;
    for (const auto& l : lines) a.emplace_back(PdfString::text(l));
    return a;
}

void appearances(Emitter& e, Dict& d, const std::string& on, const items::Widget& w) {
    Dict normal;
    normal.set(on, common::empty_form(e.doc, w.rect.width, w.rect.height));
    normal.set("Off", common::empty_form(e.doc, w.rect.width, w.rect.height));
    Dict ap;
    ap.set("N", std::move(normal));
    d.set("AP", std::move(ap));
}

Array texts(const std::vector<std::string>& values) {
    Array a;
    for (const auto& v : values) a.emplace_back(PdfString::text(v));
    return a;
}

std::vector<std::string> split_dots(std::string_view som) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const auto dot = som.find('.', at);
        parts.emplace_back(som.substr(at, dot == std::string_view::npos ? dot : dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    return parts;
}

} // namespace

std::string Emitter::da(const text::TextStyle& style) {
    static constexpr std::array<std::array<std::string_view, 4>, 3> kNames = {{
        {"Helv", "HeBo", "HeOb", "HeBO"},
        {"Cour", "CoBo", "CoOb", "CoBO"},
        {"TiRo", "TiBo", "TiIt", "TiBI"},
    }};
    std::size_t row = 0;
    if (style.family == text::Family::Courier) row = 1;
    if (style.family == text::Family::Times) row = 2;
    const std::size_t column = (style.bold ? 1 : 0) + (style.italic ? 2 : 0);
    return fmt::format("/{} {} Tf {} rg", kNames[row][column], common::n(style.size),
                       common::rgb(style.red, style.green, style.blue));
}

FieldResult Emitter::populate_widget_kind(const items::Widget& w, Dict& d, Dict& mk) {
    const std::uint64_t ro = w.read_only ? kReadOnly : 0;
    const auto& kind = w.kind;
    const bool date = kind.get<items::WidgetKind::Date>() != nullptr;
    if (kind.get<items::WidgetKind::Text>() || kind.get<items::WidgetKind::Password>() || date) {
        d.set("FT", Object::name("Tx"));
        if (w.max_chars)
            d.set("MaxLen", static_cast<std::int64_t>(std::min<std::uint64_t>(*w.max_chars, kMaxLen)));
        set_quadding(d, w.align);
        if (w.value) d.set("V", PdfString::text(*w.value));
        if (w.default_value) d.set("DV", PdfString::text(*w.default_value));
        if (const auto* dt = kind.get<items::WidgetKind::Date>()) {
            Dict aa;
            aa.set("F", common::js_action("AFDate_FormatEx(\"" + dt->letters + "\");"));
            aa.set("K", common::js_action("AFDate_KeystrokeEx(\"" + dt->letters + "\");"));
            d.set("AA", std::move(aa));
        }
        std::uint64_t flags = ro;
        if (w.multi_line) flags += kMultiline;
        if (kind.get<items::WidgetKind::Password>()) flags += kPassword;
        if (w.no_scroll) flags += kDoNotScroll;
        return {flags, true, std::nullopt};
    }
    if (const auto* ch = kind.get<items::WidgetKind::Choice>()) {
        d.set("FT", Object::name("Ch"));
        Array opt;
        for (const auto& [exported, shown] : ch->items) {
            if (exported == shown) opt.emplace_back(PdfString::text(exported));
            else opt.emplace_back(Array{PdfString::text(exported), PdfString::text(shown)});
        }
        d.set("Opt", std::move(opt));
        set_quadding(d, w.align);
        if (w.value) {
            d.set("V", choice_value(*w.value, ch->multi_select));
            const auto selected =
                ch->multi_select ? selected_lines(*w.value) : std::vector<std::string>{*w.value};
            std::vector<std::int64_t> indices;
            for (const auto& s : selected) {
                for (std::size_t i = 0; i < ch->items.size(); ++i) {
                    if (ch->items[i].first == s) {
                        indices.push_back(static_cast<std::int64_t>(i));
                        break;
                    }
                }
            }
            std::sort(indices.begin(), indices.end());
            indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
            if (!indices.empty()) {
                Array ia;
                for (auto i : indices) ia.emplace_back(Object::integer(i));
                d.set("I", std::move(ia));
            }
        }
        if (w.default_value) d.set("DV", choice_value(*w.default_value, ch->multi_select));
        std::uint64_t flags = ro;
        if (!ch->open) flags += kCombo + (ch->editable ? kEdit : 0);
        if (ch->multi_select) flags += kMultiSelect;
        return {flags, true, std::nullopt};
    }
    if (kind.get<items::WidgetKind::Signature>()) {
        d.set("FT", Object::name("Sig"));
        std::uint64_t flags = ro;
        if (const auto s = signed_fields.find(w.som); s != signed_fields.end()) {
            d.set("V", s->second.value);
            if (s->second.appearance) d.set("AP", *s->second.appearance);
            flags = kReadOnly;
        }
        auto parts = split_dots(w.som);
        const std::size_t parents = parts.size() - 1;
        const bool usable = parents >= 1 && parents <= kMaxParents &&
                            std::none_of(parts.begin(), parts.end(),
                                         [](const std::string& p) { return p.empty(); });
        if (!usable) return {flags, true, std::nullopt};
        std::vector<std::string> prefixes;
        for (std::size_t i = 0; i < parents; ++i)
            prefixes.push_back(i == 0 ? parts[0] : prefixes.back() + "." + parts[i]);
        for (const auto& p : prefixes)
            if (!nodes.contains(p) && taken_names.contains(p)) return {flags, true, std::nullopt};
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            if (nodes.contains(prefixes[i])) continue;
            Dict node;
            node.set("T", PdfString::text(parts[i]));
            node.set("Kids", Array{});
            node.set("QVXfaNode", Object::boolean(true));
            if (i > 0) node.set("Parent", nodes.at(prefixes[i - 1]).first);
            const auto ref = doc.add(std::move(node));
            if (i > 0) nodes.at(prefixes[i - 1]).second.push_back(ref);
            else fields.push_back(ref);
            nodes.emplace(prefixes[i], Kids{ref, {}});
            node_order.push_back(prefixes[i]);
            taken_names.insert(prefixes[i]);
        }
        d.set("T", PdfString::text(parts.back()));
        d.set("Parent", nodes.at(prefixes.back()).first);
        return {flags, false, prefixes.back()};
    }
    if (kind.get<items::WidgetKind::Picture>()) {
        d.set("FT", Object::name("Btn"));
        d.set("QVXfaImage", Object::boolean(true));
        return {ro + kPushbutton, true, std::nullopt};
    }
    if (const auto* c = kind.get<items::WidgetKind::Check>()) {
        d.set("FT", Object::name("Btn"));
        const auto on = common::state_name(c->on_value);
        const auto state = w.value ? on : std::string("Off");
        d.set("V", Object::name(state));
        d.set("AS", Object::name(state));
        if (w.default_value && data::values::is_on(*w.default_value, on))
            d.set("DV", Object::name(on));
        appearances(*this, d, on, w);
        d.set("QVItems", texts(w.states));
        return {ro, true, std::nullopt};
    }
    if (const auto* r = kind.get<items::WidgetKind::Radio>()) {
        auto group = radio_groups.find(r->group);
        if (group == radio_groups.end()) {
            Dict g;
            g.set("FT", Object::name("Btn"));
            g.set("Ff", static_cast<std::int64_t>(kRadio + kNoToggleToOff));
            g.set("T", PdfString::text(r->group));
            g.set("V", Object::name("Off"));
            g.set("DA", Object::string(da(w.style)));
            g.set("Kids", Array{});
            const auto dot = w.som.rfind('.');
            g.set("QVSom", PdfString::text(dot == std::string::npos ? w.som : w.som.substr(0, dot)));
            const auto ref = doc.add(std::move(g));
            group = radio_groups.emplace(r->group, Kids{ref, {}}).first;
            group_order.push_back(r->group);
            fields.push_back(ref);
            ++field_count;
        }
        d.set("Parent", group->second.first);
        d.set("QVOn", PdfString::text(r->on_value));
        const auto on = common::state_name(r->on_value);
        d.set("AS", Object::name(w.value ? on : std::string("Off")));
        if (w.value) radio_values[r->group] = on;
        appearances(*this, d, on, w);
        (void)d.remove("DA");
        return {ro, false, std::nullopt};
    }
    if (const auto* b = kind.get<items::WidgetKind::Button>()) {
        d.set("FT", Object::name("Btn"));
        mk.set("CA", PdfString::text(b->caption));
        if (w.action) {
            const auto& a = w.action->v;
            Dict action;
            if (std::holds_alternative<items::Action::Script>(a)) {
                d.set("QVXfaClick", Object::boolean(true));
            } else if (std::holds_alternative<items::Action::ResetData>(a)) {
                action.set("S", Object::name("ResetForm"));
            } else if (std::holds_alternative<items::Action::Print>(a)) {
                action.set("S", Object::name("Named"));
                action.set("N", Object::name("Print"));
            } else if (std::holds_alternative<items::Action::SaveAs>(a)) {
                action.set("S", Object::name("Named"));
                action.set("N", Object::name("SaveAs"));
            } else if (const auto* u = std::get_if<items::Action::OpenUrl>(&a)) {
                action.set("S", Object::name("URI"));
                action.set("URI", Object::string(u->url));
            }
            if (!action.empty()) d.set("A", std::move(action));
        }
        return {ro + kPushbutton, true, std::nullopt};
    }
    return {ro, true, std::nullopt};
}

} // namespace quorvant_xfa::pdf
