// The Comments pane's header menus: "More options" (list order, collapsing the page groups and
// the document-wide comment commands) and "Filter comments" (check boxes over the five hidden
// lists of the tab's CommentView, offered from the whole document every frame).

#include <algorithm>
#include <array>
#include <cmath>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/comment_filters.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::comments_panel {

namespace {

namespace qt = quorvant_toolkit;
namespace cf = comment_filters;
using quorvant_ui::tools::comments::state::SortOrder;

// Two icon buttons are drawn here, along with the popup that each of them toggles. Choices about
// the list itself go straight into view.comments, where the pane body reads them, while a
// document-wide command is only returned by name and left to the caller to carry out. Each popup
// has an id derived from the surrounding Ui, and toggling, drawing and closing must use that same
// id. A choice in the options popup closes it through its own close call; the filter popup has no
// such call.
constexpr float kButton = 26;
constexpr float kOptionsWidth = 220;
constexpr float kFilterWidth = 200;
constexpr float kSwatch = 12;

// Lines the menu up with the right edge of its button: for a button ending at x 500 and y 40, a
// width of 220 puts the corner at (280, 44). A click inside does not close the popup, so a row
// that ends the interaction has to close it itself.
qt::PopupOptions below(const qt::Response& b, float width) {
    qt::PopupOptions po;
    po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    po.min_width = width;
    po.pos = qt::Vec2{b.rect.max.x - width, b.rect.max.y + 4};
    return po;
}

// The channel as the colour key writes it: × 255, clamped, truncated.
std::uint8_t key_channel(float c) {
    const double v = static_cast<double>(c) * 255.0;
    // NaN is tested first because clamp would pass it through, and converting NaN or an
    // out-of-range value to an integer is undefined. The cast truncates, so 0.5 gives 127.5 and
    // then 127.
    return static_cast<std::uint8_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0));
}

// One check box row over a hidden list; the menu stays open.
void filter_row(qt::Ui& m, std::vector<std::string>& list, std::string_view key, std::string_view label) {
    // The state is read from the list anew in every frame and written back only on a click, so the
    // list stays the single record of what is hidden.
    bool on = cf::shown(list, key);
    if (widgets::check_box(m, on, label).clicked()) {
        cf::set_shown(list, key, on);
        m.ctx().request_repaint();
    }
}

void section(qt::Ui& m, std::string_view title, bool first) {
    if (!first) m.separator();
    m.label(i18n::t(title));
}

// The result is empty except in the frame in which a command item is clicked. The popup body runs
// within this call, which is why its lambdas can capture locals by reference.
std::optional<std::string> more_options(qt::Ui& ui, const DocInfo& document, canvas::DocView& view,
                                        bool comments_hidden) {
    std::optional<std::string> chosen;
    auto& cv = view.comments;
    const qt::Id id = ui.id().with("comment-options");
    const qt::Response b = widgets::icons::button(ui, "ellipsis", false, i18n::t("More options"), kButton);
    if (b.clicked()) ui.ctx().toggle_popup(id);
    qt::popup(ui, id, b, below(b, kOptionsWidth), [&](qt::Ui& m) {
        auto close = [&] { m.ctx().close_popup(id); };
        m.label(i18n::t("Sort by"));
        static constexpr std::array<std::pair<SortOrder, std::string_view>, 5> kOrders{{
            {SortOrder::Page, "Page"},
            {SortOrder::Author, "Author"},
            {SortOrder::Date, "Date"},
            {SortOrder::Type, "Type"},
            {SortOrder::Colour, "Colour"},
        }};
        for (const auto& [order, text] : kOrders) {
            if (widgets::radio(m, cv.sort == order, i18n::t(text)).clicked()) {
                cv.sort = order;
                close();
            }
        }
        // The pane draws page headers and honours collapsed_pages only in page order, so these
        // items would have no visible effect in the others. The collapsed set is kept when the
        // order changes and applies again on return.
        if (cv.sort == SortOrder::Page) {
            m.separator();
            if (qt::menu_item(m, i18n::t("Collapse all pages")).clicked()) {
                // Replaces the whole set, computed from all annotations and not just those that
                // pass the search and the filters.
                cv.collapsed_pages = cf::comment_pages(document.annotations);
                close();
            }
            if (qt::menu_item(m, i18n::t("Expand all pages")).clicked()) {
                cv.collapsed_pages.clear();
                close();
            }
        }
        m.separator();
        auto command = [&](std::string_view text, std::string_view cmd) {
            if (qt::menu_item(m, i18n::t(text)).clicked()) {
                chosen = std::string(cmd);
                close();
            }
        };
        // Both labels send the same command; only the wording follows comments_hidden.
        command(comments_hidden ? "Show all comments" : "Hide all comments", "comment.hide_all");
        command("Create PDF comment summary\u2026", "comment.summarize");
        command("Export all to data file\u2026", "comment.export");
        command("Import comments\u2026", "comment.import");
        m.separator();
        command("Flatten comments", "comment.flatten");
    });
    return chosen;
}

void filter_menu(qt::Ui& ui, const DocInfo& document, canvas::DocView& view) {
    auto& cv = view.comments;
    const qt::Id id = ui.id().with("comment-filters");
    // The button's state comes from any_hidden, so it tells of a filter in force even while the
    // menu is closed.
    const qt::Response b =
        widgets::icons::button(ui, "filter", cf::any_hidden(cv), i18n::t("Filter comments"), kButton);
    if (b.clicked()) ui.ctx().toggle_popup(id);
    // The menu hangs below its button at every opening and scrolls within the room down to the
    // window's bottom edge, so that it never outgrows the window or jumps once it is measured.
    const qt::Rect screen = ui.ctx().input().screen_rect;
    // The 4 repeats the gap used in below() and must change with it. With a window 800 high, a
    // button ending at 60 and a margin of 6, the room is 800 - 64 - 12 - 8 = 716; the floor of 120
    // takes over when little is left.
    const float room = std::max(screen.max.y - (b.rect.max.y + 4) - 2 * ui.style().spacing.menu_margin - 8,
                                120.0f);
    qt::popup(ui, id, b, below(b, kFilterWidth), [&](qt::Ui& outer) {
      qt::ScrollOptions so;
      so.id = id.with("scroll");
      so.max_height = room;
      qt::scroll_area(outer, so, [&](qt::Ui& m) {
        // Offered from the whole document as it is now; search and filters do not apply.
        const cf::Values values = cf::values(document.annotations);
        section(m, "Type", true);
        for (const std::string& kind : values.kinds) filter_row(m, cv.hidden_kinds, kind, i18n::t(kind));
        section(m, "Author", false);
        for (const std::string& author : values.authors) {
            // Only the label is replaced for an empty author; the key stored in the hidden list
            // stays the empty string.
            const std::string_view label = author.empty() ? i18n::t("Unknown author") : std::string_view(author);
            // The prefix keeps ids apart between sections: an author named "Accepted" must not
            // share an id with the status of that name.
            m.push_id("author-" + author, [&](qt::Ui& r) { filter_row(r, cv.hidden_authors, author, label); });
        }
        section(m, "Status", false);
        // This list is fixed, so a status can be hidden before any comment has it. The
        // untranslated word is the key and only the label is translated.
        for (std::string_view s : {"None", "Accepted", "Rejected", "Cancelled", "Completed"})
            m.push_id(std::string("status-") + std::string(s),
                      [&](qt::Ui& r) { filter_row(r, cv.hidden_statuses, s, i18n::t(s)); });
        section(m, "Colour", false);
        for (const cf::ColourEntry& entry : values.colours) {
            const std::string english = cf::colour_label(entry);
            // A label starting with '#' is a colour code and is shown as it is; other labels are
            // English names to translate.
            const std::string label(english.starts_with('#') ? std::string_view(english) : i18n::t(english));
            m.push_id("colour-" + entry.key, [&](qt::Ui& r) {
                r.horizontal([&](qt::Ui& row) {
                    filter_row(row, cv.hidden_colours, entry.key, label);
                    // Leaves only this row's lambda, so an entry without a colour gets no swatch
                    // and the loop goes on.
                    if (!entry.colour) return;
                    const qt::Response sw = row.allocate({kSwatch, kSwatch}, qt::Sense::hover());
                    const auto& c = *entry.colour;
                    row.painter().rect_filled(sw.rect, qt::CornerRadius::same(2),
                                              qt::Color::rgb(key_channel(c[0]), key_channel(c[1]), key_channel(c[2])));
                });
            });
        }
        section(m, "Checkmark", false);
        for (std::string_view s : {"Checked", "Unchecked"})
            m.push_id(std::string("check-") + std::string(s),
                      [&](qt::Ui& r) { filter_row(r, cv.hidden_checkmarks, s, i18n::t(s)); });
        // Asked after the rows have run, so a box cleared in this frame already counts.
        if (cf::any_hidden(cv)) {
            m.separator();
            if (widgets::pill_button_marked(m, i18n::t("Show all"), false, false).clicked()) {
                cf::show_all(cv);
                m.ctx().request_repaint();
            }
        }
      });
    });
}

}  // namespace

// Both menus run in every frame, even when a command was chosen, and only the first can yield one.
std::optional<std::string> header_controls(qt::Ui& ui, const DocInfo& document, canvas::DocView& view,
                                           bool comments_hidden) {
    std::optional<std::string> chosen = more_options(ui, document, view, comments_hidden);
    filter_menu(ui, document, view);
    return chosen;
}

}  // namespace quorvant_ui::panels::comments_panel
