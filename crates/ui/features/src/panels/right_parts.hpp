#pragma once
// The Inspector frame's two inner parts: the toolbar at the right end of the header and the
// open kind's body.

#include <cstdint>
#include <optional>
#include <set>

#include "quorvant_ui/panels/right.hpp"

namespace quorvant_ui::panels::right {

// The toolbar of the header, laid out from the right edge leftwards: Close first.
void toolbar(quorvant_toolkit::Ui& ui, FrameInput& in, const Seams& seams,
             side_panels::InspectorRequests& out, std::optional<std::uint64_t>& expand_to);

struct BodyInput {
    const theme::Tokens& tokens;
    FrameInput& in;
    const Seams& seams;
    std::optional<std::uint64_t>& expand_to;
    std::optional<bookmarks::Rename>& rename;
    bool filtering;
    const std::set<bookmarks::Path>& visible;
};

// The open kind's body, drawn once.
void body(quorvant_toolkit::Ui& ui, BodyInput& b, side_panels::InspectorRequests& out);

}  // namespace quorvant_ui::panels::right
