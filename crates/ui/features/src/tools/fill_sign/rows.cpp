// The two rows of the saved signature and initials in the Fill & Sign tool panel and menu:
// an "Add" button while nothing is saved, else the saved item as a tile with its change and
// remove buttons.

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/fill_sign/items.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "quorvant_ui/tools/section_seams.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::fill_sign {

namespace {

namespace qt = quorvant_toolkit;

// The strings of one row. `place`, `change` and `remove` are what the row returns when that part
// is clicked; `what` also serves as the id of the tile.
struct Kind {
    std::string_view what;  // untranslated, also in the texture name
    std::string_view place, change, remove;
};
constexpr std::array<Kind, 2> kKinds{{
    {"signature", "sign.fill.signature", "sign.fill.signature.change", "sign.fill.signature.remove"},
    {"initials", "sign.fill.initials", "sign.fill.initials.change", "sign.fill.initials.remove"},
}};

// The inserted word is translated on its own first, then put into the translated sentence.
std::string with_what(std::string_view text, std::string_view what) {
    return i18n::fmt(i18n::t(text), {{"what", std::string(i18n::t(what))}});
}

// Shows one row and returns the command clicked in this frame, or nothing. The views point into
// the constant `kKinds`, so they stay valid after the frame.
std::optional<std::string_view> row(qt::Ui& ui, const theme::Tokens& t, const Kind& k,
                                    const std::optional<SavedSig>& saved, PreviewSlot& slot, float width) {
    std::optional<std::string_view> chosen;
    if (!saved) {
        if (widgets::ghost_button_sized(ui, "plus", with_what("Add {what}", k.what), 30).clicked()) chosen = k.place;
        return chosen;
    }
    ui.horizontal([&](qt::Ui& r) {
        // Within the space there is, so that the two buttons beside the tile stay in view.
        const float tile_w = std::max(std::min(width, r.available_size().x) - 68, 140.0f);
        // The id comes from `what`, which keeps the tiles of the two rows apart. With 248 of space
        // the tile is 248 - 68 = 180 wide; below 208 it stops shrinking at 140.
        const qt::Response tile = r.allocate_with_id(r.make_id(k.what), {tile_w, 52}, qt::Sense::clicks());
        const qt::Painter p = r.painter();
        p.rect(tile.rect, qt::CornerRadius::same(4), qt::Color::white(),
               qt::Stroke{1, tile.hovered ? t.accent.color() : t.border.color()}, qt::StrokeKind::Inside);
        // A tile of 180 by 52 leaves 164 by 36 for the item.
        const qt::Rect inner{tile.rect.min + qt::Vec2{8, 8}, tile.rect.max - qt::Vec2{8, 8}};
        // Clipped because strokes are fitted by their points, so half of the line's thickness can
        // reach past the edge. The name is "saved-signature" or "saved-initials", one texture for
        // each row.
        paint_saved(p.with_clip(inner), inner, *saved, slot, std::string("saved-") + std::string(k.what));
        r.access_node(tile, qt::Role::Button, with_what("Use {what}", k.what));
        qt::tooltip(r, tile, with_what("Place saved {what}", k.what));
        if (tile.clicked()) chosen = k.place;
        // The buttons centred beside the tile.
        r.vertical([&](qt::Ui& c) {
            // Half of what the 26 high buttons leave of the 52 high tile: (52 - 26) / 2 = 13. It
            // must follow if either height changes.
            c.add_space(13);
            c.horizontal([&](qt::Ui& b) {
                if (widgets::icons::button(b, "pencil", false, with_what("Change {what}", k.what), 26).clicked())
                    chosen = k.change;
                if (widgets::icons::button(b, "x", false, with_what("Remove saved {what}", k.what), 26).clicked())
                    chosen = k.remove;
            });
        });
    });
    ui.add_space(4);
    return chosen;
}

}  // namespace

// Lays out both rows and passes on the command of the one that was clicked. The preview slots live
// in the window's items, not here, so the textures last from frame to frame and are not rebuilt
// each time.
std::optional<std::string_view> signature_entries(qt::Ui& ui, const std::optional<SavedSig>& signature,
                                                  const std::optional<SavedSig>& initials,
                                                  const theme::Tokens& t) {
    WindowItems& items = window_items(ui.ctx());
    Previews& slots = items.previews;
    // Whatever the panel or menu offers, the rows are planned for 240 to 248; `row` then narrows
    // the tile if less is really available.
    const float width = std::clamp(ui.available_size().x, 240.0f, 248.0f);
    std::optional<std::string_view> chosen;
    ui.vertical([&](qt::Ui& col) {
        // Each row has its own slot. Sharing one would make the two items replace each other's
        // texture in every frame.
        if (auto c = row(col, t, kKinds[0], signature, slots.signature_row, width))
            chosen = c;
        if (auto c = row(col, t, kKinds[1], initials, slots.initials_row, width))
            chosen = c;
    });
    return chosen;
}

}  // namespace quorvant_ui::tools::fill_sign
