#pragma once
// The page questions of the measuring tools answered by the engine for a real tab.

#include <cstdint>
#include <optional>
#include <string>

#include "quorvant_ui/tools/measure/measure_ui.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::tools::measure_ui {

// A tab's document as the measuring tool sees it. Borrows both for its own lifetime (one
// frame); `may_annotate` is the security's answer (owner access or permission bit 6).
class EnginePage final : public PageSource {
  public:
    EnginePage(const quorvant_engine::Services& services,
               const quorvant_engine::document::Document& doc, bool may_annotate)
        : services_(services), doc_(doc), may_annotate_(may_annotate) {}

    bool may_measure() const override;
    std::uint64_t revision() const override;
    quorvant_core::Result<quorvant_measure::Geometry, std::string> paths(
        std::uint64_t page) const override;
    quorvant_core::Result<Point, std::string> to_user(std::uint64_t page,
                                                      Point view) const override;
    quorvant_core::Result<Point, std::string> to_view(std::uint64_t page,
                                                      Point user) const override;
    quorvant_core::Result<quorvant_measure::Scale, std::string> scale_or(
        std::uint64_t page, Point user, const std::string& unit, double factor) const override;

  private:
    // The page's view mapping, user = (a x + c y + e, b x + d y + f) of a displayed point,
    // sampled from the engine once per page for this object's life: the engine finds the page
    // in the page tree on every conversion, and a frame converts the pointer, the snap radius
    // and every vertex. None when the engine could not convert.
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };
    const std::optional<Affine>& affine(std::uint64_t page) const;

    const quorvant_engine::Services& services_;
    const quorvant_engine::document::Document& doc_;
    bool may_annotate_;
    mutable std::optional<std::pair<std::uint64_t, std::optional<Affine>>> affine_;
};

}  // namespace quorvant_ui::tools::measure_ui
