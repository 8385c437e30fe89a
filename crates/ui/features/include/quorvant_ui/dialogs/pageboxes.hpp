#pragma once
// The Set Page Boxes dialog: its draft, kept by the application for the whole run (not reset
// when the dialog opens), the pages it changes, the edit that OK makes, and the body.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::persist::units {
enum class Unit : std::uint8_t;
}  // namespace quorvant_ui::persist::units
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::pageboxes {

// The boxes in the order the engine reports them.
enum class PageBox : std::uint8_t { MediaBox, CropBox, BleedBox, TrimBox, ArtBox };

// The pages to change: every page, the page shown, or the 1-based pages `from` … `to`.
struct BoxPages {
    enum class Kind : std::uint8_t { All, Current, Range };
    Kind kind = Kind::All;
    std::uint64_t from = 1, to = 1;

    static BoxPages all() { return {}; }
    static BoxPages current() { return {Kind::Current, 1, 1}; }
    static BoxPages range(std::uint64_t from, std::uint64_t to) { return {Kind::Range, from, to}; }
    friend bool operator==(const BoxPages&, const BoxPages&) = default;
};

struct BoxesDraft {
    BoxPages pages;
    // The page and box the margins were last read from; no box: read them again.
    std::uint64_t loaded_page = 0;
    std::optional<PageBox> loaded_box;
    // Left, bottom, right, top in points, inward from the MediaBox's edges.
    std::array<double, 4> margins{};
    std::uint8_t unit = 0;  // a "units" preference value
    PageBox page_box = PageBox::CropBox;

    // The page-box edit for `pages(*this, current, count)`: the margins, or, all of them
    // zero, the box removed (the MediaBox kept as it is).
    quorvant_engine::edit::Edit edit(std::uint64_t current, std::uint64_t count) const;
};

// The 0-based pages that OK changes, given the page shown and the page count.
std::vector<std::uint64_t> pages(const BoxesDraft& draft, std::uint64_t current,
                                 std::uint64_t count);

// What the host hands the body for one frame: the active tab's document (none: the dialog
// closes), the document its view shows and the page shown (0-based), the session's services
// the boxes are read with, and the unit the application measures in.
struct BoxesFrame {
    const quorvant_engine::document::Document* doc = nullptr;
    std::uint64_t view_doc = 0;
    std::uint64_t page = 0;
    const quorvant_engine::Services* services = nullptr;
    persist::units::Unit units{};
};

// The dialog's body over the application's draft: draws its own buttons, asks the host to
// apply and close through `pending`; closes at once without a document. Returns false (no
// host footer). The host's finishing step for OK applies `draft.edit` to the active document
// and marks the margins to be read again (app/dialog_forms.hpp).
bool body(quorvant_toolkit::Ui& ui, BoxesDraft& draft, const BoxesFrame& frame, Pending& pending);

}  // namespace quorvant_ui::dialogs::pageboxes
