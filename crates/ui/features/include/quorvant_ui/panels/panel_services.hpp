#pragma once
// What the side panels' hub hands to the application: accessibility (the report, skipping a
// rule, showing a finding on the page), signing, comparison and comment defaults, and the two
// pane bodies. The application binds its own entries to itself when it is made (the
// composition layer's side_panels_host.hpp); tests install recording fakes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::services {
struct Workbench;
}
namespace quorvant_a11y {
enum class Rule : std::uint8_t;
}
namespace quorvant_sign::x509 {
struct Certificate;
}

namespace quorvant_ui::panels::side_panels {

using DocId = quorvant_engine::doc_state::DocId;
using Certificate = std::vector<std::uint8_t>;

// A rectangle on a page, in the page's user space (x0, y0, x1, y1).
struct PageArea {
    std::uint64_t page = 0;
    std::array<float, 4> rect{};
    friend bool operator==(const PageArea&, const PageArea&) = default;
};

// A structure tag: its object number and generation.
struct TagId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    friend bool operator==(const TagId&, const TagId&) = default;
};

// One difference of an open comparison: where it lies in the first (older) and the second
// (newer) compared document.
struct Difference {
    PageArea first;
    PageArea second;
};

struct InspectorInput;
struct InspectorRequests;

struct PanelServices {
    template <class... A>
    using Fn = std::function<void(A...)>;

    // ---- accessibility ----
    // The document the current accessibility report belongs to; none without a report.
    std::function<std::optional<DocId>()> report_document;
    // Marks a rule skipped for the report's document and empties its findings in the report.
    Fn<DocId, quorvant_a11y::Rule> ignore_rule;
    // Shows a page of the active tab's view, and the area on it when given.
    Fn<std::size_t /*active tab*/, std::uint64_t /*page*/, std::optional<std::array<double, 4>>> show_on_page;

    // ---- signing ----
    Fn<const quorvant_sign::x509::Certificate&> trust_certificate;
    Fn<std::uint64_t /*signed length*/, std::size_t /*revision*/> view_signed_version;
    Fn<const quorvant_sign::x509::Certificate&> export_certificate;
    // Puts the chain in the certificate viewer, its first certificate selected, and opens it.
    Fn<std::vector<quorvant_sign::x509::Certificate>> show_certificates;

    // ---- comparison ----
    // Starts adding a comment per difference to the newer document; the count (or the error)
    // is said when the work is done.
    Fn<> mark_differences;
    // Starts making the compare report, which opens in a new tab when done.
    Fn<> compare_report;
    // One difference of the open comparison; none outside its list.
    std::function<std::optional<Difference>(std::uint64_t)> difference;
    // Draws the difference shading again in the tab's view.
    Fn<std::size_t /*tab*/> shade_compare;

    // ---- comments ----
    Fn<std::size_t /*tab*/, std::uint64_t /*page*/, std::uint64_t /*comment*/> make_comment_default;

    // ---- the pane bodies ----
    // The Inspector's header, toolbars and the open kind's body, filling the frame's requests;
    // a bookmark rename in progress is edited in the input, which the hub writes back.
    std::function<void(quorvant_toolkit::Ui&, services::Workbench&, InspectorInput&,
                       InspectorRequests&)>
        inspector_body;
    // The Tools pane's body, over the services it is handed.
    std::function<void(quorvant_toolkit::Ui&, services::Workbench&)> tools_body;

    // The two pane bodies; every other member is the application's, bound when it is made.
    static PanelServices defaults();
    // Fills every empty pane body with its default.
    void fill_defaults();
};

}  // namespace quorvant_ui::panels::side_panels
