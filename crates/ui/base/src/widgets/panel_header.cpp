// The header row of a side pane's view, repeated from its last pass while it stays still, and
// the one-line label cut with "…" that the panes' rows use.

#include "quorvant_ui/widgets/panel_header.hpp"

#include <algorithm>
#include <string>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::widgets {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kHeaderButton = 26;

// The row of the header: the leading button, the title and Close.
void header_row(qt::Ui& ui, const theme::Tokens& t, std::string_view title,
                const HeaderButton* leading, HeaderClicks& out) {
    ui.horizontal([&](qt::Ui& row) {
        if (leading) {
            out.leading =
                icons::button(row, leading->icon, false, leading->tooltip, kHeaderButton).clicked();
        }
        // The title's box takes what the close button and one spacing leave.
        const float room = std::max(row.available_size().x - kHeaderButton - row.spacing().x, 1.0f);
        const qt::Response box = row.allocate({room, kHeaderButton}, qt::Sense::hover());
        qt::LabelFont f;
        f.family = "semibold";
        f.size = 15.5f;
        const float w = text_width(row.ctx(), title, f);
        const float x = row.right_to_left() ? box.rect.max.x - std::min(w, room) : box.rect.min.x;
        const qt::Rect tr = box.rect;
        bool cut = false;
        row.put(tr, [&](qt::Ui& u) {
            cut = row_label(u, title, f, t.text.color(), x, tr.center().y, room);
        });
        row.access_node(box, qt::Role::Label, title);
        if (cut) qt::tooltip(row, box, title);
        out.close = icons::button(row, "x", false, i18n::t("Close panel"), kHeaderButton).clicked();
    });
}

}  // namespace

HeaderClicks panel_header(qt::Ui& ui, std::string_view english_title, const HeaderButton* leading) {
    HeaderClicks out;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const std::string_view title = i18n::t(english_title);
    // A still header repeats its last pass's output: its title, button and theme. Its clicks
    // come only with input, which draws it.
    qt::RegionKey key;
    key.add(title).add(t.dark).add(leading != nullptr);
    if (leading) key.add(leading->icon).add(leading->tooltip);
    key.add(i18n::t("Close panel"));
    qt::replay_region(ui, ui.make_id("header-output"), key.value(), [&](qt::Ui& header) {
        header_row(header, t, title, leading, out);
    });
    ui.add_space(4);
    ui.separator();
    ui.add_space(6);
    // What a click changes shows in the pane drawn before it only in another pass.
    if (out.leading || out.close) ui.ctx().request_repaint();
    return out;
}

bool row_label(qt::Ui& ui, std::string_view text, const qt::LabelFont& f, qt::Color colour, float x,
               float y, float max_width) {
    qt::Context& ctx = ui.ctx();
    const float width = std::max(max_width, 1.0f);
    if (text.empty()) return false;
    if (text_width(ctx, text, f) <= width) {
        row_text(ui, text, f, colour, x, y, width + 1);
        return false;
    }
    // The longest prefix (on a character boundary) that fits with "…", by halving.
    std::size_t lo = 0, hi = text.size();
    auto boundary = [&](std::size_t n) {
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        return n;
    };
    while (lo < hi) {
        const std::size_t mid = boundary(lo + (hi - lo + 1) / 2);
        if (mid <= lo) break;
        if (text_width(ctx, std::string(text.substr(0, mid)) + "\u2026", f) <= width) {
            lo = mid;
        } else {
            hi = mid - 1;
            hi = boundary(hi);
        }
    }
    const std::string shown = std::string(text.substr(0, lo)) + "\u2026";
    row_text(ui, shown, f, colour, x, y, text_width(ctx, shown, f) + 1);
    return true;
}

}  // namespace quorvant_ui::widgets
