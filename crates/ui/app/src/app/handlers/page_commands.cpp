// The page commands (rotate, delete, duplicate, reverse, insert, the page dialogs and tools,
// the page clipboard and the organizer), the bookmark commands, and the header and footer,
// watermark, background and Bates commands.

#include "handlers.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::app::handlers {
namespace {

namespace e = quorvant_engine::edit;
using state::ActiveTool;

// The draft is set up before the dialog opens, and the kind travels as the dialog's argument,
// which is how one Marks dialog serves headers, watermarks and backgrounds.
void open_marks(QuorvantApp& app, MarkKind kind, bool update) {
    dialogs::marks_ui::open(app.marks_draft, update);
    open_dialog_kind(app, DialogKind::Marks, static_cast<std::uint8_t>(kind));
}

// Bates numbers are a form of header and footer: the shared draft is first set up for them, then
// the header and footer dialog opens on it as a new mark, not as an update.
void bates(QuorvantApp& app) {
    dialogs::marks_ui::open_bates(app.marks_draft);
    open_marks(app, MarkKind::HeaderFooter, false);
}

// Puts the blank page after the last target page and gives it that page's visible size. Targets
// {2, 4} make page index 4 the model, and the new page goes in at index 5.
void insert_blank(QuorvantApp& app, const Pages& pages) {
    const auto* doc = active_document(app);
    if (pages.empty() || !doc) return;
    const std::uint64_t p = pages.back();
    // The targets are checked against the document before indexing, so an index past its end
    // inserts nothing.
    if (p >= doc->info.pages.size()) return;
    const auto& box = doc->info.pages[p].visible_box;
    // The corners are widened to double before subtracting, and the result is used as an absolute
    // value because a box may name its corners in either order: x0 = 612 and x1 = 0 still give a
    // width of 612. The floor of 1.0 keeps an empty box from making a page without size.
    const auto d = [](float a, float b) { return static_cast<double>(a) - static_cast<double>(b); };
    const double w = std::max(1.0, std::abs(d(box.x1, box.x0)));
    const double h = std::max(1.0, std::abs(d(box.y1, box.y0)));
    apply(app, e::InsertBlankPage{p + 1, w, h});
}

}  // namespace

std::optional<bool> page(QuorvantApp& app, std::string_view id, const Pages& pages) {
    auto& s = app.services().commands;
    canvas::DocView* v = active_view(app);
    // Page changes.
    if (id == "page.rotate" || id == "page.rotate_ccw") {
        // Both directions are one edit with the sign of the angle changed. Without an active view
        // nothing is applied, yet the command counts as handled.
        if (v) apply(app, e::RotatePages{pages, id == "page.rotate" ? 90 : -90});
        return true;
    }
    if (id == "page.delete") {
        if (v) apply(app, e::DeletePages{pages});
        return true;
    }
    if (id == "page.duplicate") {
        if (v) apply(app, e::DuplicatePages{std::nullopt, pages});
        return true;
    }
    if (id == "page.reverse") {
        // Reversing fewer than two pages would change nothing, so zero or one target means the
        // whole document. With four pages the list becomes {0, 1, 2, 3}.
        if (pages.size() > 1) {
            apply(app, e::ReversePages{pages});
        } else if (v) {
            Pages all(v->page_count);
            for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
            apply(app, e::ReversePages{std::move(all)});
        }
        return true;
    }
    if (id == "page.insert_blank") {
        insert_blank(app, pages);
        return true;
    }
    // Page dialogs and tools.
    if (id == "page.rotate_dialog") {
        if (v) {
            const auto* doc = active_document(app);
            // The range ends at the last page and never drops below 1, even with no document.
            // Scope 1 is preset when pages are selected, scope 0 when none are.
            app.rotate_draft.to = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
            app.rotate_draft.scope = v->selected_pages.empty() ? 0 : 1;
        }
        open_dialog_kind(app, DialogKind::RotatePages);
        return true;
    }
    if (id == "page.number") {
        if (v && !pages.empty()) {
            // Targets are zero-based, the dialog's numbers start at 1. Only the first and last
            // entries are used: {2, 3, 4} gives 3 to 5, and so would {2, 4}.
            app.number_draft.from = pages.front() + 1;
            app.number_draft.to = pages.back() + 1;
        }
        open_dialog_kind(app, DialogKind::NumberPages);
        return true;
    }
    if (id == "page.boxes") {
        // The draft keeps the box, the unit and the pages chosen last.
        open_dialog_kind(app, DialogKind::PageBoxes);
        return true;
    }
    if (id == "page.split") {
        open_dialog_kind(app, DialogKind::Split);
        return true;
    }
    if (id == "page.extract") {
        s.open_extract_dialog(app);
        return true;
    }
    if (id == "page.replace") {
        s.replace_pages_dialog(app);
        return true;
    }
    if (id == "page.insert") {
        // No position is given, since the command names none.
        s.insert_from_file_at(app, std::nullopt);
        return true;
    }
    if (id == "page.crop") {
        app.tool = ActiveTool{ActiveTool::Kind::Crop, 0};
        // The rectangle is dragged on a page, so the organizer has to give way to the page view.
        if (v) v->organize = false;
        app.notify_tr("Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");
        return true;
    }
    if (id == "page.organize") {
        if (v) {
            // A toggle with uneven halves: leaving only clears the flag, while entering goes
            // through open_organize.
            if (v->organize) {
                v->organize = false;
            } else {
                v->open_organize();
            }
        }
        return true;
    }
    // The page clipboard and bookmarks.
    if (id == "page.copy" || id == "page.cut") {
        app.copy_pages(id == "page.cut");
        return true;
    }
    if (id == "page.paste") {
        app.paste_pages();
        return true;
    }
    if (id == "bookmark.add" || id == "bookmark.from_structure") {
        s.bookmark_action(app, id == "bookmark.add" ? BookmarkAction::Add
                                                    : BookmarkAction::FromStructure);
        return true;
    }
    // Page marks.
    struct MarkCommand {
        std::string_view id;
        MarkKind kind;
    };
    // No id here is the start of another, so the order of the entries doesn't affect which one
    // matches.
    static constexpr MarkCommand kMarks[] = {
        {"edit.header_footer", MarkKind::HeaderFooter},
        {"edit.watermark", MarkKind::Watermark},
        {"edit.background", MarkKind::Background},
    };
    for (const auto& m : kMarks) {
        if (!id.starts_with(m.id)) continue;
        // What follows the base id selects the action: "edit.watermark" leaves an empty rest and
        // opens a new mark, "edit.watermark.update" leaves ".update". A rest that is not known
        // falls out of the loop and ends as none.
        const std::string_view rest = id.substr(m.id.size());
        if (rest.empty() || rest == ".update") {
            open_marks(app, m.kind, rest == ".update");
            return true;
        }
        if (rest == ".remove") {
            // The edit gets the kind as a plain number, so the values of MarkKind must agree with
            // those RemovePageMarks uses.
            apply(app, e::RemovePageMarks{static_cast<std::uint8_t>(m.kind)});
            return true;
        }
    }
    if (id == "edit.bates") {
        bates(app);
        return true;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
