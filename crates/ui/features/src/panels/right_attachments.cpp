// The Inspector's Attachments kind: an Attach button when the document may be modified, then
// one row per embedded file with its name, size, place and description and the buttons (and
// context menu) to save it, open it as a tab when it is a PDF, or delete its name-tree entry.

#include "quorvant_ui/panels/right_panes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::right {
namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;
using Rect = qt::Rect;

// The two escaped bytes are the UTF-8 form of the middle dot, with two spaces on each side.
constexpr std::string_view kSeparator = "  \xC2\xB7  ";

// A frame with inner margins of 4 points left and right and 6 top and bottom.
void framed(qt::Ui& ui, float inner_height, const std::function<void(qt::Ui&)>& contents) {
    // The 12 extra points are the two 6 point margins, so the contents get exactly inner_height: a
    // row of 34 takes a band of 46.
    const Rect band = ui.allocate_space({ui.available_size().x, inner_height + 12});
    const Rect inner{{band.min.x + 4, band.min.y + 6}, {band.max.x - 4, band.max.y - 6}};
    ui.put(inner, contents);
}

// Points into the attachment itself, so it lives only as long as the attachment does. Null means
// the file comes from another source, such as a page annotation, and has no key to delete by.
const std::string* name_tree_key(const inspect::Attachment& a) {
    const auto* k = std::get_if<inspect::AttachmentSource::NameTree>(&a.source.value);
    return k ? &k->key : nullptr;
}

// What the user chose on one row in one pass. The buttons, the double click and the menu all write
// the same variable, so the last one to set it wins.
enum class Act : std::uint8_t { None, Save, Open, Delete };

// Turns a row's choice into a request for the host; nothing is saved, opened or deleted here. Save
// and Open name the file by its index in the document's list, Delete by its name-tree key, and
// without a key Delete asks for nothing.
void request(Act act, std::size_t i, const inspect::Attachment& a, side_panels::InspectorRequests& out) {
    switch (act) {
    case Act::None: return;
    case Act::Save: out.attachment = {i, side_panels::AttachmentAction::Save}; return;
    case Act::Open: out.attachment = {i, side_panels::AttachmentAction::Open}; return;
    case Act::Delete:
        if (const std::string* key = name_tree_key(a)) out.edit = ed::Edit(ed::DeleteAttachment{*key});
        return;
    }
}

}  // namespace

// Goes by the last four bytes alone and never looks at the contents: "Report.PDF" passes, while
// "pdf" and "report.pdf.zip" do not.
bool is_pdf_name(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    std::string lower(tail);
    // Only the ASCII capitals change, so the result does not depend on the locale and the bytes of
    // other UTF-8 letters stay as they are.
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return lower == ".pdf";
}

std::string size_text(std::optional<std::uint64_t> size) {
    if (!size) return {};
    const std::uint64_t n = *size;
    if (n < 1024) return i18n::fmt(i18n::trn(n, "{n} byte", "{n} bytes"), {{"n", std::to_string(n)}});
    if (n < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(n) / 1024.0);
    return fmt::format("{:.1f} MB", static_cast<double>(n) / 1048576.0);
}

std::string detail_line(const inspect::Attachment& a, std::span<const inspect::PageInfo> pages) {
    std::string line = size_text(a.size);
    if (const auto* on = std::get_if<inspect::AttachmentSource::Annotation>(&a.source.value)) {
        // The page's own label is shown, not its index, and an index past the page list gives "?"
        // instead of reading out of range. A 2048 byte file on a page labelled "iii" reads "2.0
        // KB", the separator, then "on page iii".
        const std::string label = on->page < pages.size() ? pages[on->page].label : std::string("?");
        line += kSeparator;
        line += i18n::fmt(i18n::t("on page {label}"), {{"label", label}});
    }
    if (a.description) {
        line += kSeparator;
        line += *a.description;
    }
    return line;
}

void attachments(qt::Ui& ui, const AttachmentsInput& in, side_panels::InspectorRequests& out) {
    const float control = ui.style().spacing.interact_height;
    if (in.can_modify) {
        framed(ui, control, [&](qt::Ui& u) {
            // The click only names a command for the host to run.
            if (u.button(i18n::t("Attach a file\xE2\x80\xA6")).clicked()) out.command = "edit.attach";
        });
    }
    const auto& list = in.info.attachments;
    // Checked after the Attach button is drawn, so an empty document can still be given its first
    // file.
    if (list.empty()) {
        empty(ui, in.tokens, "paperclip", "This document has no attachments.");
        return;
    }
    const qt::LabelFont name_font = widgets::kit::font("medium", 13);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const inspect::Attachment& a = list[i];
        const bool pdf = is_pdf_name(a.name);
        // Needs both the permission and a name-tree key, which keeps the button and the menu entry
        // off rows that request could not delete.
        const bool deletable = in.can_modify && name_tree_key(a) != nullptr;
        Act act = Act::None;
        // The index is part of the id, so two files with the same name do not share widget state.
        ui.push_id("attachment-" + std::to_string(i), [&](qt::Ui& row_ui) {
            framed(row_ui, std::max(control, 34.0f), [&](qt::Ui& u) {
                const Rect row = u.max_rect();
                // The buttons claim a press before the row under them does.
                std::optional<qt::Response> buttons;
                u.horizontal([&](qt::Ui& h) {
                    const Rect icon = h.allocate_space({16, row.height()});
                    widgets::icons::paint(h, icon, "paperclip", in.tokens.icon.color(), 16);
                    // Room for the buttons the row shows, so a third one is never cut off.
                    const float per_button = 28 + h.spacing().x;
                    // Each bool adds 0 or 1. With a gap of 8 a button takes 36, so a deletable PDF
                    // reserves 108. A row with only Save needs 36 but still reserves the minimum
                    // of 70 used below.
                    const float buttons_w = per_button * static_cast<float>(1 + pdf + deletable);
                    const float text_w = std::max(1.0f, h.available_size().x - std::max(70.0f, buttons_w));
                    const Rect col = h.allocate_space({text_w, row.height()});
                    // Splits the row's height: the first 17 points for the name, the rest from 18
                    // on for the detail line.
                    const Rect name_band{col.min, {col.max.x, col.min.y + 17}};
                    const Rect detail_band{{col.min.x, col.min.y + 18}, col.max};
                    widgets::paint_left(h, col.min.x, name_band.center().y, a.name, name_font,
                                        in.tokens.text.color(), text_w);
                    const std::string detail = detail_line(a, in.info.pages);
                    widgets::paint_left(h, col.min.x, detail_band.center().y, detail, qt::LabelFont{12},
                                        in.tokens.text_muted.color(), text_w);
                    // The detail is painted, not laid out as a label, so it gets an accessibility
                    // node of its own; the name is announced by the row's list item.
                    h.access_node(h.interact(detail_band, h.id().with("detail"), qt::Sense::hover()),
                                  qt::Role::Label, detail);
                    auto button = [&](std::string_view icon_name, std::string_view tip, Act what) {
                        const qt::Response b = widgets::icons::button(h, icon_name, false, i18n::t(tip), 28);
                        if (b.clicked()) act = what;
                        // Gathers the buttons into one response, so that the context menu also
                        // opens from a press on a button and not only on the bare row.
                        buttons = buttons ? buttons->united(b) : b;
                    };
                    button("file-down", "Save attachment\xE2\x80\xA6", Act::Save);
                    if (pdf) button("file-input", "Open in a new tab", Act::Open);
                    if (deletable) button("trash-2", "Delete attachment", Act::Delete);
                });
                const qt::Response whole = u.interact(row, u.id().with("row"), qt::Sense::clicks());
                u.access_node(whole, qt::Role::ListItem, a.name);
                const qt::Response any = buttons ? whole.united(*buttons) : whole;
                // A double click opens a PDF and saves anything else. A single click on the row
                // sets no action.
                if (whole.double_clicked()) act = pdf ? Act::Open : Act::Save;
                qt::context_menu(u, any, [&](qt::Ui& m) {
                    if (pdf && qt::menu_item(m, i18n::t("Open in a new tab")).clicked()) act = Act::Open;
                    if (qt::menu_item(m, i18n::t("Save attachment\xE2\x80\xA6")).clicked()) act = Act::Save;
                    if (deletable && qt::menu_item(m, i18n::t("Delete attachment")).clicked())
                        act = Act::Delete;
                });
            });
        });
        // Runs once the row is complete, when act is final. A row without a choice leaves the
        // requests as they were.
        request(act, i, a, out);
    }
}

}  // namespace quorvant_ui::panels::right
