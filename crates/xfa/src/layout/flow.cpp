// The flow: instances of subforms stacked down the content areas, blocks moved or cut at
// breaks, and tables flowed row by row with their header repeated.
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout/layouter.hpp"

#include "common.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

namespace quorvant_xfa::layout {

namespace {

using model::Node;

// A fixed height takes a subform out of the flow: it is then placed by flow_block as one block,
// not opened up child by child.
bool flowing(const Node& n) {
    const auto* s = n.subform();
    return s && (s->layout == model::Layout::Tb || s->layout == model::Layout::Table) &&
           !s->common.h;
}

bool is_row(const Node& n) {
    const auto* s = n.subform();
    return s && s->layout == model::Layout::Row;
}

XfaError too_deep() { return XfaError::message_of("the form is nested too deeply to lay out"); }

// The vertical extent an item claims when a block is cut; fills, lines and boxes claim none.
std::optional<std::pair<double, double>> extent_of(const items::Item& item) {
    if (const auto* t = item.get<items::Item::Text>())
        return std::pair{t->y - 0.8 * t->style.size, t->y + 0.2 * t->style.size};
    if (const auto* p = item.get<items::Item::Image>()) return std::pair{p->y, p->y + p->height};
    if (const auto* w = item.widget()) return std::pair{w->rect.y, w->rect.y + w->rect.height};
    if (const auto* a = item.get<items::Item::Arc>()) return std::pair{a->y, a->y + a->height};
    return std::nullopt;
}

// Moves an item in place. A line carries two end points and both must move, boxed kinds are
// reached through their box, and the last branch serves kinds that hold x and y directly.
void shift(items::Item& item, double dx, double dy) {
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, items::Item::Line>) {
                v.x1 += dx;
                v.x2 += dx;
                v.y1 += dy;
                v.y2 += dy;
            } else if constexpr (std::is_same_v<T, items::Item::Text>) {
                v.x += dx;
                v.y += dy;
            } else if constexpr (std::is_same_v<T, model::Boxed<items::RoundRect>>) {
                v->x += dx;
                v->y += dy;
            } else if constexpr (std::is_same_v<T, model::Boxed<items::Widget>>) {
                v->rect.x += dx;
                v->rect.y += dy;
            } else {
                v.x += dx;
                v.y += dy;
            }
        },
        item.v);
}

// An item waiting to be placed by split_block. When keep is set, it holds the top and bottom of
// the whole keep group and replaces the item's own extent, so the members of a group fall on the
// same side of a cut.
struct Pending {
    items::Item item;
    std::optional<std::pair<double, double>> keep;
};

} // namespace

// Tells how often a subform is laid out; other nodes count once. The data is asked only when the
// subform has a name and its maximum is not exactly 1, and a count of 0 falls back to the initial
// count. With 5 data entries and a maximum of 3 the result is 3.
std::uint64_t Layouter::instances(const Node& node, std::string_view parent_som) const {
    const auto* s = node.subform();
    if (!s) return 1;
    std::uint64_t n = 0;
    bool counted = false;
    if (data_ && s->common.name && s->occur.max != std::optional<std::uint64_t>(1)) {
        n = data_->count(data::path::data_path(form_, parent_som), *s->common.name);
        counted = n != 0;
    }
    if (!counted) n = s->occur.initial;
    if (s->occur.max) n = std::min(n, *s->occur.max);
    // An optional subform the data does not name is left out; one whose initial count was
    // written out keeps its one instance.
    if (n == 0) return s->occur.empty_without_data ? 0 : 1;
    // The last cap holds even for a subform without a maximum, so the data cannot drive the loops
    // of the callers past kMaxInstances.
    return std::min(n, kMaxInstances);
}

// Lays out the instances of a node, recursing into those that flow and handing the others to
// flow_block. Nesting past kMaxDepth is skipped without an error, while an exhausted visit budget
// ends the layout with one. The slot gives x and width; without one the current area does.
Result<void> Layouter::flow_subform(const Node& node,
                                    std::optional<std::pair<double, double>> slot,
                                    const Ctx& parent, std::uint64_t depth,
                                    std::uint64_t som_index) {
    const auto* s = node.subform();
    if (depth > kMaxDepth || !s) return {};
    if (visits_ > kMaxVisits) return std::unexpected(too_deep());
    // The break is passed over while the area is unused and its content_area is 0, so a form that
    // opens with a break does not begin with an empty area. Both breaks act once per node, not
    // once per instance.
    if (s->break_before && area_ && (area_->used || area_->content_area != 0))
        QV_TRY(break_frames(true, 0));
    const auto n = instances(node, parent.som);
    warn_truncated(node, parent.som, n);
    for (std::uint64_t i = 0; i < n; ++i) {
        if (!visit()) return std::unexpected(too_deep());
        const Ctx ctx = parent.with_som(node, som_index + i);
        // Read again for each instance, because the one before may have moved the flow to an area
        // with another x or width.
        const auto [x0, w0] =
            slot ? *slot : (area_ ? std::pair{area_->x, area_->width} : std::pair{0.0, 612.0});
        double width = s->common.w.value_or(w0);
        if (s->common.min_w) width = std::max(width, *s->common.min_w);
        if (s->common.max_w && *s->common.max_w > 0) width = std::min(width, *s->common.max_w);
        // The slot has the last word: a width of 700 in a slot of 540 becomes 540. The maximum is
        // applied after the minimum and so wins over it, and a maximum of 0 counts as none.
        width = std::min(std::max(width, 0.0), std::max(w0, 1.0));
        if (!flowing(node)) {
            // The parent context is passed here, not ctx, because measuring adds this node's own
            // step to the path itself.
            const auto size = size_of(width, node, parent, depth);
            QV_TRY(flow_block(node, parent, depth, som_index + i, x0, width, size.height));
            continue;
        }
        const auto& m = s->common.margin;
        // Decided once, so that close_frame is matched with open_frame even if area_ changes while
        // the children flow.
        const bool framed = area_.has_value();
        if (framed) open_frame(*s, x0, width);
        const double cx = x0 + m.left;
        const double cw = std::max(width - m.right - m.left, 1.0);
        if (s->layout == model::Layout::Table) {
            QV_TRY(flow_table(*s, ctx, depth, cx, cw));
        } else {
            const auto indices = model::SomIndices::of(s->children);
            for (std::size_t k = 0; k < s->children.size(); ++k) {
                const auto& child = s->children[k];
                if (!shown(child)) continue;
                // A flowing child runs its own instances and may break between its children; any
                // other child goes down in blocks that move or are cut as a unit.
                if (flowing(child)) {
                    QV_TRY(flow_subform(child, std::pair{cx, cw}, ctx, depth + 1, indices[k]));
                } else {
                    QV_TRY(flow_blocks(child, ctx, depth + 1, indices[k], cx, cw));
                }
            }
        }
        if (area_) area_->cursor += std::max(m.bottom, 0.0);
        if (framed) QV_TRY(close_frame());
    }
    if (s->break_after) QV_TRY(break_frames(true, 0));
    return {};
}

// Places one block of height h at the cursor. It is first moved on whole if a full area could hold
// it, then drawn, and only handed to split_block if what was drawn still does not fit.
Result<void> Layouter::flow_block(const Node& node, const Ctx& ctx, std::uint64_t depth,
                                  std::uint64_t som_index, double x, double w, double h) {
    // With an area 700 high ending at 750 and the cursor at 600, a block of 200 would reach 800
    // and moves on. An unused area is not left, since moving would gain nothing, and a block
    // taller than an area stays and is cut.
    if (area_ && h <= area_->height + 0.01 && area_->cursor + h > area_->bottom() + 0.01 &&
        area_->used)
        QV_TRY(break_frames(false, h));
    // Marks where this block's items begin on the last page. It has to follow the break above,
    // which may change the page, and the keep groups are cleared so that those found afterwards
    // belong to this block alone.
    const std::size_t first = last_count();
    keeps_.clear();
    const double top = area_ ? area_->cursor : 0;
    QV_TRY(draw_node(node, {x, top, w, std::max(h, 0.0)}, ctx, depth, som_index));
    // The measured height may be less than what was drawn, so the bottom is lowered to the deepest
    // text, image or widget.
    double bottom = top + h;
    // A node of fixed height is that tall whatever it holds: content past its bottom overflows
    // it and moves nothing, so a field taller than the page inside it cuts no page.
    const bool fixed_height = node.common().h.has_value();
    if (!pages_.empty() && !fixed_height)
        for (std::size_t k = first; k < pages_.back().items.size(); ++k) {
            const auto& item = pages_.back().items[k];
            if (const auto* t = item.get<items::Item::Text>())
                bottom = std::max(bottom, t->y + 0.2 * t->style.size);
            else if (const auto* p = item.get<items::Item::Image>())
                bottom = std::max(bottom, p->y + p->height);
            else if (const auto* wd = item.widget())
                bottom = std::max(bottom, wd->rect.y + wd->rect.height);
        }
    if (pages_.empty()) return {};
    const double area_bottom = area_ ? area_->bottom() : 792;
    // The height is held against the area but the drawn content only against the page: in an area
    // ending at 750 on a page of 792, text reaching 770 stays whole. The cursor advances by h, not
    // by the overflow.
    if (top + h <= area_bottom + 0.01 && bottom <= pages_.back().height + 0.01) {
        keeps_.clear();
        if (area_) {
            area_->cursor += std::max(h, 0.0);
            area_->used = true;
            mark_frames_broken_past(area_->cursor);
        }
        return {};
    }
    // The block's items are taken off the page before splitting, as split_block pushes every piece
    // again in its final place.
    auto& last = pages_.back().items;
    std::vector<items::Item> taken(std::make_move_iterator(last.begin() + first),
                                   std::make_move_iterator(last.end()));
    last.erase(last.begin() + first, last.end());
    return split_block(std::move(taken), top, bottom, first);
}

// Spreads a drawn block over as many areas as it needs. Each pass picks a cut, emits what lies
// above it, and carries the rest to the next area. Items keep the coordinates they were drawn with
// until they are emitted; vshift and hshift translate them to the current area.
Result<void> Layouter::split_block(std::vector<items::Item> taken, double top, double bottom,
                                   std::size_t first) {
    // The items live in `store` (pieces cut off are appended); each pass walks the indices of
    // those still pending, in their order, so a block spread over many pages is moved once.
    std::vector<Pending> store;
    store.reserve(taken.size());
    for (auto& item : taken)
        store.push_back({std::move(item), std::nullopt});
    const double limit = area_ ? area_->height + 0.01 : 792.01;
    for (const auto& g : keeps_) {
        // A group taller than an area could never be kept whole, so it is ignored. The test
        // against first also keeps the unsigned subtraction below from wrapping.
        if (g.bottom - g.top > limit || g.first < first) continue;
        const std::size_t a = g.first - first, b = g.end - first;
        if (b > store.size()) continue;
        for (std::size_t k = a; k < b; ++k)
            store[k].keep = std::pair{g.top, g.bottom};
    }
    keeps_.clear();
    std::vector<std::size_t> pending(store.size());
    for (std::size_t k = 0; k < pending.size(); ++k)
        pending[k] = k;
    std::vector<std::size_t> later;
    std::vector<std::pair<double, double>> extents;
    // With a cut at 740 and the next area starting at 50, vshift becomes 690: an item drawn at 740
    // lands at 50, and an area bottom of 750 corresponds to 1440 in drawn coordinates.
    double vshift = 0, hshift = 0;
    const double start_x = area_ ? area_->x : 0;
    bool first_pass = true;
    double prev = top;
    for (;;) {
        const double area_top = area_ ? area_->y : 0;
        const double area_bottom = area_ ? area_->bottom() : 792;
        double cut = std::numeric_limits<double>::infinity();
        // In an area less than 1 high the cut stays infinite, so nothing is divided there and the
        // passes do not go on through areas that can take nothing.
        if (!(area_ && area_->height < 1)) {
            const double plain_cut = vshift + area_bottom;
            cut = plain_cut;
            extents.clear();
            for (const std::size_t k : pending) {
                const auto& p = store[k];
                const auto e = p.keep ? p.keep : extent_of(p.item);
                if (e && e->first < cut - 0.01) extents.push_back(*e);
            }
            // Sorted from the lowest top upwards, so one walk is enough: each lift of the cut can
            // only affect items that start higher. The strong order stays consistent even for NaN,
            // which a plain comparison would not.
            std::stable_sort(extents.begin(), extents.end(), [](const auto& x, const auto& y) {
                return std::strong_order(x.first, y.first) > 0;
            });
            // A straddling item pulls the cut up to its top. From a cut of 750, an item spanning
            // 745 to 757 lifts it to 745, and then one spanning 740 to 748 lifts it to 740.
            for (const auto& [t, b] : extents)
                if (t < cut - 0.01 && b > cut + 0.01) cut = t;
            // The cut has been lifted to where this pass began, so nothing would be placed. On the
            // first pass in a partly filled area the whole block moves on; otherwise the cut
            // returns to the area's bottom, and the item that blocked it stays and runs past. This
            // keeps each pass advancing.
            if (prev + 0.01 >= cut) {
                if (first_pass && area_ && area_->used && area_top + 0.01 < prev)
                    cut = prev;
                else
                    cut = plain_cut;
            }
        }
        later.clear();
        // Appends the part below the cut as a new pending piece and keeps the upper part.
        auto cut_in_two = [&](std::size_t k, items::Item upper, items::Item lower) {
            store[k].item = std::move(upper);
            store.push_back({std::move(lower), std::nullopt});
            later.push_back(store.size() - 1);
            return k;
        };
        std::vector<std::size_t> now;
        for (const std::size_t k : pending) {
            auto& p = store[k];
            // Group members are judged by the group's top and are not cut, not even fills and
            // lines.
            if (p.keep) {
                (p.keep->first < cut - 0.01 ? now : later).push_back(k);
                continue;
            }
            auto& item = p.item;
            if (auto* f = item.get<items::Item::Fill>()) {
                if (f->y + f->height <= cut + 0.01) {
                    now.push_back(k);
                } else if (f->y >= cut - 0.01) {
                    later.push_back(k);
                } else {
                    // A fill from 700 to 800 cut at 750 becomes two pieces of height 50.
                    items::Item::Fill upper = *f, lower = *f;
                    upper.height = std::max(cut - f->y, 0.0);
                    lower.y = cut;
                    lower.height = std::max(f->y + f->height - cut, 0.0);
                    now.push_back(cut_in_two(k, items::Item{upper}, items::Item{lower}));
                }
            } else if (auto* l = item.get<items::Item::Line>()) {
                // The ends are ordered by height first, since a line may be drawn upwards. A
                // horizontal line lying exactly on the cut goes to the next area.
                const bool first_up = l->y1 <= l->y2;
                const double ux = first_up ? l->x1 : l->x2, uy = first_up ? l->y1 : l->y2;
                const double lx = first_up ? l->x2 : l->x1, ly = first_up ? l->y2 : l->y1;
                if (uy >= cut) {
                    later.push_back(k);
                } else if (ly <= cut) {
                    now.push_back(k);
                } else {
                    // The crossing point by interpolation: a line from (0, 700) to (100, 800) cut
                    // at 750 is divided at x 50. The divisor cannot be 0, because here uy is above
                    // the cut and ly below it.
                    const double cx = ux + (lx - ux) * (cut - uy) / (ly - uy);
                    items::Item::Line upper = *l, lower = *l;
                    upper.x1 = ux;
                    upper.y1 = uy;
                    upper.x2 = cx;
                    upper.y2 = cut;
                    lower.x1 = cx;
                    lower.y1 = cut;
                    lower.x2 = lx;
                    lower.y2 = ly;
                    now.push_back(cut_in_two(k, items::Item{upper}, items::Item{lower}));
                }
            } else if (auto* bx = item.get<model::Boxed<items::RoundRect>>()) {
                const auto& r = **bx;
                if (r.y + r.height <= cut + 0.01) {
                    now.push_back(k);
                } else if (r.y >= cut - 0.01) {
                    later.push_back(k);
                } else {
                    // Each half keeps the radii of its outer corners, limited to its own height,
                    // and gets square corners and an open edge along the cut.
                    items::RoundRect upper = r, lower = r;
                    upper.height = std::max(cut - r.y, 0.0);
                    upper.radii[0] = std::min(r.radii[0], upper.height);
                    upper.radii[1] = std::min(r.radii[1], upper.height);
                    upper.radii[2] = upper.radii[3] = 0;
                    upper.open_bottom = true;
                    lower.y = cut;
                    lower.height = std::max(r.y + r.height - cut, 0.0);
                    lower.radii[0] = lower.radii[1] = 0;
                    lower.radii[2] = std::min(r.radii[2], lower.height);
                    lower.radii[3] = std::min(r.radii[3], lower.height);
                    lower.open_top = true;
                    now.push_back(cut_in_two(k, items::Item{model::Boxed<items::RoundRect>(upper)},
                                             items::Item{model::Boxed<items::RoundRect>(lower)}));
                }
            } else {
                // Text, images, widgets and arcs are not divided: whichever side their top falls
                // on takes them whole.
                const auto e = extent_of(item);
                (e && e->first < cut - 0.01 ? now : later).push_back(k);
            }
        }
        // Emitted in pending order, which preserves the order in which the items were drawn.
        for (const std::size_t k : now) {
            auto& item = store[k].item;
            shift(item, hshift, -vshift);
            if (!pages_.empty()) QV_TRY(push(std::move(item)));
        }
        if (later.empty()) {
            // The block's bottom in the coordinates of the current area. The cursor neither moves
            // back up nor passes the area's bottom, even where content overflowed.
            const double last_bottom = bottom - vshift;
            if (area_) {
                area_->cursor = std::max(area_->cursor, std::min(last_bottom, area_->bottom()));
                area_->used = true;
            }
            mark_frames_broken_past(last_bottom);
            return {};
        }
        // `later` is in the order of the pending items, each cut piece in its item's place.
        std::swap(pending, later);
        // The shifts must be worked out after this call, as they depend on the area it makes
        // current. hshift keeps the distance from the area's left edge: from an area at 36 to one
        // at 300, items move by 264.
        QV_TRY(next_area());
        vshift = cut - (area_ ? area_->y : 0);
        hshift = area_ ? area_->x - start_x : 0;
        prev = cut;
        first_pass = false;
    }
}

// Flows a table's children in order. Rows are placed whole and never go through split_block; after
// a break caused by a row, the header row named by overflow_leader is drawn again above it.
Result<void> Layouter::flow_table(const model::Subform& table, const Ctx& ctx, std::uint64_t depth,
                                  double x, double width) {
    const auto cols = columns(width, table);
    const Node* header = nullptr;
    std::uint64_t header_index = 0;
    const auto indices = model::SomIndices::of(table.children);
    if (table.overflow_leader)
        for (std::size_t k = 0; k < table.children.size(); ++k) {
            const auto& c = table.children[k];
            if (is_row(c) && c.common().name == table.overflow_leader) {
                header = &c;
                header_index = indices[k];
                break;
            }
        }
    // Measured once and reused for every repeat; without a header nothing is reserved.
    const double h_hdr = header ? cells(width, *header, cols, ctx, depth).second : 0;
    for (std::size_t k = 0; k < table.children.size(); ++k) {
        const auto& child = table.children[k];
        if (!shown(child)) continue;
        if (flowing(child)) {
            // A nested flowing subform takes the full table width rather than the columns.
            QV_TRY(flow_subform(child, std::pair{x, width}, ctx, depth + 1, indices[k]));
        } else if (is_row(child)) {
            const auto n = instances(child, ctx.som);
            warn_truncated(child, ctx.som, n);
            // The header row does not repeat above itself; it is drawn in its own place like any
            // other row.
            const bool repeat = header && header != &child;
            const double reserve = repeat ? h_hdr : 0;
            for (std::uint64_t i = 0; i < n; ++i) {
                const double h_row = cells(width, child, cols, ctx, depth + 1).second;
                if (area_ && area_->cursor + h_row > area_->bottom() + 0.01 && area_->used) {
                    if (h_row <= area_->height + 0.01) {
                        // Header and row are asked for together: with a header of 20 and a row of
                        // 30 the break is told 50, so that the header is not left alone at the
                        // bottom. A row taller than the area just moves to the next one and
                        // overflows there.
                        QV_TRY(break_frames(false, reserve + h_row));
                    } else {
                        QV_TRY(next_area());
                    }
                    if (repeat) {
                        const double y = area_ ? area_->cursor : 0;
                        QV_TRY(draw_row(*header, cols, {x, y, width, std::max(h_hdr, 0.0)}, ctx,
                                        depth + 1, header_index));
                        if (area_) {
                            area_->cursor += std::max(h_hdr, 0.0);
                            area_->used = true;
                            mark_frames_broken_past(area_->cursor);
                        }
                    }
                }
                // Read only now, because a break and a repeated header both move the cursor.
                const double y = area_ ? area_->cursor : 0;
                QV_TRY(draw_row(child, cols, {x, y, width, std::max(h_row, 0.0)}, ctx, depth + 1,
                                indices[k] + i));
                if (area_) {
                    area_->cursor += std::max(h_row, 0.0);
                    area_->used = true;
                    mark_frames_broken_past(area_->cursor);
                }
            }
        } else {
            QV_TRY(flow_blocks(child, ctx, depth + 1, indices[k], x, width));
        }
    }
    return {};
}

// A node that does not flow placed as one block, or, for a repeating subform, one block per
// instance: each instance is a block of its own, so that none is lost and each may move on to
// the next area by itself.
Result<void> Layouter::flow_blocks(const Node& node, const Ctx& ctx, std::uint64_t depth,
                                   std::uint64_t som_index, double x, double width) {
    // Measured once, as the size is shared by all instances; only the path index differs between
    // them.
    const auto size = size_of(width, node, ctx, depth);
    const auto n = node.subform() ? instances(node, ctx.som) : 1;
    if (n > 1) warn_truncated(node, ctx.som, n);
    for (std::uint64_t i = 0; i < n; ++i)
        QV_TRY(flow_block(node, ctx, depth, som_index + i, x, size.width, size.height));
    return {};
}

} // namespace quorvant_xfa::layout
