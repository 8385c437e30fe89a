// The commands that start the editing tools, the redaction tools and dialogs, the
// accessibility checker and tagging, text recognition and camera-page enhancement.

#include "handlers.hpp"

#include "quorvant_engine/queries.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

#include <algorithm>

namespace quorvant_ui::app::handlers {
namespace {

namespace e = quorvant_engine::edit;
using state::ActiveTool;
using Tool = ActiveTool::Kind;

// Chooses the tool and shows its section before looking for a selection, so the command still has
// its effect when no document is open or nothing is selected. An existing selection is marked at
// once.
void redact_mark(QuorvantApp& app) {
    app.tool = ActiveTool{Tool::Redact, 0};
    show_tool_section(app, "redact");
    canvas::DocView* v = active_view(app);
    if (!v || !active_document(app)) return;
    auto& s = app.services().commands;
    auto quads = s.selection_quads(app, *app.active);
    if (quads.empty()) return;
    v->selection.reset();
    v->whole_document = false;
    // The edit is optional: when `redaction_mark` returns none, nothing is applied, though the
    // selection has already been cleared by then.
    if (auto edit = s.redaction_mark(app, app.comment_prefs.author, quads)) apply(app, std::move(*edit));
}

// Starts the camera tool and places its four corner handles on the current page, first at the
// page's corners and then at detected ones if `detect_camera_corners` returns them directly. With
// no usable page, only the tool and the hint take effect.
void enhance_camera(QuorvantApp& app) {
    app.tool = ActiveTool{Tool::EnhanceCamera, 0};
    canvas::DocView* v = active_view(app);
    const auto* doc = active_document(app);
    // The view's page is checked against the document's page count before it is used as an index.
    if (v && doc && v->page < doc->info.pages.size()) {
        v->camera.mode = canvas::CameraSession::kClosed;
        const auto& info = doc->info.pages[v->page];
        // Handles stacked on one point enclose nothing, so Enhance page could only fail: until
        // corners are found (or when none are) they stand on the page's corners.
        canvas::CameraSelection sel{v->page, camera_page_corners(info), false};
        // The number of runs is noted before the call, since growth afterwards is how this
        // function tells that detection added a run of its own. That run is then the last in the
        // list and is given the handle positions just set.
        const std::size_t runs = app.corner_runs.size();
        auto corners = app.services().commands.detect_camera_corners(app, v->doc, v->page);
        // A proposal on its way takes the handles only while they stand where they were put.
        if (app.corner_runs.size() > runs) app.corner_runs.back().placed = sel.corners;
        if (corners) {
            for (std::size_t i = 0; i < 4; ++i) {
                // Detected corners come in PDF coordinates, while the handles use the page as
                // shown, so each is converted before it replaces its default.
                sel.corners[i] = camera_corner(info, (*corners)[i]);
            }
        }
        // True only when corners came back from the call itself; a run still under way leaves it
        // false.
        sel.detected = corners.has_value();
        v->camera_selection = sel;
    }
    app.notify_tr("Drag the corners onto the document's edges, then choose Enhance page.");
}

}  // namespace

// Converts a PDF point to a position on the page as shown, measured from its top left. The point
// becomes a fraction of the visible box, is turned with the page, then scaled by the page size.
// For a box from (0, 0) to (600, 800), rotation 90 and a page size of 800 by 600, the point (0,
// 800) gives u = 0 and v = 0, then x = 1 and y = 0, so the result is (800, 0), the top right.
std::pair<float, float> camera_corner(const quorvant_render::inspect::PageInfo& page,
                                      std::pair<double, double> pdf) {
    const auto& b = page.visible_box;
    const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    // The lower limit keeps the divisions below from dividing by zero when the visible box has no
    // width or height.
    const double w = std::max(x1 - x0, 0.001);
    const double h = std::max(y1 - y0, 0.001);
    const double u = (pdf.first - x0) / w;
    // PDF y grows upwards and the shown page's y grows downwards, so the fraction is taken from
    // the top edge.
    const double v = (y1 - pdf.second) / h;
    double x = u, y = v;
    // Only these three exact values turn the point; any other rotation is treated as upright. At
    // 90 and 270 the axes swap, so `page.size` must be the size after turning for the scaling to
    // fit.
    switch (page.rotation) {
    case 90: x = 1 - v, y = u; break;
    case 180: x = 1 - u, y = 1 - v; break;
    case 270: x = v, y = 1 - u; break;
    default: break;
    }
    const double width = page.size.first, height = page.size.second;
    return {static_cast<float>(x * width), static_cast<float>(y * height)};
}

// Returns the page's corners in the order top left, top right, bottom right, bottom left as the
// reader sees them, whatever the rotation.
std::array<std::pair<float, float>, 4> camera_page_corners(
    const quorvant_render::inspect::PageInfo& page) {
    const auto& b = page.visible_box;
    const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    // The box's own corners in turn, then ordered as shown: a turned page shows another first.
    std::array<std::pair<float, float>, 4> shown{};
    const std::array<std::pair<double, double>, 4> box{{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
    for (const auto& c : box) {
        const auto p = camera_corner(page, c);
        const bool right = p.first > 0.5f * page.size.first;
        const bool bottom = p.second > 0.5f * page.size.second;
        // The slot follows from which half of the page the point falls in. On a page turned by 90,
        // the box corner (x0, y1) lands at the top right, so `right` is true, `bottom` is false
        // and it goes to slot 1. Without this sorting it would stay in slot 0, and the handles
        // would start one place out of turn.
        shown[bottom ? (right ? 2 : 3) : (right ? 1 : 0)] = p;
    }
    return shown;
}

std::optional<bool> edit_tools(QuorvantApp& app, std::string_view id, const Pages&) {
    auto& s = app.services().commands;
    // Editing tools.
    if (id == "edit.text") {
        app.tool = ActiveTool{Tool::AddText, 0};
        show_tool_section(app, "edit");
        return true;
    }
    if (id == "edit.edit_text") {
        app.tool = ActiveTool{Tool::EditText, 0};
        show_tool_section(app, "edit");
        app.notify_tr("Click text or an image to edit it");
        return true;
    }
    if (id == "edit.link") {
        app.tool = ActiveTool{Tool::Link, 0};
        app.notify_tr("Drag a rectangle to create a link; double-click a link to edit it");
        return true;
    }
    if (id == "edit.image") {
        s.add_image_dialog(app);
        return true;
    }
    if (id == "edit.attach") {
        s.attach_file_dialog(app);
        return true;
    }
    if (id == "edit.links_from_urls") {
        s.links_from_urls(app);
        return true;
    }
    if (id == "edit.remove_links") {
        s.remove_all_links(app);
        return true;
    }
    // Redaction.
    if (id == "redact.mark") {
        redact_mark(app);
        return true;
    }
    if (id == "redact.pages") {
        // The current page alone, or from it to the last page.
        const canvas::DocView* v = active_view(app);
        const auto* doc = active_document(app);
        app.redact_pages_choice.current_page = true;
        // The view counts pages from 0 and this choice counts from 1, so a view on page index 4
        // gives 5. Both ends fall back to 1 when nothing is open, and `to` stays at least 1 even
        // for a document with no pages.
        app.redact_pages_choice.from = v ? v->page + 1 : 1;
        app.redact_pages_choice.to = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
        open_dialog_kind(app, DialogKind::RedactPages);
        return true;
    }
    if (id == "redact.search") {
        // Clears the count of an earlier search so that the dialog doesn't open with it.
        app.redact_find.last_count.reset();
        open_dialog_kind(app, DialogKind::RedactSearch);
        return true;
    }
    if (id == "redact.properties") {
        // The copy is taken before the dialog opens, so it holds the preferences as they were
        // before any change made there.
        app.redact_props_backup = app.redact_prefs;
        open_dialog_kind(app, DialogKind::RedactProps);
        return true;
    }
    if (id == "redact.apply") {
        const auto* doc = active_document(app);
        // The dialog opens only if the document has at least one mark; no document and no marks
        // both lead to the same message.
        if (doc && quorvant_engine::queries::redaction_marks(*doc) > 0) {
            open_dialog_kind(app, DialogKind::RedactApply);
            app.count_text_left();
        } else {
            app.notify_tr("There are no redaction marks to apply");
        }
        return true;
    }
    if (id == "redact.clear") {
        apply(app, e::RemoveRedactionMarks{});
        return true;
    }
    if (id == "redact.sanitize") {
        open_dialog_kind(app, DialogKind::Sanitize);
        return true;
    }
    // Accessibility.
    if (id == "a11y.check") {
        // With `show_at_start` set, the options dialog comes up and the check isn't run from here;
        // otherwise it runs straight away with no dialog.
        if (workflows::a11y_ui::records(app).settings.show_at_start) {
            open_dialog_kind(app, DialogKind::AccessibilityOptions);
        } else {
            s.run_accessibility_check(app);
        }
        return true;
    }
    if (id == "a11y.find_untagged") {
        s.find_untagged_content(app);
        return true;
    }
    if (id == "a11y.autotag") {
        // Tagging a long document takes seconds: it runs on the document's worker, and the Tags
        // panel opens once the tagged copy has been taken in.
        if (app.active && *app.active < app.docs.size())
            (void)apply_edit_on_worker(app, DocJobKind::AutoTagText, app.docs[*app.active].doc,
                                       e::AutoTagText{}, [](QuorvantApp& a) {
                                           // The callback uses the app passed to it and captures
                                           // nothing, so it holds no reference to this handler's
                                           // locals, which are gone by the time the worker
                                           // finishes.
                                           menus::choose_right_panel(a, state::RightPanel::Tags);
                                       });
        // True means that the command was recognised. It is returned before tagging is done, and
        // also when there is no active document to tag.
        return true;
    }
    if (id == "a11y.autotag_fields") {
        s.autotag_form_fields(app);
        return true;
    }
    if (id == "a11y.alt_text") {
        s.start_alt_text(app);
        return true;
    }
    if (id == "a11y.report") {
        s.show_accessibility_report(app);
        return true;
    }
    if (id == "a11y.reading_options") {
        // The dialog's argument is a plain byte, so the tab is cast to choose which one opens.
        open_dialog_kind(app, DialogKind::Properties, static_cast<std::uint8_t>(PropsTab::Advanced));
        return true;
    }
    // Recognition and camera pages.
    if (id == "ocr.recognize") {
        open_dialog_kind(app, DialogKind::RecognizeText);
        return true;
    }
    if (id == "ocr.recognize_batch") {
        s.pick_files(app, FilePurpose::OcrFiles);
        return true;
    }
    if (id == "ocr.enhance_camera") {
        enhance_camera(app);
        return true;
    }
    // An empty result says that the id isn't one of these commands, which differs from a known
    // command that found nothing to do: that one returns true.
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
