#pragma once
// The Prepare-a-form tool on the page: one frame's pointer of one page (placing fields with a
// field tool; selecting, moving, resizing and the marquee without one), the drag it keeps
// between frames, the keys' nudge, the arrangement edits, the reconciling of the selection with
// the document, and the painting of boxes, name badges, handles and drag previews.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quorvant_toolkit {
class Memory;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms
namespace quorvant_ui::canvas {
struct DocView;
struct PageCall;
struct PaintCx;
enum class ArrangeKind : std::uint8_t;
namespace overlays {
class OverlayPainter;
}  // namespace overlays
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::prepare {

// The tool's drag of one tab, kept between frames in the toolkit's memory under the tab's
// `drag_key`.
struct DragState {
    // The document's field count when an add-field edit was made: the next pass over the tab
    // selects the field that edit added.
    std::optional<std::uint64_t> pending_new;
    // While a marquee runs: `current` followed by `selection` as they were when it began.
    std::optional<std::vector<WidgetRef>> marquee_saved;
    std::uint64_t drag_page = 0;
    DragKind drag_kind = DragKind::None;
    Grip grip;
    Vec2 press;  // the screen point where the drag began
    // After a cancel the rest of the press is ignored until the pointer is released.
    bool wait_release = false;
    bool dragging() const { return drag_kind != DragKind::None; }
};

quorvant_toolkit::Id drag_key(quorvant_engine::doc_state::DocId doc);
// The tab's drag state, made empty on first use.
DragState& drag_state(quorvant_toolkit::Memory& memory, quorvant_engine::doc_state::DocId doc);

// Ends a running marquee: no drag, the rest of the press ignored, and the selection the
// marquee started from given back (its first entry current).
void cancel_marquee(canvas::PrepareView& view, DragState& drag);

// The page input's form-preparation step for one page: `placing` with a field tool chosen.
// Whether the pointer was used.
bool page_input(canvas::PageCall& call, bool placing);

// The selection kept to the document, on every pass over a tab: outside the tool `current` is
// cleared; entries that no longer name a widget are dropped; a pending new field becomes
// current (or the current radio group's newest widget).
void reconcile(canvas::PrepareView& view, DragState& drag,
               std::span<const quorvant_forms::Field> fields, bool preparing);

// The change of the current widget's rectangle by an offset in displayed-page points (y down),
// or none when the engine cannot map it or the answer is not finite.
std::optional<quorvant_engine::edit::Edit> nudge(const quorvant_engine::document::Document& doc,
                                                 std::span<const quorvant_forms::Field> fields,
                                                 const WidgetRef& current,
                                                 std::pair<double, double> offset);
// Screen-direction steps (dx right, dy down) as displayed-page points for the page `xf` shows:
// the screen's right and down directions as unit vectors of the displayed page.
std::pair<double, double> screen_to_page_offset(const canvas::xform::PageXform& xf, Vec2 step);

// The arrangement of the page menu: one batch with the operation's label (also for one
// change), or none when nothing moves.
std::shared_ptr<const quorvant_engine::edit::Edit> arrange(
    const std::vector<quorvant_forms::Field>& fields, const WidgetRef& current,
    const std::vector<WidgetRef>& selection, canvas::ArrangeKind kind);

// The page overlays of form preparation: every widget box of the page with its name badge, the
// current widget's frame and handles, and the live move, resize and marquee previews.
void paint_overlay(canvas::overlays::OverlayPainter& painter, canvas::DocView& view,
                   canvas::PaintCx& cx, const canvas::xform::PageXform& xf);

// The label font size of a page's badges: its zoom times 9, within 7 … 13.
float label_size(const canvas::xform::PageXform& xf);

}  // namespace quorvant_ui::tools::prepare
