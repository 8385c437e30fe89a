// Sizing: the width and height a node takes in a given width, cached for containers, and the
// row and line packing the flow and the drawing share.
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/image.hpp"
#include "quorvant_xfa/layout/layouter.hpp"

#include "../text.hpp"
#include "common.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quorvant_xfa::layout {

namespace {

using model::Node;

// The box is given a height of 0 because only the width steers the wrapping; the height needed is
// read from the result.
double text_height(const std::vector<model::Paragraph>& paragraphs, double width, const Ctx& c) {
    return text::layout(paragraphs, {0, 0, width, 0}, c.settings(), c.style(), {}).height;
}

// Fields of an exclusion group as nodes, so that the container rules measure them.
std::vector<Node> group_nodes(const model::ExclGroup& g) {
    std::vector<Node> out;
    out.reserve(g.fields.size());
    for (const auto& f : g.fields)
        out.emplace_back(f);
    return out;
}

// The maximum is applied last and wins over the minimum: a height of 10 with minimum 20 and
// maximum 15 gives 15. A maximum of 0 means no limit, and the result is never negative.
double limited(double v, const model::Common& c, bool apply_min) {
    if (apply_min && c.min_h) v = std::max(v, *c.min_h);
    if (c.max_h && *c.max_h > 0) v = std::min(v, *c.max_h);
    return std::max(v, 0.0);
}

} // namespace

// Empty for values that are neither plain nor rich text, such as images; callers use that to tell
// text from other content.
std::optional<std::vector<model::Paragraph>> paragraphs_of(const model::Value& v) {
    if (const auto* t = v.get<model::Value::Text>()) return text::plain(t->text);
    if (const auto* r = v.get<model::Value::Rich>()) return r->text.paragraphs;
    return std::nullopt;
}

std::string plain_text_of(const model::Value& v) {
    if (const auto* t = v.get<model::Value::Text>()) return t->text;
    if (const auto* r = v.get<model::Value::Rich>()) return r->text.plain();
    return {};
}

// An embedded value counts as content even though its run may have no text. Values that are not
// text, images included, count as blank, so a value that is not blank always has paragraphs.
bool is_blank_value(const model::Value& v) {
    if (const auto* t = v.get<model::Value::Text>()) return text::trim(t->text).empty();
    if (const auto* r = v.get<model::Value::Rich>()) {
        for (const auto& p : r->text.paragraphs)
            for (const auto& run : p.runs)
                if (run.embed || !text::trim(run.text).empty()) return false;
        return true;
    }
    return true;
}

// The entry point for all measuring; it guards the recursion and the cache, and measure_node does
// the work. Past the depth or visit limit it answers from the written sizes alone, with the given
// width and a height of 0 where none is written, and stores nothing.
Size Layouter::size_of(double width, const Node& node, const Ctx& ctx, std::uint64_t depth) {
    const auto& cm = node.common();
    // Cache hits count as visits too, and the counter stops at its maximum rather than wrapping
    // back below the limit.
    if (visits_ < UINT64_MAX) ++visits_;
    if (depth > kMaxDepth || visits_ > kMaxVisits)
        return {cm.w.value_or(width), cm.h.value_or(0)};
    // Only containers are cached. This also keeps the temporary field nodes of exclusion groups
    // out, whose addresses could be reused by other nodes.
    const bool cached =
        node.kind() == Node::Kind::Subform || node.kind() == Node::Kind::Area;
    // The node is known by its address, so the tree must stay in place while measured_ is in use.
    // The width is compared bit by bit, and the depth belongs to the key because the depth limit
    // can cut off the same subtree at one level and not at another.
    const auto key = std::tuple{reinterpret_cast<std::uintptr_t>(&node),
                                std::bit_cast<std::uint64_t>(width), depth};
    if (cached) {
        const auto it = measured_.find(key);
        // The style is not part of the key: an entry made under another style is measured again
        // and replaced.
        if (it != measured_.end() && it->second.ctx.same_style(ctx)) return it->second.size;
    }
    const Size size = measure_node(width, node, ctx, depth);
    if (cached) measured_.insert_or_assign(key, Measured{ctx, size});
    return size;
}

// Settles the width first, since text wrapping and with it the height depend on it, and then adds
// up the height for that width. It calls size_of for children, never itself, so that limits and
// cache apply at each level.
Size Layouter::measure_node(double W, const Node& node, const Ctx& ctx, std::uint64_t depth) {
    const auto& cm = node.common();
    // Measured as the first instance, whose size then stands for the others.
    const Ctx c = ctx.with_som(node, 0);
    const auto& m = cm.margin;
    double width = W;
    // A written width is taken even if it exceeds W; only max_w can reduce it.
    if (cm.w) {
        width = *cm.w;
    } else if (const auto* f = node.field()) {
        // Buttons with a text caption shrink to it; other fields without a width fill W.
        if (f->ui == model::UiKind::Button && f->caption) {
            const Ctx cc = c.merged(f->caption->font, f->caption->para);
            if (const auto nw = natural_width(f->caption->value, cc))
                width = std::min(*nw + m.left + m.right + f->ui_margin.left + f->ui_margin.right,
                                 W);
        }
    } else if (const auto* d = node.draw()) {
        // Text draws shrink to their longest unwrapped paragraph. An image has no natural width
        // and fills W.
        if (const auto nw = natural_width(d->value, c)) width = std::min(*nw + m.left + m.right, W);
    } else {
        const double r = std::max(W - m.left - m.right, 1.0);
        std::vector<Node> group_kids;
        std::span<const Node> kids;
        model::Layout lay = model::Layout::Position;
        const model::Subform* sub = node.subform();
        if (sub) {
            kids = sub->children;
            lay = sub->layout;
        } else if (const auto* a = node.area()) {
            kids = a->children;
        } else if (const auto* g = node.excl_group()) {
            group_kids = group_nodes(*g);
            kids = group_kids;
            lay = g->layout;
        }
        double content = 0;
        // The width reaches to the furthest right edge. The anchor is a fraction of the child's
        // size: x 100, width 40 and anchor 0.5 put the edge at 100 - 20 + 40 = 120.
        if (node.area() || lay == model::Layout::Position) {
            for (const auto& k : kids) {
                if (!shown(k)) continue;
                const auto s = size_of(r, k, c, depth + 1);
                content = std::max(content, k.common().x.value_or(0) -
                                                k.common().anchor.x * s.width + s.width);
            }
            content = std::min(content, r);
        } else if (lay == model::Layout::Table && sub && !sub->column_widths.empty()) {
            for (const double w : sub->column_widths)
                content += w;
            content = std::min(content, r);
        } else if (lay == model::Layout::Tb || lay == model::Layout::Table) {
            for (const auto& k : kids)
                if (shown(k)) content = std::max(content, size_of(r, k, c, depth + 1).width);
            content = std::min(content, r);
        } else {
            // Rows and left-to-right or right-to-left layouts stand side by side, so widths add
            // up. An excess of up to 0.05 is tolerated as in pack_lines; anything more means the
            // content wraps and takes the full width.
            for (const auto& k : kids)
                if (shown(k)) content += size_of(r, k, c, depth + 1).width;
            if (content > r + 0.05) content = r;
        }
        width = std::min(m.left + m.right + content, W);
    }
    if (cm.min_w) width = std::max(width, *cm.min_w);
    if (cm.max_w && *cm.max_w > 0) width = std::min(width, *cm.max_w);
    width = std::max(width, 0.0);

    // A written height ends the work here, so the contents are not measured at all.
    if (cm.h) return {width, limited(*cm.h, cm, true)};
    const double cw = std::max(width - m.left - m.right, 1.0);
    double content = 0;
    bool apply_min = true;
    switch (node.kind()) {
    case Node::Kind::Area:
        content = positioned_height(cw, node.area()->children, c, depth);
        break;
    case Node::Kind::Subform: {
        const auto& s = *node.subform();
        // A positioned subform's minimum height holds where its parent places it; stacked in
        // a flow it is as tall as what it holds, so the blank a designer left under a short
        // question does not push the rest of the form onto more pages.
        apply_min = s.layout == model::Layout::Position && !ctx.flows;
        switch (s.layout) {
        case model::Layout::Position:
            content = positioned_height(cw, s.children, c, depth);
            break;
        case model::Layout::Tb:
            for (const auto& k : s.children)
                if (shown(k))
                    content += static_cast<double>(instances(k, c.som)) *
                               size_of(cw, k, c, depth + 1).height;
            break;
        case model::Layout::Table: {
            const auto cols = columns(cw, s);
            for (const auto& k : s.children) {
                if (!shown(k)) continue;
                const auto* ks = k.subform();
                if (ks && ks->layout == model::Layout::Row)
                    content += cells(cw, k, cols, c, depth + 1).second;
                else
                    content += size_of(cw, k, c, depth + 1).height;
            }
            break;
        }
        case model::Layout::Row:
            // The row's height already holds its insets; they are added once more below.
            content = row_height(node, columns(cw, s), c, depth + 1, cw);
            break;
        case model::Layout::LrTb:
        case model::Layout::RlTb:
            // Both directions share the packing, since the height of the lines does not depend on
            // the side they start from.
            content = pack_instances(cw, s.children, c, depth, c.som).second;
            break;
        }
        break;
    }
    case Node::Kind::ExclGroup: {
        const auto& g = *node.excl_group();
        // Must stay a named vector: the measuring calls below look at these nodes through spans.
        const auto kids = group_nodes(g);
        if (g.layout == model::Layout::Position) {
            content = positioned_height(cw, kids, c, depth);
        } else if (g.layout == model::Layout::Tb) {
            for (const auto& k : kids)
                if (shown(k)) content += size_of(cw, k, c, depth + 1).height;
        } else {
            content = pack(cw, kids, c, depth).second;
        }
        break;
    }
    case Node::Kind::Draw: {
        const auto& v = node.draw()->value;
        if (const auto p = paragraphs_of(v)) {
            content = text_height(*p, cw, c);
        } else if (const auto* img = v.get<model::Value::Image>()) {
            // The height follows the image's proportions: 400 by 200 pixels in a width of 100
            // gives 50. An unreadable header, a width of 0 or a size beyond the limits makes the
            // draw square instead, which also rules out a division by zero.
            const auto px = image::header_size(img->data);
            if (px && px->first <= 65535 && px->second <= 65535 &&
                static_cast<std::uint64_t>(px->first) * px->second <= 20'000'000 && px->first)
                content = cw * px->second / px->first;
            else
                content = cw;
        }
        break;
    }
    case Node::Kind::Field:
        content = field_height(cw, *node.field(), c, depth);
        break;
    }
    const double height = m.top + m.bottom + content;
    return {width, limited(height, cm, apply_min)};
}

// Works out the height of the input part first and then fits the caption: above or below it adds
// its height, at the side the taller of the two counts.
double Layouter::field_height(double cw, const model::Field& f, const Ctx& c, std::uint64_t) {
    const double s = c.style().size;
    const auto& um = f.ui_margin;
    double height = 0;
    if (f.ui == model::UiKind::CheckButton) {
        // The check mark or one text line, whichever is taller: with font size 10 and no written
        // size it is 11.5.
        height = std::max(f.check_size.value_or(10), 1.15 * s);
    } else if (f.ui == model::UiKind::Button && f.caption && !is_blank_value(f.caption->value)) {
        const Ctx cc = c.merged(f.caption->font, f.caption->para);
        const auto p = paragraphs_of(f.caption->value);
        // The dereference relies on the blank test above, which only text and rich text can pass.
        // The caption is the button's face here, so no further caption space is added later.
        height = text_height(*p, std::max(cw - um.left - um.right, 1.0), cc) + um.top + um.bottom;
    } else {
        // The least height is one line, or three for multi-line fields. A single line at font size
        // 10 without margins takes 11.5 + 4 = 15.5.
        const double lines = f.multi_line ? 3 : 1;
        double t = 0;
        if (f.multi_line && f.ui == model::UiKind::TextEdit && f.common.name) {
            std::string value;
            // Non-blank data takes precedence over the field's own value, so the field grows with
            // the text that was filled in.
            if (const auto d = data_text(c.som); d && !text::trim(*d).empty())
                value = *d;
            else
                value = plain_text_of(f.value);
            if (!text::trim(value).empty()) {
                double r = 0;
                // Only a side caption narrows the text. An inline one is included, because
                // caption_reserve reports it as Left.
                if (const auto cr = caption_reserve(cw, f, c);
                    cr && (cr->first == model::Placement::Left ||
                           cr->first == model::Placement::Right))
                    r = cr->second;
                const bool non_interactive = f.access == model::Access::NonInteractive;
                // Fields open to input lose 4 of their width and are measured without horizontal
                // scaling, which can wrap the text into more lines than a non-interactive field
                // would have.
                const double pad = non_interactive ? 0 : 4;
                Ctx fc = c;
                if (!non_interactive) fc.horizontal_scale = 1;
                std::string_view body = value;
                // Trailing white space is dropped so that empty lines at the end add no height.
                // The view points into value, which must stay alive and unchanged until the text
                // is measured.
                while (!body.empty() && text::is_space(body.back()))
                    body.remove_suffix(1);
                t = text_height(text::plain(body),
                                std::max(cw - r - um.left - um.right - pad, 1.0), fc);
            }
        }
        height = um.top + um.bottom + std::max(s * 1.15 * lines, t) + 4;
    }
    if (const auto cr = caption_reserve(cw, f, c)) {
        switch (cr->first) {
        case model::Placement::Top:
        case model::Placement::Bottom:
            height += cr->second;
            break;
        case model::Placement::Left:
        case model::Placement::Right:
        case model::Placement::Inline: {
            // The caption may be dereferenced because caption_reserve returns a result only when
            // there is one.
            const Ctx cc = c.merged(f.caption->font, f.caption->para);
            double room = std::max(cw - cr->second, 1.0);
            // Without a written reserve, a check button's caption gets all the width the mark
            // leaves, not the width left over from its own estimate.
            if (f.ui == model::UiKind::CheckButton && !(f.caption->reserve && *f.caption->reserve > 0))
                room = std::max(cw - std::min(f.check_size.value_or(10), cw), 1.0);
            if (const auto p = paragraphs_of(f.caption->value))
                height = std::max(height, text_height(*p, room, cc));
            break;
        }
        }
    }
    return height;
}

// The width of the longest paragraph if nothing wraps, with indent and margins. Empty for values
// without text and for a width of 0, so that callers fall back to the full width.
std::optional<double> Layouter::natural_width(const model::Value& value, const Ctx& c) const {
    const auto paragraphs = paragraphs_of(value);
    if (!paragraphs) return std::nullopt;
    const auto style = c.style();
    std::size_t budget = text::kEmbedBudget;
    // Embedded values count: a draw of no width that shows "Page 2 of 8" must be as wide as
    // what it draws, or the drawing wraps it over whatever sits below it.
    const text::EmbedSource source = [this](std::string_view n, std::size_t max_len) {
        return embed(n, max_len);
    };
    double widest = 0;
    for (const auto& p : *paragraphs) {
        double sum = 0;
        for (const auto& w : text::words(p.runs, style, source, budget))
            sum += w.width;
        widest = std::max(widest, sum);
    }
    const double w = std::max(std::max(c.para.text_indent, 0.0) + c.para.margin_left +
                                  widest + c.para.margin_right,
                              0.0);
    if (w == 0) return std::nullopt;
    // The small surplus keeps rounding from wrapping the last word when the text is later laid out
    // in exactly this width.
    return w + 0.01;
}

// Gives the caption's side and the space it takes: a height for Top and Bottom, a width for Left
// and Right. Empty means that no space is set aside, as for hidden captions, buttons, and inline
// captions of check buttons.
std::optional<std::pair<model::Placement, double>>
Layouter::caption_reserve(double W, const model::Field& f, const Ctx& c) const {
    if (!f.caption) return std::nullopt;
    const auto& cap = *f.caption;
    if (cap.presence == model::Presence::Hidden || cap.presence == model::Presence::Inactive)
        return std::nullopt;
    if (f.ui == model::UiKind::Button) return std::nullopt;
    // A written reserve holds even if the caption is blank; without one, a blank caption takes
    // nothing.
    const bool own = cap.reserve && *cap.reserve > 0;
    if (!own && is_blank_value(cap.value)) return std::nullopt;
    if (cap.placement == model::Placement::Inline && f.ui == model::UiKind::CheckButton)
        return std::nullopt;
    const auto placement =
        cap.placement == model::Placement::Inline ? model::Placement::Left : cap.placement;
    if (own) return std::pair{placement, *cap.reserve};
    const Ctx cc = c.merged(cap.font, cap.para);
    if (placement == model::Placement::Top || placement == model::Placement::Bottom) {
        const auto p = paragraphs_of(cap.value);
        return std::pair{placement, p ? text_height(*p, std::max(W, 1.0), cc) : 0.0};
    }
    const double a = text::measure(plain_text_of(cap.value), cc.style());
    // A side caption may take at most 60 percent of the width: text 150 wide in a field of 200
    // would need 152 and gets 120.
    return std::pair{placement, std::min(2 + a, 0.6 * W)};
}

// The lowest bottom edge among placed children. With y 50, height 20 and a vertical anchor of 1
// that edge is 50 - 20 + 20 = 50. Each child is measured in the width to the right of its x, and
// one with no instances takes no room.
double Layouter::positioned_height(double W, std::span<const Node> nodes, const Ctx& c,
                                   std::uint64_t depth) {
    double h = 0;
    for (const auto& n : nodes) {
        if (!shown(n) || instances(n, c.som) == 0) continue;
        const auto& cm = n.common();
        const auto s = size_of(std::max(W - cm.x.value_or(0), 1.0), n, c, depth + 1);
        h = std::max(h, cm.y.value_or(0) - cm.anchor.y * s.height + s.height);
    }
    return h;
}

// Written widths are returned as they stand, whether or not they add up to width. Otherwise the
// width is shared equally among as many columns as the longest child subform has children; at
// least one, so the division is defined.
std::vector<double> Layouter::columns(double width, const model::Subform& s) const {
    if (!s.column_widths.empty()) return s.column_widths;
    std::size_t n = 1;
    for (const auto& c : s.children)
        if (const auto* cs = c.subform()) n = std::max(n, cs->children.size());
    return std::vector<double>(n, width / static_cast<double>(n));
}

// Places the shown children of a row from left to right and returns them with the row's height. A
// hidden child takes up no column, but each cell keeps its index in the full child list.
std::pair<std::vector<Cell>, double> Layouter::cells(double width, const Node& row,
                                                     const std::vector<double>& cols,
                                                     const Ctx& ctx, std::uint64_t depth) {
    std::vector<Cell> out;
    const Ctx rc = ctx.child(row);
    const auto* s = row.subform();
    double x = 0, tallest = 0;
    std::size_t column = 0;
    if (s)
        for (std::size_t i = 0; i < s->children.size(); ++i) {
            const auto& child = s->children[i];
            if (!shown(child)) continue;
            const std::uint64_t span = std::max<std::uint64_t>(child.common().col_span, 1);
            double cw = 0;
            // Past the last column a cell takes its own width or what is left of the row, never
            // less than 1 in the latter case.
            if (column >= cols.size()) {
                cw = child.common().w.value_or(std::max(width - x, 1.0));
            } else {
                // With columns of 100, 50 and 80, a first cell spanning two gets 150. A span
                // reaching past the end takes only the columns that exist.
                for (std::uint64_t k = 0; k < span && column + k < cols.size(); ++k)
                    cw += cols[column + k];
            }
            const double h = size_of(cw, child, rc, depth + 1).height;
            out.push_back({i, x, 0, cw, std::max(h, 0.0)});
            tallest = std::max(tallest, h);
            x += cw;
            // A span larger than the column count jumps straight past the end, since adding a huge
            // value could wrap around and restart at the first column.
            column = span > cols.size() ? cols.size() + 1 : column + span;
        }
    const auto& cm = row.common();
    // A written row height already includes the margins; otherwise they are added to the tallest
    // cell.
    const double h = cm.h ? *cm.h : tallest + cm.margin.top + cm.margin.bottom;
    return {std::move(out), limited(h, cm, true)};
}

double Layouter::row_height(const Node& row, const std::vector<double>& cols, const Ctx& ctx,
                            std::uint64_t depth, double width) {
    return cells(width, row, cols, ctx, depth).second;
}

std::pair<std::vector<Packed>, double> Layouter::pack_instances(double W,
                                                                std::span<const Node> nodes,
                                                                const Ctx& ctx,
                                                                std::uint64_t depth,
                                                                std::string_view som) {
    // Passing the path makes pack_lines repeat each node by its instance count; the null pointer
    // in pack places each shown node once.
    return pack_lines(W, nodes, ctx, depth, &som);
}

std::pair<std::vector<Packed>, double> Layouter::pack(double W, std::span<const Node> nodes,
                                                      const Ctx& ctx, std::uint64_t depth) {
    return pack_lines(W, nodes, ctx, depth, nullptr);
}

// Lines filled left to right; an item overshooting the width by at most 0.05 still fits.
std::pair<std::vector<Packed>, double> Layouter::pack_lines(double W, std::span<const Node> nodes,
                                                            const Ctx& ctx, std::uint64_t depth,
                                                            const std::string_view* som) {
    std::vector<Packed> out;
    double x = 0, y = 0, line = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        if (!shown(n)) continue;
        // Measured once per node and used for all its instances.
        const auto s = size_of(W, n, ctx, depth + 1);
        const auto count = som ? instances(n, *som) : 1;
        for (std::uint64_t k = 0; k < count; ++k) {
            // The test for x > 0 lets an item wider than W stand on a line of its own instead of
            // leaving an empty one before it. With W 100, widths of 60 and 40.03 share a line and
            // a following 10 starts the next.
            if (x > 0 && x + s.width > W + 0.05) {
                y += line;
                x = 0;
                line = 0;
            }
            out.push_back({i, k, x, y, s.width, std::max(s.height, 0.0)});
            x += s.width;
            line = std::max(line, s.height);
        }
    }
    // The height of the last line is not yet in y, which grows only when a line is closed.
    return {std::move(out), y + line};
}

} // namespace quorvant_xfa::layout
