/*
 * Answers measuring questions about one document by passing them to the engine's page queries
 * along with `services_` and `doc_`. Nothing is cached or converted here, and a query's error text
 * goes back to the caller unchanged.
 */
#include "quorvant_ui/tools/measure/engine_page.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"

namespace quorvant_ui::tools::measure_ui {

// Both are needed: a document that has an editor, and the annotate flag.
bool EnginePage::may_measure() const { return doc_.editor.has_value() && may_annotate_; }

// The same counter that the URL scan compares to tell whether a document is still as it was
// scanned.
std::uint64_t EnginePage::revision() const { return doc_.changes; }

quorvant_core::Result<quorvant_measure::Geometry, std::string> EnginePage::paths(
    std::uint64_t page) const {
    return quorvant_engine::queries::measurement_paths(services_, doc_, page);
}

quorvant_core::Result<Point, std::string> EnginePage::to_user(std::uint64_t page,
                                                              Point view) const {
    return quorvant_engine::queries::measurement_to_user(services_, doc_, page, view);
}

quorvant_core::Result<Point, std::string> EnginePage::to_view(std::uint64_t page,
                                                              Point user) const {
    return quorvant_engine::queries::measurement_to_view(services_, doc_, page, user);
}

quorvant_core::Result<quorvant_measure::Scale, std::string> EnginePage::scale_or(
    std::uint64_t page, Point user, const std::string& unit, double factor) const {
    return quorvant_engine::queries::measurement_scale_or(services_, doc_, page, user, unit,
                                                          factor);
}

}  // namespace quorvant_ui::tools::measure_ui
