// The measurement panel drawn for the active tab, the requests it performs at the end of the
// frame, and the CSV export of the document's measurements.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

#include "morvo_ui/combo.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/tools/measure/engine_page.hpp"
#include "quorvant_ui/tools/measure/panel.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::measure_ui {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_measure::PageUnit;

// Used for the scale message and for a listing that failed; unsupported measurements get the
// milder colour below, since the rest of the list is still usable.
constexpr qt::Color kError = qt::Color::rgb(190, 50, 50);
constexpr qt::Color kWarning = qt::Color::rgb(190, 120, 30);

// The salt gives the field an identity apart from its label. The response goes back to the caller
// because the ratio field must tell a change, a held focus and a lost focus apart.
qt::Response text_field(qt::Ui& ui, std::string& text, std::string_view salt, std::string_view label,
                        float width, std::size_t limit) {
    return qt::TextEdit::single_line(text).id_salt(salt).label(label).desired_width(width).char_limit(limit).show(ui).response;
}

// Takes the English text as the translation key and translates it here, so callers pass it
// untranslated.
void toggle_row(qt::Ui& ui, bool& value, std::string_view english) {
    widgets::toggle(ui, std::nullopt, [&](qt::Ui& u) { return u.checkbox(value, i18n::t(english)); });
}

// Unlike a toggle's text, the prefix is drawn as given, so callers translate it first. The dragged
// value is written straight into the caller's variable and kept between min and max.
void number_drag(qt::Ui& ui, std::string_view prefix, double& value, double min, double max, double speed) {
    ui.horizontal([&](qt::Ui& row) {
        if (!prefix.empty()) row.label(prefix);
        row.drag_value(value, speed, min, max, 0);
    });
}

void reading_lines(qt::Ui& ui, const MeasureView& view) {
    // A reading comes from the measurement being drawn or from a saved one picked in the list,
    // which panel_body copies into the view. Until then there is nothing to dereference, so only
    // the hint is shown.
    if (!view.reading) {
        ui.label(i18n::t("Click the first point to begin."));
        return;
    }
    const auto& r = *view.reading;
    widgets::wrapped_text(ui, r.text, qt::LabelFont{15, "", true}, ui.style().visuals.text, false);
    char line[96];
    // snprintf stops at the end of the buffer, so an extremely large coordinate loses its last
    // digits instead of writing past the 96 bytes.
    std::snprintf(line, sizeof line, "X: %.3f   Y: %.3f", r.delta.first, r.delta.second);
    ui.label(line);
    // The buffer is reused, and the translated word is put in front of it: an angle of 45 with the
    // untranslated word gives "Angle: 45.00" and the degree sign.
    std::snprintf(line, sizeof line, ": %.2f\u00B0", r.angle);
    ui.label(std::string(i18n::t("Angle")) + line);
    if (view.scale) ui.label(shown_ratio(view.scale->ratio));
}

// The typed scale becomes this frame's ratio (which applies it), or the message.
void take_typed_ratio(MeasureView& v, PanelRequests& out) {
    // Cleared whether or not the text parses. A refused text is therefore not parsed again each
    // time the field loses focus, only after it has been changed once more.
    v.ratio_edited = false;
    if (const auto n = parse_ratio(v.ratio_text)) out.ratio = *n;
    else v.message = std::string(i18n::t("Enter a scale such as 1:50."));
}

// A snapshot of the four values the ratio depends on, taken before the widgets of a frame write to
// them. Comparing afterwards catches a change from any of those widgets in one place.
struct Before {
    double page_distance, real_distance;
    std::string real_unit;
    std::optional<PageUnit> page_unit;
    bool differs(const MeasureView& v) const {
        // A value that is not a number never equals itself, so it counts as changed.
        return !(page_distance == v.page_distance) || !(real_distance == v.real_distance) ||
               real_unit != v.real_unit || page_unit != v.page_unit;
    }
};

// Draws the scale controls and records what they ask for. Edits go directly into the view, while a
// new ratio, an apply or the calibration tool is only noted in the requests, which panel_body
// performs once the whole panel has been drawn.
void scale_rows(qt::Ui& ui, PanelCall& call, PanelRequests& out) {
    MeasureView& v = call.view;
    const Before before{v.page_distance, v.real_distance, v.real_unit, v.page_unit};
    ui.horizontal([&](qt::Ui& row) {
        const qt::Response title = row.label(i18n::t("Drawing scale"));
        qt::tooltip(row, title, i18n::t("Applying a scale switches units to m / mm."));
        const qt::Response field = text_field(row, v.ratio_text, "ratio", i18n::t("Scale"), 56, 16);
        // The flag outlives the frame, because the typing and the loss of focus that takes it
        // usually fall in different passes.
        if (field.changed()) v.ratio_edited = true;
        // The example is painted over an empty, unfocused field and is never put into ratio_text,
        // so it can't be taken for a typed scale.
        if (v.ratio_text.empty() && !field.has_focus)
            widgets::paint_left(row, field.rect.min.x + 4, field.rect.center().y, "1:100", qt::LabelFont{},
                                row.style().visuals.weak_text, field.rect.width() - 8);
        // Enter takes the typed scale as leaving the field does; the single-line field keeps
        // the focus and leaves Enter unread.
        const bool entered =
            field.has_focus && row.ctx().input().consume_key(qt::Modifiers::none(), qt::Key::Enter) > 0;
        // Without the edited flag, merely tabbing through the field would apply its scale again.
        // Enter takes the text and clears the flag, so the later loss of focus does not apply the
        // same scale a second time.
        if ((field.lost_focus() || entered) && v.ratio_edited) take_typed_ratio(v, out);
    });
    // The common scales on a row of their own: the panel is narrow.
    ui.horizontal([&](qt::Ui& scales) {
        morvo_ui::combo::ComboBox::with("common-scales", i18n::t("Common scales"))
            .selected_text(v.ratio_text)
            .width(70)
            .show_ui(scales, [&](qt::Ui& list) {
                for (const double n : kCommonScales) {
                    const std::string text = ratio_label(n);
                    // The match is on the label's text, not on the number: typed text that differs
                    // from the label in any character marks no entry, even if it means the same
                    // ratio.
                    const bool selected = text == v.ratio_text;
                    const qt::Response r =
                        list.button(text, selected ? qt::ButtonClass::Primary : qt::ButtonClass::Frameless);
                    list.access_node(r, qt::Role::Button, text).selected = selected;
                    // A listed scale needs no parsing and becomes the request directly. This row
                    // is drawn after the field, so a click here replaces a ratio typed in the same
                    // frame.
                    if (r.clicked()) out.ratio = n;
                }
            });
    });
    ui.horizontal([&](qt::Ui& row) {
        // The lower limit lies above zero here and for the real distance, since a ratio of the two
        // has no meaning when either is zero.
        row.drag_value(v.page_distance, 0.1, 0.000001, 1e9, 0);
        // The unit in effect can differ from the stored one, which may be unset. It decides both
        // the text shown and the entry marked in the list.
        const PageUnit shown = v.effective_page_unit(call.unit);
        morvo_ui::combo::ComboBox::with("paper-unit", "")
            .selected_text(shown.label())
            .width(44)
            .show_ui(row, [&](qt::Ui& list) {
                for (const auto u : {PageUnit::Pt, PageUnit::In, PageUnit::Mm, PageUnit::Cm}) {
                    const PageUnit unit(u);
                    const qt::Response r = list.button(unit.label(), unit == shown ? qt::ButtonClass::Primary
                                                                                   : qt::ButtonClass::Frameless);
                    list.access_node(r, qt::Role::Button, unit.label()).selected = unit == shown;
                    // Stores an explicit choice even when it equals the unit already shown. Going
                    // from unset to mm, for example, counts as a change in the comparison below
                    // although the text stays the same.
                    if (r.clicked()) v.page_unit = unit;
                }
            });
        row.label("=");
        row.drag_value(v.real_distance, 0.1, 0.000001, 1e12, 0);
    });
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Unit"));
        text_field(row, v.real_unit, "real-unit", i18n::t("Unit"), 64, 12);
        // The drag works on a double while the view keeps a small integer, so the value makes a
        // round trip through this local.
        double decimals = v.decimals;
        number_drag(row, std::string(i18n::t("Decimals")) + " ", decimals, 0, 6, 0.05);
        // Rounding comes first and the clamp second, so the cast only sees 0 to 6: 2.6 is stored
        // as 3.
        v.decimals = static_cast<std::uint8_t>(std::clamp(std::round(decimals), 0.0, 6.0));
    });
    // Must follow the distance and unit rows: compared earlier, a change made in this frame would
    // be missed, and the next frame's snapshot would already contain it.
    if (before.differs(v)) sync_ratio_text(v, call.unit);
    // Only a request: panel_body switches the tool after the panel is drawn. A click here comes
    // after tool_row and would win over a tool chosen there.
    if (ui.button(i18n::t("Calibrate from two points")).clicked()) out.tool = Tool::Calibrate;
    toggle_row(ui, v.entire_page, "Entire page");
    // The rectangle's fields are hidden while the entire page is meant, but its numbers stay in
    // the view and return when the toggle is switched off.
    if (!v.entire_page) {
        ui.label(i18n::t("Viewport rectangle in page points (x, y, width, height)"));
        const std::array<std::string_view, 4> words{"X", "Y", "Width", "Height"};
        for (std::size_t i = 0; i < 4; ++i)
            number_drag(ui, std::string(i18n::t(words[i])) + ": ", v.viewport_rect[i], 0, 1e9, 1);
    }
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Viewport"));
        text_field(row, v.viewport_name, "viewport-name", i18n::t("Viewport"), 130, 128);
    });
    ui.add_enabled_ui(call.may_annotate, [&](qt::Ui& u) {
        if (u.button(i18n::t("Apply scale")).clicked()) {
            // A scale still being typed is what the click applies: the field only reports
            // losing its focus in the next pass, after this click.
            if (v.ratio_edited)
                take_typed_ratio(v, out);
            else
                out.apply = true;
        }
    });
    // Drawn last so that a message set by the field or by the button above appears in the same
    // frame.
    if (v.message) ui.label_sized(*v.message, 13, kError);
}

// Shows one of three states: still reading with nothing to show, failed, or a list. A list from
// before is drawn normally while its successor is being read, so the rows don't vanish after every
// edit.
void saved_section(qt::Ui& ui, const SavedList& saved, PanelRequests& out) {
    if (saved.reading && saved.listing && saved.listing->measurements.empty() &&
        saved.listing->unsupported.empty()) {
        ui.label(i18n::t("Reading the saved measurements\u2026"));
        return;
    }
    // The error comes either from the listing itself or from a document without an editor. It must
    // be handled before the dereference below.
    if (!saved.listing) {
        ui.label_sized(saved.listing.error(), 13, kError);
        return;
    }
    const auto& listing = *saved.listing;
    // Counts the readable measurements only; the unsupported ones have their own line, with the
    // details in its tooltip.
    ui.label(std::string(i18n::t("Saved measurements")) + ": " + std::to_string(listing.measurements.size()));
    if (!listing.unsupported.empty()) {
        const qt::Response r = ui.label_sized(
            std::string(i18n::t("Unsupported measurements")) + ": " + std::to_string(listing.unsupported.size()), 13,
            kWarning);
        qt::tooltip(ui, r, unsupported_lines(listing));
    }
    qt::ScrollOptions o;
    o.id = ui.make_id("measurement-list");
    o.max_height = 140;
    qt::scroll_area(ui, o, [&](qt::Ui& list) {
        for (std::size_t i = 0; i < listing.measurements.size(); ++i) {
            const auto& m = listing.measurements[i];
            // The index makes the identity of each row, so two measurements with the same label
            // remain separate buttons.
            list.push_id(std::to_string(i), [&](qt::Ui& row) {
                // The measurement is copied into the request, because panel_body moves the list
                // back into the map before it acts on the pick.
                if (row.button(row_label(m), qt::ButtonClass::Frameless).clicked()) out.picked = m;
            });
        }
    });
}

// The saved list the panel read last, by document.
std::map<quorvant_engine::doc_state::DocId, SavedList>& saved_lists() {
    // Lives across frames and is used without a lock: the worker never touches this map or the one
    // of the jobs, only its own slot.
    static std::map<quorvant_engine::doc_state::DocId, SavedList> lists;
    return lists;
}

// A listing being read on a worker from a copy of the document at one revision.
struct ListJob {
    // The document revision the copy was taken at. An answer counts only while the document is
    // still at that revision.
    std::uint64_t revision = 0;
    // The meeting point of the frame and the worker. The mutex guards the listing, which stays
    // empty until the worker has finished.
    struct Slot {
        std::mutex mutex;
        std::optional<quorvant_core::Result<quorvant_measure::Listing, std::string>> listing;
    };
    // Shared with the worker, so dropping the job while the worker still runs is allowed: the
    // worker writes into its slot, and the slot goes with its last owner.
    std::shared_ptr<Slot> slot;
};

std::map<quorvant_engine::doc_state::DocId, ListJob>& list_jobs() {
    static std::map<quorvant_engine::doc_state::DocId, ListJob> jobs;
    return jobs;
}

// The saved list of the document at its revision: the one kept when it is current, else the
// worker's once it has answered; meanwhile the one kept before, marked as being read. Listing
// reads every annotation of every page, too long for a frame on a long document.
std::optional<SavedList> listing_now(qt::Ui& ui, const quorvant_engine::document::Document& doc,
                                     std::optional<SavedList> kept) {
    const std::uint64_t revision = doc.changes;
    // The revision alone does not prove the list current, because a placeholder made below carries
    // the new revision too; the reading flag tells them apart.
    if (kept && kept->revision == revision && !kept->reading) return kept;
    auto& jobs = list_jobs();
    auto it = jobs.find(doc.id);
    if (it != jobs.end() && it->second.revision != revision) {
        jobs.erase(it);  // an answer for an earlier revision is dropped unseen
        it = jobs.end();
    }
    if (it == jobs.end()) {
        // A failure is returned as a list at this revision, so it is kept like any answer and not
        // tried again until the document changes.
        if (!doc.editor) return SavedList{revision, std::unexpected(std::string("the document can't be read"))};
        ListJob job{revision, std::make_shared<ListJob::Slot>()};
        // Copied here, before the thread starts, so that the worker never reads a document the
        // user is editing. The pointer is shared because the task holds it until it ends.
        auto copy = std::make_shared<const quorvant_cos::document::Document>(doc.editor->doc);
        try {
            platform::run_on_thread([slot = job.slot, copy] {
                // Listing runs outside the lock, which is then held just for the move. A frame
                // polling the slot never waits for the whole read.
                auto listing = quorvant_measure::list(*copy);
                std::lock_guard lock(slot->mutex);
                slot->listing = std::move(listing);
            });
        } catch (const std::system_error&) {
            // When no thread can be started, the list is read within this frame instead: slower,
            // but the panel still gets its answer. No job is recorded.
            return SavedList{revision, quorvant_measure::list(doc.editor->doc)};
        }
        it = jobs.emplace(doc.id, std::move(job)).first;
    }
    std::optional<quorvant_core::Result<quorvant_measure::Listing, std::string>> listing;
    {
        std::lock_guard lock(it->second.slot->mutex);
        // A poll, not a wait: if the worker has not answered, this stays empty and the frame goes
        // on.
        listing = std::move(it->second.slot->listing);
    }
    if (listing) {
        // Erased only after the block holding the lock has closed. The job may be the slot's last
        // owner, and freeing it earlier would destroy a locked mutex.
        jobs.erase(it);
        return SavedList{revision, std::move(*listing)};
    }
    // The worker does not wake the interface, so without this request its answer could lie unseen
    // until the next input.
    ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
    // With a list kept from revision 7 and the document at 8, this gives the rows of 7 marked 8
    // and reading. The next frame polls again, and the finished answer replaces it as 8 and not
    // reading.
    SavedList shown{revision, quorvant_measure::Listing{}, true};
    if (kept) shown.listing = std::move(kept->listing);
    return shown;
}

std::optional<Tool> active_tool(const state::ActiveTool& tool) {
    // The payload is a measuring tool's byte only for this kind; for another kind it must not be
    // decoded.
    if (tool.kind != state::ActiveTool::Kind::Measure) return std::nullopt;
    return Tool::from_byte(static_cast<std::uint8_t>(tool.payload));
}

}  // namespace

MeasureView& tab_view(canvas::DocView& tab) { return tab.measure; }

// Sets the request and leaves the active tool alone. While calibration is active none of the three
// buttons is marked, as that tool has its own button among the scale controls.
void tool_row(qt::Ui& ui, std::optional<Tool> active, PanelRequests& out) {
    ui.horizontal([&](qt::Ui& row) {
        for (const Tool t : {Tool::Distance, Tool::Perimeter, Tool::Area}) {
            static constexpr std::array<std::string_view, 3> kLabels{"Distance", "Perimeter", "Area"};
            // The tool's value is the index into the labels, so these three must keep the values 0
            // to 2 in this order.
            const std::string_view label = i18n::t(kLabels[t.value()]);
            const bool selected = active == t;
            const qt::Response r = row.button(label, selected ? qt::ButtonClass::Primary : qt::ButtonClass::Normal);
            row.access_node(r, qt::Role::Button, label).selected = selected;
            if (r.clicked()) out.tool = t;
        }
    });
}

// Draws everything below the tool row. A list handed in at the source's revision is used as it is,
// even one still being read; otherwise read_listing fills it here within the frame, so
// saved_section can rely on having one.
void panel_controls(qt::Ui& ui, PanelCall& call, PanelRequests& out) {
    MeasureView& v = call.view;
    // 2. The saved list follows the document's revision.
    if (!call.saved || call.saved->revision != call.source.revision())
        call.saved = SavedList{call.source.revision(), call.read_listing()};
    // 3. A new page shows the scale in force there.
    if (v.seeded_page != call.page) seed_fields(v, call.source, call.page, call.unit);
    // 4.
    widgets::wrapped_text(ui, i18n::t("Click vertices. Enter or double-click finishes a perimeter or area. Click the first point to close an area."),
                          qt::LabelFont{12, "", false}, ui.style().visuals.text, false);
    widgets::wrapped_text(ui, i18n::t("Shift constrains to 45 degrees. Backspace removes a vertex. Escape cancels."),
                          qt::LabelFont{12, "", false}, ui.style().visuals.text, false);
    ui.separator();
    ui.label(i18n::t("Measurement information"));
    reading_lines(ui, v);
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Label"));
        text_field(row, v.label, "label", i18n::t("Label"), 130, 128);
    });
    ui.separator();
    toggle_row(ui, v.snap_enabled, "Snap to drawing");
    // Switching snapping off hides the choices below but leaves their values alone, so they come
    // back as they were.
    if (v.snap_enabled) {
        ui.horizontal([&](qt::Ui& row) {
            toggle_row(row, v.snap.endpoints, "Endpoints");
            toggle_row(row, v.snap.midpoints, "Midpoints");
        });
        ui.horizontal([&](qt::Ui& row) {
            toggle_row(row, v.snap.intersections, "Intersections");
            toggle_row(row, v.snap.paths, "Paths");
        });
        qt::SliderOptions so;
        so.min = 1;
        so.max = 20;
        so.width = 100;
        ui.horizontal([&](qt::Ui& row) {
            row.label(i18n::t("Sensitivity"));
            qt::slider(row, i18n::t("Sensitivity"), v.sensitivity, so);
        });
    }
    ui.separator();
    scale_rows(ui, call, out);
    ui.separator();
    saved_section(ui, *call.saved, out);
    if (ui.button(i18n::t("Export measurements as CSV")).clicked()) out.export_csv = true;
}

// Draws the panel, gathers its wishes in one set of requests and performs them at the end. The
// result says only whether an export was asked for; the caller has to carry it out.
bool panel_body(qt::Ui& ui, PanelHost host) {
    const std::optional<std::size_t> active = host.tabs.active();
    std::vector<canvas::DocView>& views = host.tabs.views();
    // The active index is checked against the views as well, since it is used to index them below.
    if (!active || *active >= views.size()) {
        ui.label(i18n::t("Open a PDF to measure it."));
        return false;
    }
    const std::size_t tab = *active;
    // What was kept for tabs since closed goes: a saved list can be large.
    const auto closed = [&](const auto& kept) {
        // Entries are matched by document, not by tab position, which shifts when another tab
        // closes.
        return std::ranges::none_of(views, [&](const canvas::DocView& d) { return d.doc == kept.first; });
    };
    std::erase_if(saved_lists(), closed);
    std::erase_if(list_jobs(), closed);
    PanelRequests out;
    tool_row(ui, active_tool(host.tool), out);
    const quorvant_engine::document::Document* doc = host.tabs.document(tab);
    if (!doc) return false;
    canvas::DocView& dv = views[tab];
    MeasureView& view = tab_view(dv);
    // Asked once and used three times: for the page source, for enabling the apply button, and for
    // the check before the scale is applied.
    const bool may_annotate = quorvant_engine::queries::allows_annotation(*doc);
    const EnginePage source(host.tabs.session().services(), *doc, may_annotate);
    std::optional<SavedList> saved;
    // Moved out to spare a copy of a large list. The map entry is hollow until the list is written
    // back after drawing, so no return may come in between.
    if (auto it = saved_lists().find(dv.doc); it != saved_lists().end()) saved = std::move(it->second);
    saved = listing_now(ui, *doc, std::move(saved));
    PanelCall call{view,
                   saved,
                   source,
                   [doc]() -> quorvant_core::Result<quorvant_measure::Listing, std::string> {
                       if (!doc->editor) return std::unexpected(std::string("the document can't be read"));
                       return quorvant_measure::list(doc->editor->doc);
                   },
                   dv.page,
                   may_annotate,
                   active_tool(host.tool),
                   host.unit};
    panel_controls(ui, call, out);
    if (saved) saved_lists().insert_or_assign(dv.doc, std::move(*saved));

    // 5. Accepted ratio, apply, picked measurement, chosen tool, export.
    if (out.ratio) {
        accept_ratio(view, *out.ratio);
        // A new ratio always asks to be applied as well, which is why the typed and the listed
        // scales set only the ratio.
        out.apply = true;
    }
    // The permission is checked again because the ratio field and the list of common scales work
    // without it; only the button is disabled.
    if (out.apply && may_annotate && dv.page < doc->info.pages.size()) {
        const auto info = doc->info.pages[dv.page];
        // The page's information is captured by value, so the conversion does not depend on the
        // document's page list.
        ScalePage page{dv.page, info.size, [info](float x, float y) { return info.view_to_user(x, y); }};
        apply_scale(view, dv.pending_edit, source, page, host.unit);
    }
    if (out.picked) {
        dv.go_to_page(out.picked->page);
        dv.selected_comment = canvas::SelectedComment{out.picked->page, out.picked->index};
        view.reading = out.picked->reading;
        view.scale = out.picked->scale;
        // Picking a saved measurement ends measuring, so the reading just copied is not
        // overwritten by a running tool. A tool requested in the same frame is set below and wins.
        host.tool = state::ActiveTool{};
    }
    if (out.tool) {
        view.cancel();
        view.last_tool = *out.tool;
        // The value is stored as the byte that active_tool turns back into a tool on the next
        // frame.
        host.tool = state::ActiveTool{state::ActiveTool::Kind::Measure, static_cast<std::uint8_t>(out.tool->value())};
    }
    return out.export_csv;
}

}  // namespace quorvant_ui::tools::measure_ui
