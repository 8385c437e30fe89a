// Drawing fields: border, caption, the static forms of fields a PDF cannot make interactive,
// and one widget record for every other field; text values fitted into their box.
#include "quorvant_xfa/data/dates.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/image.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/layout/layouter.hpp"

#include "quorvant_core/base64.hpp"

#include "../text.hpp"
#include "common.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quorvant_xfa::layout {

namespace {

using model::UiKind;

// Counts Unicode white space as blank, so a value made up only of such characters is treated like
// an empty one.
bool blank(std::string_view s) { return text::trim_unicode(s).empty(); }

// What a button's click script does, when it is one of the few actions a PDF viewer offers.
std::optional<items::Action> click_action(const model::Field& f) {
    // The first click script alone decides the action; later click scripts on the same field are
    // not looked at.
    const auto it = std::find_if(f.events.begin(), f.events.end(),
                                 [](const model::Script& s) { return s.activity == "click"; });
    if (it == f.events.end()) return std::nullopt;
    const std::string& s = it->text;
    std::string_view t = text::trim(s);
    // Closing semicolons are dropped so that a single statement such as "resetData();" is not
    // taken for several statements below.
    while (!t.empty() && t.back() == ';')
        t.remove_suffix(1);
    // The fallback keeps the whole script as written, untrimmed; a script of nothing but white
    // space gives no action.
    auto script = [&]() -> std::optional<items::Action> {
        if (blank(s)) return std::nullopt;
        return items::Action{items::Action::Script{s}};
    };
    // A semicolon or line break still inside means more than one statement. Such a script is kept
    // whole, because reducing it to one built-in action would lose the other statements.
    if (t.find(';') != std::string_view::npos || t.find('\n') != std::string_view::npos)
        return script();
    auto has = [&](std::string_view part) { return s.find(part) != std::string::npos; };
    if (has("resetData")) return items::Action{items::Action::ResetData{}};
    if (has("host.print") || has("execMenuItem(\"Print\")"))
        return items::Action{items::Action::Print{}};
    if (has("SaveAs") || has("execMenuItem(\"Save\")"))
        return items::Action{items::Action::SaveAs{}};
    // The offset 10 is the length of "launchURL(". The search for the end uses the same quote
    // character that opened the literal, so an apostrophe inside double quotes stays part of the
    // address. A call without a complete quoted literal gives no action at all, not even a script.
    if (const auto at = s.find("launchURL("); at != std::string::npos) {
        const auto q = s.find_first_of("\"'", at + 10);
        if (q == std::string::npos) return std::nullopt;
        const auto end = s.find(s[q], q + 1);
        if (end == std::string::npos) return std::nullopt;
        return items::Action{items::Action::OpenUrl{s.substr(q + 1, end - q - 1)}};
    }
    return script();
}

// Unlike std::isspace, this test does not depend on the locale and accepts negative char values.
bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace

// Reduces a border with four separate edges to the single stroke, width, fill and style a widget
// look can hold. Without a border, a check box still gets a thin black outline on white, while
// other kinds keep the default look.
items::WidgetLook field::widget_border(const model::Border* border, bool check) {
    items::WidgetLook look;
    if (!border) {
        if (check) {
            look.stroke = items::Rgb{0, 0, 0};
            look.fill = items::Rgb{1, 1, 1};
            look.width = 0.5;
            look.style = 1;
        }
        return look;
    }
    // A border that is not visible switches off its edges and its fill together.
    const bool on = border->presence == model::Presence::Visible;
    std::array<bool, 4> visible{};
    for (std::size_t i = 0; i < 4; ++i)
        visible[i] = on && edge_visible(border->edges[i]);
    const auto count = std::count(visible.begin(), visible.end(), true);
    // Style 0 means no edge is visible, 2 means the edge at index 2 is the only one, and 1 covers
    // the rest. Edges 0 and 2 together, for example, count as two and give style 1.
    look.style = count == 0 ? 0 : (count == 1 && visible[2]) ? 2 : 1;
    double thickness = 0.5;
    // The look has room for one stroke, so the first visible edge supplies colour and thickness
    // for all sides.
    for (std::size_t i = 0; i < 4; ++i)
        if (visible[i]) {
            const auto& c = border->edges[i].color;
            look.stroke = items::Rgb{c.r, c.g, c.b};
            thickness = border->edges[i].thickness;
            break;
        }
    // The finite test comes first because std::clamp passes NaN through. A thickness of 20 becomes
    // 12, 0 becomes 0.1, and an infinite one becomes 0.5.
    look.width = std::isfinite(thickness) ? std::clamp(thickness, 0.1, 12.0) : 0.5;
    if (on && border->fill) look.fill = items::Rgb{border->fill->color.r, border->fill->color.g,
                                                   border->fill->color.b};
    return look;
}

// Resolves a name embedded in text. Page roles are tried before field values, so a page field wins
// over a value of the same name. The page count yields a mark instead of a number, and an unknown
// name yields an empty string. The length limit is applied to field values only.
std::string Layouter::embed(std::string_view name, std::size_t max_len) const {
    for (const auto& [id, role] : form_.page_roles)
        if (id == name)
            return role == model::PageRole::Count ? std::string(kPageCountMark)
                                                  : std::to_string(pages_.size());
    if (const auto it = values_.find(std::string(name)); it != values_.end())
        return std::string(text::prefix(it->second, max_len));
    return {};
}

// Draws a value as static text, shrinking it in steps when it is too high for its box. A value
// without paragraphs draws nothing and counts as success.
Result<void> Layouter::draw_value_text(const model::Value& value, const items::Rect& box,
                                       const Ctx& c) {
    const auto paragraphs = paragraphs_of(value);
    if (!paragraphs) return {};
    const auto style = c.style();
    const auto settings = c.settings();
    const double w = box.width, h = box.height;
    double m = 1;
    // Boxes lower than 4 skip the fitting, and their text keeps its full size.
    if (h >= 4) {
        const auto height_at = [&](double width) {
            return text::layout(*paragraphs, {0, 0, std::max(width, 1.0), 0}, settings, style, {})
                .height;
        };
        if (height_at(w) > h + 1) {
            // This is the floor, used when none of the steps below fits. It is not measured
            // itself, so very long text can still run past the box.
            m = 0.7;
            // Laying out at full size in a box enlarged by 1/f is the same as scaling the text by
            // f in the real box. With h = 20 and f = 0.8, the text laid out at width w / 0.8 may
            // be up to 20 / 0.8 + 1 = 26 high. The factors run from large to small, so the mildest
            // shrink that fits is taken.
            for (const double f : {0.95, 0.9, 0.85, 0.8, 0.75})
                if (height_at(w / f) <= h / f + 1) {
                    m = f;
                    break;
                }
        }
    }
    // Only the final layout receives this source; the trial layouts above measure without it.
    const text::EmbedSource source = [this](std::string_view n, std::size_t budget) {
        return embed(n, budget);
    };
    auto laid = text::layout(*paragraphs, {box.x, box.y, w / m, std::max(h / m, 0.0)}, settings,
                             style, source);
    // The spans were placed in the enlarged box and must be brought back towards the box's corner.
    // With m = 0.8, a span 50 right of the corner ends up 40 right of it, and size 10 becomes 8.
    if (m < 1)
        for (auto& span : laid.spans) {
            span.x = box.x + (span.x - box.x) * m;
            span.y = box.y + (span.y - box.y) * m;
            span.style.size *= m;
        }
    return push_block(std::move(laid.spans));
}

// Works inwards from the outer box: border, margin, caption, then what is left for the value.
// Kinds that are only drawn return early, and the remaining fields end in make_widget.
Result<void> Layouter::draw_field(const model::Field& f, const items::Rect& box, const Ctx& parent,
                                  const GroupButton* button, std::uint64_t som_index) {
    // A button's border is left to make_widget, which puts it into the widget's look; drawing it
    // here too would show it twice.
    if (f.common.border && f.ui != UiKind::Button) QV_TRY(draw_border(*f.common.border, box));
    const Ctx fc = parent.child(f.common);
    const auto& m = f.common.margin;
    double x0 = box.x + m.left, y0 = box.y + m.top;
    double w0 = std::max(box.width - m.left - m.right, 0.0);
    double h0 = std::max(box.height - m.top - m.bottom, 0.0);
    const auto reserve = caption_reserve(w0, f, fc);
    items::Rect caption_box;
    if (reserve) {
        double r = std::max(reserve->second, 0.0);
        // A check button without a positive reserve of its own gives the caption everything except
        // the square. With w0 = 100, a size of 10 and the caption at the left, r is 90 and 10
        // remains for the square.
        if (f.ui == UiKind::CheckButton && !(f.caption->reserve && *f.caption->reserve > 0)) {
            const double s = std::min({f.check_size.value_or(10), std::max(w0, 1.0),
                                       std::max(h0, 1.0)});
            const bool vertical = reserve->first == model::Placement::Top ||
                                  reserve->first == model::Placement::Bottom;
            r = std::max((vertical ? h0 : w0) - s, 0.0);
        }
        // The caption box is limited to the space there is, but at the sides the full r is taken
        // from w0, which can go below zero. With w0 = 30 and r = 50 the caption gets 30 and w0
        // becomes -20, so later uses of w0 have to clamp it.
        switch (reserve->first) {
        case model::Placement::Left:
        case model::Placement::Inline:
            caption_box = {x0, y0, std::min(r, w0), h0};
            x0 += r;
            w0 -= r;
            break;
        case model::Placement::Right:
            caption_box = {x0 + w0 - std::min(r, w0), y0, std::min(r, w0), h0};
            w0 -= r;
            break;
        case model::Placement::Top:
            caption_box = {x0, y0, w0, std::min(r, h0)};
            y0 += r;
            h0 = std::max(h0 - r, 0.0);
            break;
        case model::Placement::Bottom:
            caption_box = {x0, y0 + h0 - std::min(r, h0), w0, std::min(r, h0)};
            h0 = std::max(h0 - r, 0.0);
            break;
        }
        caption_box.width = std::max(caption_box.width, 0.0);
        caption_box.height = std::max(caption_box.height, 0.0);
        // The space has been taken off already, so a caption that is not visible still keeps its
        // place empty.
        if (f.caption->presence == model::Presence::Visible)
            QV_TRY(draw_value_text(f.caption->value, caption_box,
                                   parent.merged(f.caption->font, f.caption->para)));
    }
    const auto& um = f.ui_margin;
    // Static values are drawn inside the ui margin, whereas make_widget gets the area without that
    // margin taken off.
    const items::Rect value_box{x0 + um.left, y0 + um.top, std::max(w0 - um.left - um.right, 0.0),
                                std::max(h0 - um.top - um.bottom, 0.0)};
    const std::string fname = f.common.name.value_or("field");
    // This path is the key for looking up data and must be built just as in make_widget. With the
    // parent path "form[0]", the name "City" and index 2 it is "form[0].City[2]"; with an empty
    // parent path it is "City[2]".
    const std::string som = fc.som.empty() ? fmt::format("{}[{}]", fname, som_index)
                                           : fmt::format("{}.{}[{}]", fc.som, fname, som_index);

    if (f.ui == UiKind::Barcode) {
        warn_once("barcode fields show their value as text, not as bars");
        std::string v;
        // Data takes precedence even when it is blank: the field then shows nothing instead of
        // falling back to the value in the form.
        if (const auto d = data_text(som)) v = *d;
        else v = plain_text_of(f.value);
        if (!blank(v)) {
            // Centring is set on a copy, so that fc stays as it was.
            Ctx centred = fc;
            centred.para.h_align = model::HAlign::Center;
            QV_TRY(draw_value_text(model::Value{model::Value::Text{v}}, value_box, centred));
        }
        return {};
    }
    if (f.ui == UiKind::Other) {
        warn_once("a field of an unknown kind is left blank");
        return {};
    }
    if (f.ui == UiKind::ImageEdit) {
        const std::string who = f.common.name.value_or("an image field");
        std::shared_ptr<const std::vector<std::uint8_t>> picture;
        if (const auto d = data_text(som)) {
            std::string packed;
            packed.reserve(d->size());
            // Base64 text is often broken into lines, so white space is removed before the size is
            // checked and the text decoded.
            for (const char c : *d)
                if (!is_ascii_space(c)) packed.push_back(c);
            // Four base64 characters carry three bytes, so 32 MB (33,554,432 bytes) needs
            // 44,739,244 characters. Testing the packed length keeps a larger picture from being
            // decoded at all.
            if (packed.size() > 44'739'244) {
                warn_once(fmt::format("{}: the picture in the data is larger than 32 MB and is "
                                      "left out",
                                      who));
            } else if (!packed.empty()) {
                auto bytes = quorvant_core::base64::decode(packed);
                if (!bytes) {
                    warn_once(fmt::format(
                        "{}: the data holds no readable picture (not base64) and is left out",
                        who));
                } else if (!image::kind(*bytes)) {
                    warn_once(fmt::format("{}: the picture in the data is not a JPEG, PNG, GIF, "
                                          "BMP or TIFF and is left out",
                                          who));
                } else {
                    picture = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
                }
            }
        }
        // When the data gives no usable picture, the image held in the form itself is drawn, if
        // there is one. The code then carries on, so that an interactive image field also gets its
        // widget on top of the drawing.
        if (picture) {
            QV_TRY(draw_image(std::move(picture), {}, value_box));
        } else if (const auto* img = f.value.get<model::Value::Image>()) {
            QV_TRY(draw_image(std::make_shared<const std::vector<std::uint8_t>>(img->data),
                              img->content_type, value_box));
        }
    }
    // Buttons are exempt and become widgets even when marked non-interactive.
    if (f.access == model::Access::NonInteractive && f.ui != UiKind::Button)
        return draw_value_text(f.value, value_box, fc);
    // Only a multi-line field without a fixed height can have grown this way. A widget is a single
    // rectangle, so a field higher than the area is drawn as text instead. If its text is blank,
    // it still becomes a widget.
    if (f.ui == UiKind::TextEdit && f.multi_line && !f.common.h) {
        const double limit = area_ ? area_->height + 0.01 : 792.01;
        if (box.height > limit) {
            std::string v;
            if (const auto d = data_value(som)) v = *d;
            else v = plain_text_of(f.value);
            if (!blank(v)) {
                warn_once(fmt::format("{}: its text is longer than a page; it is shown across "
                                      "pages and can't be edited here",
                                      f.common.name.value_or("a text field")));
                std::string_view body = v;
                // Trailing white space would otherwise add empty lines at the end of the block.
                while (!body.empty() && text::is_space(body.back()))
                    body.remove_suffix(1);
                auto settings = fc.settings();
                settings.v_align = model::VAlign::Top;
                auto style = fc.style();
                style.horizontal_scale = 1;
                const text::Box in{x0 + um.left + 2, y0 + um.top + 2,
                                   std::max(w0 - (um.left + 2) - (um.right + 2), 0.0),
                                   std::max(h0 - (um.top + 2) - (um.bottom + 2), 0.0)};
                auto laid = text::layout(text::plain(body), in, settings, style,
                                         [](std::string_view, std::size_t) { return std::string(); });
                return push_block(std::move(laid.spans));
            }
        }
    }
    return make_widget(f, box, {x0, y0, w0, h0}, reserve.has_value(), parent, fc, button,
                       som_index);
}

// Builds the widget record for one field. Here box is the whole field, used for buttons, and area
// is what margin and caption have left, used for the other kinds.
Result<void> Layouter::make_widget(const model::Field& f, const items::Rect& box,
                                   const items::Rect& area, bool has_caption, const Ctx& parent,
                                   const Ctx& fc, const GroupButton* button,
                                   std::uint64_t som_index) {
    items::Widget w;
    // The text on a button is its caption, so the caption's font and paragraph settings apply,
    // merged over the parent's and not the field's own.
    if (f.ui == UiKind::Button) {
        const Ctx cc =
            f.caption ? parent.merged(f.caption->font, f.caption->para) : parent;
        w.style = cc.style();
        w.align = cc.para.h_align;
    } else {
        w.style = fc.style();
        w.align = fc.para.h_align;
    }
    w.style.horizontal_scale = 1;
    const std::string fname = f.common.name.value_or("field");
    // The unique name identifies this one widget and is the key order_widgets uses later; the som
    // path is what finds its data.
    w.name = unique_name(fname);
    w.som = fc.som.empty() ? fmt::format("{}[{}]", fname, som_index)
                           : fmt::format("{}.{}[{}]", fc.som, fname, som_index);
    // The tab place is noted while the container is known. The parent path is stored along with
    // the container, so that repeated instances of one container can be told apart. Unnamed fields
    // get no place.
    if (fc.container && f.common.name) {
        const auto& order = tab_order_of(*fc.container);
        if (const auto at = order.find(fmt::format("{}[{}]", fname, som_index)); at != order.end())
            tab_places_[w.name] = TabPlace{fc.container, fc.som, at->second};
    }
    const auto data = data_value(w.som);
    {
        const std::string def = f.saved_value(text::trim_unicode(plain_text_of(f.value)));
        if (!def.empty()) w.default_value = def;
    }
    // Data that is present but empty still overrides the default, so a field that was cleared
    // stays empty.
    std::optional<std::string> value = data ? data : w.default_value;
    w.look = field::widget_border(f.ui_border ? &*f.ui_border : nullptr, false);
    w.rect = area;
    const double x0 = area.x, y0 = area.y, w0 = area.width, h0 = area.height;
    // The square's side is the check size, cut down to the area but not below 1. With a size of 10
    // in an area 30 wide and 8 high, the side is 8.
    auto check_square = [&] {
        const double s = std::min({f.check_size.value_or(10), std::max(w0, 1.0), std::max(h0, 1.0)});
        double x = x0 + w0 - s;
        if (has_caption) {
            switch (fc.para.h_align) {
            case model::HAlign::Left:
            case model::HAlign::Justify:
                x = x0;
                break;
            case model::HAlign::Center:
                x = x0 + (w0 - s) * 0.5;
                break;
            case model::HAlign::Right:
                x = x0 + w0 - s;
                break;
            }
        }
        double y = y0;
        if (fc.para.v_align == model::VAlign::Middle) y = y0 + (h0 - s) * 0.5;
        else if (fc.para.v_align == model::VAlign::Bottom) y = y0 + h0 - s;
        return items::Rect{x, y, s, s};
    };
    switch (f.ui) {
    case UiKind::PasswordEdit:
        w.kind.v = items::WidgetKind::Password{};
        w.value = value;
        break;
    case UiKind::DateTimeEdit: {
        items::WidgetKind::Date d;
        if (f.edit_picture)
            if (auto l = data::dates::date_letters(*f.edit_picture); l && !l->empty())
                d.letters = *l;
        // Only data is converted: first from its stored pattern to ISO form, then to the pattern
        // the field shows. If the first step fails, the text goes into the second as it came. A
        // default value is passed on unchanged.
        if (data) {
            std::string v = *data;
            if (const auto letters = data::dates::data_date_letters(f))
                if (auto iso = data::dates::pattern_to_iso(v, *letters)) v = *iso;
            value = data::dates::iso_to_pattern(v, d.letters);
        }
        w.value = value;
        w.kind.v = std::move(d);
        break;
    }
    case UiKind::CheckButton: {
        w.rect = check_square();
        // Replaces the look set above, because a check box without a border needs the default
        // outline to be seen.
        w.look = field::widget_border(f.ui_border ? &*f.ui_border : nullptr, true);
        // In a radio group the selection has been settled by the group, so the field's own data is
        // not consulted here.
        if (button) {
            w.kind.v = items::WidgetKind::Radio{button->group, button->on_value, f.round};
            if (button->selected) w.value = button->on_value;
            w.states = {button->on_value};
        } else {
            // The first item is the value for "on", with "1" standing in when it is absent or
            // blank; the second is the value for "off". Items "Y" and "N" give exactly those
            // states, and no items give "1" and an empty string.
            const std::string on =
                !f.items.empty() && !blank(f.items.front()) ? f.items.front() : "1";
            if (value && data::values::is_on(*value, on)) w.value = on;
            w.states = {on, f.items.size() >= 2 ? f.items[1] : std::string()};
            w.kind.v = items::WidgetKind::Check{on, f.round};
        }
        break;
    }
    case UiKind::ChoiceList: {
        items::WidgetKind::Choice c;
        // Each entry pairs the saved value with the shown text. With items A and B and the single
        // save item 1, the pairs are (1, A) and (B, B).
        for (std::size_t i = 0; i < f.items.size(); ++i)
            c.items.emplace_back(i < f.save_items.size() ? f.save_items[i] : f.items[i],
                                 f.items[i]);
        // Multiple selection forces an open list.
        c.open = f.open_always || f.multi_select;
        c.multi_select = f.multi_select;
        c.editable = f.text_entry;
        w.kind.v = std::move(c);
        // The value may arrive as shown text, so it is turned into its saved form to match the
        // first half of the pairs above.
        if (value) w.value = f.saved_value(*value);
        break;
    }
    case UiKind::Button:
        w.kind.v = items::WidgetKind::Button{
            f.caption ? std::string(text::trim_unicode(plain_text_of(f.caption->value)))
                      : std::string()};
        w.look = field::widget_border(f.common.border ? &*f.common.border : nullptr, false);
        // A button covers the whole field, margin included.
        w.rect = box;
        w.action = click_action(f);
        break;
    case UiKind::Signature:
        w.kind.v = items::WidgetKind::Signature{};
        break;
    case UiKind::ImageEdit:
        w.kind.v = items::WidgetKind::Picture{};
        // The look is cleared so that no border or fill from the widget covers the picture
        // draw_field has drawn underneath.
        w.look = {};
        break;
    default:
        w.kind.v = items::WidgetKind::Text{};
        w.value = value;
        break;
    }
    w.tooltip = button ? button->tooltip : f.tool_tip;
    // A limit of zero or less is treated as no limit.
    if (f.max_chars && *f.max_chars > 0) w.max_chars = f.max_chars;
    w.multi_line = f.multi_line;
    w.read_only = f.access == model::Access::ReadOnly || f.access == model::Access::Protected;
    w.no_scroll = f.no_scroll;
    // A widget under 1 in either direction is dropped without an error. This comes before the
    // count, so widget_count_ does not include it.
    if (w.rect.width < 1 || w.rect.height < 1) return {};
    ++widget_count_;
    return push(items::Item{model::Boxed<items::Widget>(std::move(w))});
}


namespace {

// The sibling a `traverse` reference names: one step, "name" or "name[index]" (index 0 when
// absent). Longer SOM expressions lead out of the container, where this order does not follow.
std::optional<std::string> traverse_sibling_key(std::string_view ref) {
    ref = text::trim(ref);
    // References with a dot or a leading special character are refused, as they do not name a
    // direct sibling.
    if (ref.empty() || ref.size() > 256 || ref.find('.') != std::string_view::npos ||
        ref.front() == '$' || ref.front() == '#' || ref.front() == '!')
        return std::nullopt;
    const auto open = ref.find('[');
    if (open == std::string_view::npos) return fmt::format("{}[0]", ref);
    if (ref.back() != ']' || open == 0) return std::nullopt;
    // In "City[12]" the bracket is at 4 and the length is 8, so 8 - 4 - 2 = 2 digits are taken.
    const auto digits = ref.substr(open + 1, ref.size() - open - 2);
    const auto n = text::unsigned_count(text::trim(digits));
    if (!n) return std::nullopt;
    return fmt::format("{}[{}]", ref.substr(0, open), *n);
}

} // namespace

const std::unordered_map<std::string, std::uint64_t>&
Layouter::tab_order_of(const model::Node& container) {
    // The order is worked out once per container and kept under the node's address, so the nodes
    // must stay where they are while the cache is in use. References into an unordered_map survive
    // later insertions, so callers may hold on to the result.
    if (const auto at = tab_orders_.find(&container); at != tab_orders_.end()) return at->second;
    std::span<const model::Node> kids;
    // Position sorting applies to areas and to subforms with positioned layout; children of other
    // subforms stay in document order.
    bool placed = true;
    if (const auto* s = container.subform()) {
        kids = s->children;
        placed = s->layout == model::Layout::Position;
    } else if (const auto* a = container.area()) {
        kids = a->children;
    }
    const auto indices = model::SomIndices::of(kids);
    const std::size_t n = kids.size();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::unordered_map<std::string, std::size_t> by_key;
    std::vector<std::string> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto& name = kids[i].common().name) {
            // The key has the same "name[index]" form that make_widget looks up; the two must
            // change together.
            keys[i] = fmt::format("{}[{}]", *name, indices[i]);
            by_key.emplace(keys[i], i);
        }
    }
    // A missing, malformed or dangling reference gives none, which ends a chain.
    const auto resolve = [&](const std::optional<std::string>& ref) {
        if (!ref) return none;
        const auto key = traverse_sibling_key(*ref);
        if (!key) return none;
        const auto at = by_key.find(*key);
        return at == by_key.end() ? none : at->second;
    };
    std::vector<std::size_t> next(n, none);
    std::vector<bool> linked_to(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        next[i] = resolve(kids[i].common().traverse_next);
        // A child linked to itself would otherwise wait for its own link, so the link is dropped.
        if (next[i] == i) next[i] = none;
        if (next[i] != none) linked_to[next[i]] = true;
    }
    // Without links, placed children are taken as they read: top to bottom, then left to right.
    std::vector<std::size_t> base(n);
    for (std::size_t i = 0; i < n; ++i) base[i] = i;
    if (placed)
        std::stable_sort(base.begin(), base.end(), [&](std::size_t a, std::size_t b) {
            const auto& ca = kids[a].common();
            const auto& cb = kids[b].common();
            const double ya = ca.y.value_or(0), yb = cb.y.value_or(0);
            if (ya != yb) return ya < yb;
            return ca.x.value_or(0) < cb.x.value_or(0);
        });
    // Each chain is followed from its start until it ends, leaves the container or comes back
    // to a child already taken; a child some other one links to waits for that link, unless
    // no chain start reaches it (a loop of links), when it starts a chain in its own place.
    {
        // This is a trial run that assigns no ranks and only finds the loops. Take A, B, C, D
        // where B and C link to each other: A and D are reached, B is not, so B is made a start.
        // The walk below then gives A, B, C, D; without this step the loop would come after D.
        std::vector<bool> reached(n, false);
        const auto mark = [&](std::size_t from) {
            for (std::size_t k = from; k != none && !reached[k]; k = next[k]) reached[k] = true;
        };
        mark(resolve(container.common().traverse_first));
        for (const std::size_t k : base)
            if (!linked_to[k]) mark(k);
        for (const std::size_t k : base)
            if (!reached[k]) {
                linked_to[k] = false;
                mark(k);
            }
    }
    std::vector<bool> taken(n, false);
    std::unordered_map<std::string, std::uint64_t> out;
    std::uint64_t rank = 0;
    const auto walk = [&](std::size_t from) {
        for (std::size_t k = from; k != none && !taken[k]; k = next[k]) {
            taken[k] = true;
            // An unnamed child uses up a rank but gets no entry, as nothing could look it up.
            if (!keys[k].empty()) out.emplace(keys[k], rank);
            ++rank;
        }
    };
    walk(resolve(container.common().traverse_first));
    for (const std::size_t k : base)
        if (!linked_to[k]) walk(k);
    // walk stops at once on a child already taken, so this pass ranks only children that are still
    // left over.
    for (const std::size_t k : base) walk(k);
    return tab_orders_.emplace(&container, std::move(out)).first->second;
}

// Rearranges widgets in pages_ so that, within each container instance, they follow the ranks
// noted by make_widget. It needs the pages filled first, and each page is handled separately.
void Layouter::order_widgets() {
    if (tab_places_.empty()) return;
    for (auto& page : pages_) {
        // Widget slots of each container instance, in page order.
        std::map<std::pair<const model::Node*, std::string>, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < page.items.size(); ++i) {
            const auto* w = page.items[i].widget();
            if (!w) continue;
            const auto at = tab_places_.find(w->name);
            if (at == tab_places_.end()) continue;
            groups[{at->second.container, at->second.parent_som}].push_back(i);
        }
        for (auto& [key, slots] : groups) {
            if (slots.size() < 2) continue;
            std::vector<std::size_t> order = slots;
            const auto rank_of = [&](std::size_t i) {
                // The lookup can't fail, because slots holds only widgets whose name was found in
                // tab_places_.
                return tab_places_.find(page.items[i].widget()->name)->second.rank;
            };
            // The sorted indices are dealt out to the group's own slots. Slots 2, 5, 7 with ranks
            // 1, 0, 2 give the order 5, 2, 7, so the first two widgets swap and all other items on
            // the page stay put.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return rank_of(a) < rank_of(b); });
            if (order == slots) continue;
            std::vector<items::Item> moved;
            moved.reserve(order.size());
            // All items are moved out before any is written back, since writing in place would
            // overwrite ones still needed. The ranks are read from the widgets' names, so sorting
            // has to be finished by now.
            for (const std::size_t i : order) moved.push_back(std::move(page.items[i]));
            for (std::size_t j = 0; j < slots.size(); ++j) page.items[slots[j]] = std::move(moved[j]);
        }
    }
}

} // namespace quorvant_xfa::layout
