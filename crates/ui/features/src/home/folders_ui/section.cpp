// The "Folders" section: each pinned folder with its name, where it lives and the newest PDFs
// of its last scan, eight at first and all of them once expanded.

#include "quorvant_ui/home/home.hpp"

#include "../draw.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/documents.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>

namespace quorvant_ui::home {
namespace {

namespace qt = quorvant_toolkit;
namespace fu = folders_ui;

// The offsets in file_row assume this height: the icon sits 9 below the top and is 20 high, so its
// middle falls at 19, half of 38, and the name is placed at 19 too. Change them together.
constexpr float kFileRowH = 38;
constexpr std::string_view kUnavailable =
    "This folder isn't available right now. It may have moved, or its drive or cloud sync is "
    "offline.";

// Exact string comparison. The section uses it to choose between the folded and unfolded view and
// apply() uses it to flip that state, so both must compare the same unaltered path.
bool contains(const std::vector<std::string>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The folder's own row: icon, name, location and Unpin.
void folder_row(qt::Ui& ui, const theme::Tokens& t, const std::string& path,
                std::optional<std::string_view> home, FolderRequests& out) {
    const std::string name = fu::folder_name(path);
    // The lossy copy is for display in the tooltips. The unpin request carries the original path,
    // because unpin_folder matches by equality and a path altered for display might match nothing.
    const std::string shown_path = quorvant_core::utf8::lossy(path);
    const float height = 30;
    const qt::Rect row = ui.allocate_space({ui.available_size().x, height});
    const bool rtl = ui.style().right_to_left;
    // The name and location from the row's start, the Unpin button from its end.
    ui.put(row, [&](qt::Ui& inner) {
        // Two child regions cover the same row and fill it from opposite ends. Right-to-left
        // layouts swap both flows, so the name keeps to the reading start and Unpin to the end;
        // their separate ids keep them apart.
        qt::Ui r = inner.child_ui(row, rtl ? qt::Flow::RightToLeft : qt::Flow::LeftToRight,
                                  inner.make_id("start"));
        {
            r.set_spacing({0, 0});
            const qt::Rect icon = r.allocate_space({22, height});
            widgets::icons::paint(r, icon, "folder", t.icon.color(), 20);
            const qt::LabelFont name_font = draw::font("semibold", 14);
            const float name_h = r.ctx().labels().measure(name, name_font, 0).y;
            qt::Response name_r;
            r.vertical([&](qt::Ui& v) {
                // Centres the name in the row: a name 18 high gets (30 - 18) / 2 = 6 above it.
                v.add_space((height - name_h) / 2);
                name_r = widgets::label_ltr(v, name, name_font, t.text.color());
            });
            qt::tooltip(r, name_r, shown_path);
            r.add_space(4);
            // Keeps 110 free for the Unpin button, which is laid out separately from the other end
            // and does not push the location aside. With 300 left the location gets 190; with 90
            // left it gets 0 instead of a negative width.
            const float loc_w = std::max(0.0f, r.available_size().x - 110);
            const qt::LabelFont loc_font = draw::font("", 12);
            const std::string location = fu::location_in(path, home);
            const float loc_h = r.ctx().labels().measure(location, loc_font, 0).y;
            const qt::Rect loc_rect = r.allocate_space({loc_w, height});
            // The label box is centred by its measured height within the full-height space just
            // allocated. Clipping to that space stops a long location from being painted under the
            // Unpin button.
            r.put(qt::Rect::from_min_size({loc_rect.min.x, loc_rect.min.y + (height - loc_h) / 2},
                                          {loc_w, loc_h}),
                  [&](qt::Ui& l) {
                      l.set_clip_rect(l.clip_rect().intersect(loc_rect));
                      const qt::Response loc_r =
                          widgets::label_ltr(l, location, loc_font, t.text_muted.color());
                      qt::tooltip(l, loc_r, shown_path);
                  });
        }
        qt::Ui end = inner.child_ui(row, rtl ? qt::Flow::LeftToRight : qt::Flow::RightToLeft,
                                    inner.make_id("end"));
        const qt::Response unpin = widgets::ghost_button_sized(end, "x", i18n::t("Unpin"), height);
        // With several folders pinned, the buttons would all be announced as a bare "Unpin", so
        // the accessible label names the folder. The node may be absent, in which case there is
        // nothing to relabel.
        if (qt::AccessNode* n = end.ctx().access().get_mut(unpin.id)) {
            n->label = i18n::fmt(i18n::t("Unpin {folder}"), {{"folder", name}});
        }
        // The click is only recorded. apply() edits the lists after drawing, since folders_section
        // is still looping over the pinned folders here.
        if (unpin.clicked()) out.unpin = path;
    });
}

// Takes its space, its click and its accessibility node before the visibility test, so rows
// outside the clip area still count towards the page's height and remain reachable. Painting then
// goes from the hover fill up to the text.
void file_row(qt::Ui& ui, const theme::Tokens& t, const fu::FolderFile& file, const AgeText& age,
              FolderRequests& out) {
    const qt::Rect rect = ui.allocate_space({ui.available_size().x, kFileRowH});
    // The id follows the file's path and not its position, so a rescan that reorders the list does
    // not hand one file's interaction state to another.
    const qt::Response r =
        ui.interact(rect, ui.make_id("folder-file").with(file.path), qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, file.name);
    if (r.clicked()) out.open = file.path;
    // A row scrolled out of sight keeps its place and its node, and paints nothing.
    if (!rect.intersects(ui.clip_rect())) return;
    // 1.
    if (r.hovered) ui.painter().rect_filled(rect, qt::CornerRadius::same(8), t.hover.color());
    // 2.
    widgets::icons::paint(ui, qt::Rect::from_min_size({rect.min.x + 32, rect.min.y + 9}, {20, 20}),
                          "file-text", draw::kFileRed.color(), 18);
    // 3.
    std::string details = fu::size_text(file.size);
    // The age goes in front of the size. If the scan has no modification time, or the age callback
    // returns an empty string, the size stands alone without a separator.
    if (file.modified) {
        if (std::string when = age(*file.modified); !when.empty()) {
            details = when + std::string(draw::kMiddleDot) + details;
        }
    }
    // Painted before the name because its width decides how much room the name has. The text ends
    // 12 short of the row's right edge.
    const float details_w = draw::paint_line(ui, details, draw::font("", 12),
                                             t.text_secondary.color(), rect.max.x - 12,
                                             rect.center().y, true);
    // 4.
    const float left = rect.min.x + 62;
    // The name gets what lies between the icon and the details, less a gap of 16. In a row 400
    // wide with details 90 wide that is 400 - 12 - 90 - 16 - 62 = 220.
    widgets::row_text(ui, file.name, draw::font("medium", 13), t.text.color(), left,
                      rect.min.y + 19, rect.max.x - 12 - details_w - 16 - left);
    // 5.
    if (r.hovered) {
        ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
        qt::tooltip(ui, r, quorvant_core::utf8::lossy(file.path));
    }
}

// "Show {n} more" / "Show less" and the truncation note.
void footer(qt::Ui& ui, const theme::Tokens& t, const fu::FolderListing& listing,
            const fu::FolderRows& rows, bool expanded, FolderRequests& out) {
    ui.horizontal([&](qt::Ui& r) {
        r.add_space(30);
        // The toggle and the truncation note are independent: either can appear alone, or both
        // side by side with the toggle first.
        if (rows.toggle) {
            const std::string text =
                expanded ? std::string(i18n::t("Show less"))
                         : i18n::fmt(i18n::t("Show {n} more"), {{"n", std::to_string(rows.hidden)}});
            const qt::LabelFont f = draw::font("medium", 12.5f);
            const qt::Vec2 size = r.ctx().labels().measure(text, f, 0);
            // The id is built from the folder's path and not from the text, which changes with
            // each toggle, so the link stays the same widget while its label switches.
            const qt::Response link =
                r.allocate_with_id(r.make_id("toggle").with(listing.path), {size.x, 24},
                                   qt::Sense::clicks());
            r.access_node(link, qt::Role::Link, text);
            draw::paint_line(r, text, f, t.accent_strong.color(), link.rect.min.x,
                             link.rect.center().y);
            if (link.hovered) {
                r.painter().line({link.rect.min.x, link.rect.center().y + size.y / 2},
                                 {link.rect.max.x, link.rect.center().y + size.y / 2},
                                 {1, t.accent_strong.color()});
                r.ctx().set_cursor(qt::CursorIcon::PointingHand);
            }
            // Expanding and collapsing send the same request; apply() works out the direction from
            // the current state.
            if (link.clicked()) out.toggle = listing.path;
        }
        if (rows.truncated) {
            const std::string note =
                i18n::fmt(i18n::t("The newest {n} of {total} PDFs"),
                          {{"n", std::to_string(listing.files.size())},
                           {"total", std::to_string(listing.total)}});
            const qt::LabelFont f = draw::font("", 12);
            const qt::Vec2 size = r.ctx().labels().measure(note, f, 0);
            const qt::Response l = r.allocate({size.x, 24}, qt::Sense::hover());
            r.access_node(l, qt::Role::Label, note);
            draw::paint_line(r, note, f, t.text_muted.color(), l.rect.min.x, l.rect.center().y);
        }
    });
}

}  // namespace

// Draws from the state it is given and changes none of it; clicks come back as requests for
// apply(). The rows share one request object, which each fills in only when clicked.
FolderRequests folders_section(qt::Ui& ui, const theme::Tokens& t, const FolderState& state,
                               const AgeText& age, std::optional<std::string_view> home) {
    FolderRequests out;
    // 1.
    const auto pin = draw::header_row(ui, t, i18n::t("Folders"), "folder-plus",
                                      i18n::t("Pin a folder\u2026"));
    if (pin && pin->clicked()) out.pin = true;
    ui.add_space(4);
    // 2.
    if (state.pinned.empty()) {
        draw::note(ui,
                   i18n::t("Pin a folder to list its newest PDFs here, such as where your scanner "
                           "or a synced cloud drive saves them."),
                   t.text_secondary);
        // The header has already been handled, so a click on its pin button is still returned when
        // no folder is pinned.
        return out;
    }
    // 3.
    for (const std::string& path : state.pinned) {
        // Ids made inside are scoped by the folder's path, so fixed ids such as "start" and "end"
        // in folder_row do not clash between folders.
        ui.push_id(path, [&](qt::Ui& f) {
            f.set_spacing({0, 0});
            f.add_space(6);
            folder_row(f, t, path, home, out);
            // Listings are looked up by path because they trail the pins: a folder pinned a moment
            // ago has no listing until a scan that includes it has finished.
            const auto found = std::find_if(state.listings.begin(), state.listings.end(),
                                            [&](const fu::FolderListing& l) { return l.path == path; });
            std::optional<std::string_view> status;
            // The missing listing must be tested first, as the later branches read through the
            // iterator. Unavailable comes before empty, so an unreachable folder is not reported
            // as having no PDFs.
            if (found == state.listings.end()) {
                status = i18n::t("Looking for PDFs\u2026");
            } else if (found->unavailable) {
                status = i18n::t(kUnavailable);
            } else if (found->files.empty()) {
                status = i18n::t("No PDFs in this folder yet");
            }
            if (status) {
                f.add_space(2);
                draw::note(f, *status, t.text_secondary);
                // Leaves this folder's block only; the loop goes on to the next folder.
                return;
            }
            const bool expanded = contains(state.expanded, path);
            const fu::FolderRows rows = fu::folder_rows(*found, expanded);
            for (std::size_t i = 0; i < rows.shown; ++i) file_row(f, t, found->files[i], age, out);
            if (rows.footer) footer(f, t, *found, rows, expanded, out);
        });
    }
    return out;
}

// Must run after folders_section has returned, because unpinning and toggling alter the lists that
// it reads while drawing.
void apply(services::Workbench& bench, fu::PinnedFolders& folders,
           const FolderRequests& requests) {
    // 1.
    if (requests.pin) pin_folder_dialog(folders, bench);
    // 2.
    if (requests.unpin) unpin_folder(folders, *requests.unpin);
    // 3.
    if (requests.toggle) {
        // A flip: a listed path is removed, an unlisted one is added, so two toggles restore the
        // first state. unpin_folder also clears the path from here, so a folder pinned again
        // starts folded.
        auto& e = folders.expanded_folders;
        if (contains(e, *requests.toggle)) {
            std::erase(e, *requests.toggle);
        } else {
            e.push_back(*requests.toggle);
        }
    }
    // 4.
    if (requests.open) bench.documents.open_recent(*requests.open);
}

}  // namespace quorvant_ui::home
