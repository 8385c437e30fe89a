// One row of the bookmarks tree, drawn in a fixed order each frame: the filter gate, the open
// state, then either the rename strip or the chevron, title, page label and input, and last the
// rows of the children of an open item.

#include "quorvant_ui/panels/bookmarks.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/kit_row_height.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::bookmarks {
namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
using Kind = services::BmAction::Kind;

constexpr float kIndent = 16;
constexpr float kChevron = 16;
constexpr float kTitleSize = 13;
constexpr float kLabelSize = 11;
constexpr float kLabelWidth = 72;
constexpr std::size_t kLabelChars = 64;
constexpr float kMinRow = 28;

// The open state kept for a row identity.
struct OpenState {
    bool open = false;
};

// What a row measured when it was last laid out: a row outside the visible part of the list
// takes this room again instead of laying its title out, while its title, page label, depth
// and the list's width stay the same. A long outline opened in full then costs a frame only
// what shows of it.
struct RowMeasure {
    std::size_t key = 0;
    float avail = 0;
    float height = 0;
    std::string label;  // the page label as shown
};

std::size_t row_key(const inspect::OutlineItem& item, std::string_view page_label, std::size_t depth) {
    std::size_t h = std::hash<std::string_view>{}(item.title);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>{}(page_label));
    mix(depth);
    mix(item.page ? static_cast<std::size_t>(*item.page) + 1 : 0);
    mix((item.bold ? 1u : 0u) | (item.italic ? 2u : 0u));
    return h;
}

qt::LabelFont label_font() {
    qt::LabelFont f;
    f.size = kLabelSize;
    return f;
}

// The byte length of the first `n` characters of UTF-8 text (continuation bytes follow their
// lead byte).
std::size_t prefix_bytes(std::string_view s, std::size_t n) {
    std::size_t i = 0, chars = 0;
    while (i < s.size() && chars < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return i;
}

// The byte offset of the start of the last character of `s` (0 for an empty text).
std::size_t last_char_start(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::uint8_t channel(float c) {
    // NaN and anything out of range clamp; halves round away from zero.
    const double v = std::isfinite(c) ? std::round(static_cast<double>(c) * 255.0) : 0.0;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_space(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

void set_action(std::optional<services::BmAction>* slot, services::BmAction action) {
    if (!slot) return;
    slot->reset();
    *slot = std::move(action);
}

// The rename strip in place of the row: commits on Enter or a focus lost elsewhere, cancels on
// Escape; the field takes the focus in the first frame it is shown.
void rename_strip(qt::Ui& ui, const inspect::OutlineItem& item,
                  const Path& path, std::size_t depth, OutlineCtx& ctx, qt::Id row) {
    Rename& rename = **ctx.rename;
    qt::Context& c = ui.ctx();
    ui.horizontal([&](qt::Ui& h) {
        h.add_space(std::round((kIndent * static_cast<float>(depth) + 20) * 32) / 32);
        const float width = std::max(h.available_size().x - 8, 20.0f);
        h.push_id(std::to_string(row.with("rename").value()), [&](qt::Ui& f) {
            const qt::Id id = f.id().with("field");
            const bool had_focus = c.has_focus(id);
            bool escape = false, enter = false;
            if (had_focus) {
                escape = c.input().consume_key(qt::Modifiers::none(), qt::Key::Escape) > 0;
                enter = c.input().consume_key(qt::Modifiers::none(), qt::Key::Enter) > 0;
            }
            const qt::TextEditOutput out = qt::TextEdit::single_line(rename.second)
                                               .id_salt("field")
                                               .label(i18n::t("Rename"))
                                               .desired_width(width)
                                               .show(f);
            const bool lost = out.response.lost_focus() || (had_focus && !c.has_focus(id)) || enter;
            if (escape) {
                c.surrender_focus(id);
                ctx.rename->reset();
                return;
            }
            if (lost) {
                c.surrender_focus(id);
                std::string title = trimmed(rename.second);
                ctx.rename->reset();
                if (title.empty() || title == item.title) return;
                services::BmAction a = services::BmAction::of(Kind::Rename, path);
                a.title = std::move(title);
                set_action(ctx.bookmark, std::move(a));
                return;
            }
            if (!c.has_focus(id)) c.request_focus(id);
        });
    });
}

}  // namespace

qt::Id row_id(qt::Id list, const Path& path) {
    qt::Id id = list.with("row");
    for (std::uint64_t i : path) id = id.with(i);
    return id;
}

TitleStyle title_style(const inspect::OutlineItem& item, std::size_t depth) {
    TitleStyle s;
    if (item.bold) {
        s.family = "semibold";
    } else if (depth == 0) {
        s.family = "medium";
    }
    s.italic = item.italic;
    return s;
}

theme::Rgba title_colour(const inspect::OutlineItem& item, const theme::Tokens& tokens) {
    if (!item.color) return tokens.text;
    const theme::Rgba c{channel((*item.color)[0]), channel((*item.color)[1]),
                        channel((*item.color)[2]), 255};
    return theme::readable(c, tokens.panel, tokens.text);
}

std::string short_label(qt::Context& ctx, std::string_view label) {
    const qt::LabelFont font = label_font();
    const std::size_t cut = prefix_bytes(label, kLabelChars);
    std::string kept(label.substr(0, cut));
    if (cut == label.size() && widgets::text_width(ctx, kept, font) <= kLabelWidth) return kept;
    for (;;) {
        if (!kept.empty()) kept.resize(last_char_start(kept));
        std::string candidate = kept + "\u2026";
        if (kept.empty() || widgets::text_width(ctx, candidate, font) <= kLabelWidth)
            return candidate;
    }
}

MoveRules move_rules(std::uint64_t index, std::uint64_t siblings, std::size_t depth) {
    MoveRules r;
    r.move_up = index > 0;
    r.indent = index > 0;
    r.move_down = index + 1 < siblings;
    r.outdent = depth > 0;
    return r;
}

void context_menu(qt::Ui& ui, std::optional<services::BmAction>& bookmark, const Path& path,
                  std::uint64_t current_page, const inspect::OutlineItem& item,
                  std::uint64_t siblings, const SwatchGrid* swatch_grid) {
    const std::uint64_t index = path.empty() ? 0 : path.back();
    const std::size_t depth = path.empty() ? 0 : path.size() - 1;
    const MoveRules rules = move_rules(index, siblings, depth);
    std::optional<services::BmAction> sub;
    const auto entry = [&](std::string_view label, bool enabled, Kind kind) {
        ui.add_enabled_ui(enabled, [&](qt::Ui& u) {
            if (qt::menu_item(u, label).clicked() && enabled) {
                bookmark.reset();
                bookmark = services::BmAction::of(kind, path);
            }
        });
    };
    entry(i18n::t("Rename"), true, Kind::StartRename);
    const std::string page = std::to_string(current_page + 1);
    entry(i18n::fmt(i18n::t("Set to current page ({n})"), {{"n", page}}), true, Kind::SetPage);
    qt::menu_button(ui, i18n::t("Style"), [&](qt::Ui& m) {
        bool bold = item.bold, italic = item.italic;
        if (widgets::check_box(m, bold, i18n::t("Bold")).changed()) {
            sub = services::BmAction::of(Kind::SetStyle, path);
            sub->bold = bold;
        }
        if (widgets::check_box(m, italic, i18n::t("Italic")).changed()) {
            sub = services::BmAction::of(Kind::SetStyle, path);
            sub->italic = italic;
        }
    });
    qt::menu_button(ui, i18n::t("Colour"), [&](qt::Ui& m) {
        if (!swatch_grid || !*swatch_grid) return;
        Colour current{0, 0, 0};
        if (item.color) current = {(*item.color)[0], (*item.color)[1], (*item.color)[2]};
        if (auto chosen = (*swatch_grid)(m, current)) {
            sub = services::BmAction::of(Kind::SetColor, path);
            sub->colour = *chosen;
        }
    });
    ui.separator();
    entry(i18n::t("Move up"), rules.move_up, Kind::MoveUp);
    entry(i18n::t("Move down"), rules.move_down, Kind::MoveDown);
    entry(i18n::t("Indent"), rules.indent, Kind::Indent);
    entry(i18n::t("Outdent"), rules.outdent, Kind::Outdent);
    ui.separator();
    entry(i18n::t("Delete"), true, Kind::Delete);
    if (sub) {
        bookmark.reset();
        bookmark = std::move(sub);
    }
}

namespace {

// Adds what the row at `path` and the open rows under it show, in the order outline_item draws
// them.
void add_rows(qt::RegionKey& key, qt::Context& c, const inspect::DocInfo& info,
              const inspect::OutlineItem& item, Path& path, const OutlineCtx& ctx) {
    if (ctx.filtering && (!ctx.visible || !ctx.visible->contains(path))) return;
    const std::size_t depth = path.size() - 1;
    const qt::Id id = row_id(ctx.list, path);
    bool open = item.open;
    if (ctx.expand_to) {
        open = depth < *ctx.expand_to;
    } else if (const OpenState* state = c.memory().get_temp<OpenState>(id)) {
        open = state->open;
    }
    open = open || ctx.filtering;
    key.add(id.value()).add(std::string_view(item.title)).add(item.page.has_value());
    if (item.page) {
        key.add(static_cast<std::uint64_t>(*item.page));
        key.add(*item.page < info.pages.size() ? std::string_view(info.pages[*item.page].label)
                                               : std::string_view{});
    }
    key.add(item.bold).add(item.italic).add(item.color.has_value());
    if (item.color) key.add((*item.color)[0]).add((*item.color)[1]).add((*item.color)[2]);
    key.add(static_cast<std::uint64_t>(item.children.size())).add(open);
    if (!open) return;
    path.push_back(0);
    for (std::size_t i = 0; i < item.children.size(); ++i) {
        path.back() = i;
        add_rows(key, c, info, item.children[i], path, ctx);
    }
    path.pop_back();
}

}  // namespace

std::uint64_t outline_key(qt::Context& c, const inspect::DocInfo& info, const OutlineCtx& ctx) {
    qt::RegionKey key;
    key.add(ctx.list.value()).add(ctx.filtering).add(ctx.expand_to.has_value());
    key.add(static_cast<std::uint64_t>(ctx.expand_to.value_or(0)));
    key.add(static_cast<std::uint64_t>(info.outline.size()));
    Path path{0};
    for (std::size_t i = 0; i < info.outline.size(); ++i) {
        path.back() = i;
        add_rows(key, c, info, info.outline[i], path, ctx);
    }
    return key.value();
}

void outline_item(qt::Ui& ui, const theme::Tokens& tokens, const inspect::DocInfo& info,
                  const inspect::OutlineItem& item, const Path& path, std::uint64_t siblings,
                  OutlineCtx& ctx) {
    // 1. Filter gate.
    if (ctx.filtering && (!ctx.visible || !ctx.visible->contains(path))) return;
    const std::size_t depth = path.empty() ? 0 : path.size() - 1;
    qt::Context& c = ui.ctx();
    // 2–4. Identity and open state.
    const qt::Id id = row_id(ctx.list, path);
    OpenState& state = c.memory().get_temp_mut_or_insert<OpenState>(id, OpenState{item.open});
    if (ctx.expand_to) state.open = depth < *ctx.expand_to;
    bool open = ctx.filtering || state.open;

    // 5. Rename mode.
    if (ctx.rename && *ctx.rename && (*ctx.rename)->first == path) {
        rename_strip(ui, item, path, depth, ctx, id);
    } else {
        const float indent = kIndent * static_cast<float>(depth);
        const float avail = ui.available_size().x;
        const std::string_view page_label = item.page && *item.page < info.pages.size()
                                                ? std::string_view(info.pages[*item.page].label)
                                                : std::string_view();
        const std::size_t key = row_key(item, page_label, depth);
        RowMeasure& measure = c.memory().get_temp_mut_or_insert<RowMeasure>(id.with("measure"), RowMeasure{});
        const bool measured = measure.key == key && measure.avail == avail && measure.height > 0;
        const qt::Rect visible = ui.clip_rect();
        const float top = ui.cursor().y;
        // A row known to lie outside the visible part is neither laid out nor painted.
        bool hidden = measured && (top > visible.max.y || top + measure.height < visible.min.y);
        std::string label;
        float label_w = 0;
        widgets::kit::Laid title;
        float height = measure.height;
        if (hidden) {
            label = measure.label;
        } else {
            // 6. Page label.
            if (item.page && *item.page < info.pages.size()) {
                label = short_label(c, page_label);
                label_w = widgets::text_width(c, label, label_font());
            }
            // 7. Title.
            const TitleStyle style = title_style(item, depth);
            const float wrap = std::max(avail - indent - 20 - label_w - 12, 60.0f);
            qt::text::TextFormat format;
            format.font.family = style.family.empty() ? std::string(qt::text::kProportional) : style.family;
            format.font.size = kTitleSize;
            format.color = qt::to_text_color(title_colour(item, tokens).color());
            if (style.italic) format.italic_slant = 0.2f;
            qt::text::LayoutJob job;
            job.wrap.max_width = wrap;
            job.append(item.title, 0, format);
            // A row met for the first time outside the visible part (an outline just opened in
            // full) takes the room its title is sure to need when that is known without laying
            // it out: one row of text. It is laid out when it comes into view.
            const std::optional<float> one_row =
                measured ? std::nullopt : widgets::kit::one_row_height(c, job);
            const float quick = one_row ? std::max(*one_row + 12, kMinRow) : 0;
            if (one_row && (top > visible.max.y || top + quick < visible.min.y)) {
                hidden = true;
                height = quick;
            } else {
                title = widgets::kit::lay_out(c, job);
                height = std::max(title.size.y + 12, kMinRow);
            }
            // 8. The row.
            measure = RowMeasure{key, avail, height, label};
        }
        const qt::Rect rect = qt::Rect::from_min_size(ui.cursor(), {avail, height});
        // The chevron is a widget of its own above the row: it takes its click first.
        const qt::Rect chevron = qt::Rect::from_min_size({rect.min.x + indent, rect.min.y + 6},
                                                         {kChevron, kChevron});
        bool chevron_hit = false;
        if (!item.children.empty() && !ctx.filtering) {
            const qt::Response cr = ui.interact(chevron, id.with("chevron"), qt::Sense::clicks());
            ui.access_node(cr, qt::Role::Button, i18n::t(open ? "Collapse" : "Expand"));
            if (cr.clicked()) {
                state.open = !state.open;
                open = state.open;
                chevron_hit = true;
            }
            widgets::kit::hand_cursor(ui, cr);
        }
        qt::Response row = ui.interact(rect, id, qt::Sense::clicks());
        ui.advance(rect);
        qt::AccessNode& node = ui.access_node(row, qt::Role::TreeItem, item.title);
        node.value_text = label;  // the target page's label
        if (!item.children.empty()) node.expanded = open;
        // 9–11. Painting, for rows inside the visible part of the list only (a long outline
        // is laid out in full every frame, but only what shows is tessellated).
        const qt::Rect clip = ui.clip_rect();
        if (!hidden && rect.max.y >= clip.min.y && rect.min.y <= clip.max.y) {
            const theme::Press press = theme::Press::track(ui, row);
            theme::Press::wash(ui, rect, 6, false, press.hover, press.press);
            if (!item.children.empty()) {
                widgets::icons::paint(ui, chevron, open ? "chevron-down" : "chevron-right",
                                      tokens.text_secondary.color(), kChevron);
            }
            widgets::kit::paint(c, ui.painter(), {rect.min.x + indent + 20, rect.min.y + 6},
                                title, title_colour(item, tokens).color());
            if (!label.empty()) {
                c.labels().paint(ui.painter(),
                                 {rect.max.x - 6 - label_w, rect.min.y + 14 - kLabelSize * 0.6f},
                                 label, label_font(), tokens.text_muted.color(), 0);
            }
        }
        // 12. Input.
        widgets::kit::hand_cursor(ui, row);
        if (!chevron_hit && row.clicked() && item.page && ctx.navigate) {
            ctx.navigate->reset();
            *ctx.navigate = side_panels::NavTarget{side_panels::NavTarget::Dest{*item.page, item.view}};
        }
        if (ctx.can_edit && !chevron_hit && row.double_clicked())
            set_action(ctx.bookmark, services::BmAction::of(Kind::StartRename, path));
        if (ctx.can_edit && ctx.bookmark) {
            // The menu hangs at the pointer; clicks inside it (a submenu's title) keep it open.
            const qt::Id menu = id.with("context");
            struct At {
                qt::Vec2 pos;
            };
            if (row.secondary_clicked() && c.input().pointer.pos) {
                c.open_popup(menu);
                c.memory().insert_temp(menu.with("at"), At{*c.input().pointer.pos});
            }
            if (c.is_popup_open(menu)) {
                qt::PopupOptions po;
                po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
                po.pos = c.memory().get_temp_or<At>(menu.with("at"), At{rect.max}).pos;
                po.min_width = 180;
                qt::popup(ui, menu, row, po, [&](qt::Ui& m) {
                    context_menu(m, *ctx.bookmark, path, ctx.current_page, item, siblings,
                                 ctx.swatch_grid);
                });
            }
        }
    }
    // 14. Children.
    if (open && !item.children.empty()) {
        const auto n = static_cast<std::uint64_t>(item.children.size());
        Path child = path;
        child.push_back(0);
        for (std::uint64_t i = 0; i < n; ++i) {
            child.back() = i;
            outline_item(ui, tokens, info, item.children[i], child, n, ctx);
        }
    }
}

}  // namespace quorvant_ui::panels::bookmarks
