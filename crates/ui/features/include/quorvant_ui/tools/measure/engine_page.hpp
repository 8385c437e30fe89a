#pragma once
// The page questions of the measuring tools answered by the engine for a real tab.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_ui/tools/measure/measure_ui.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::tools::measure_ui {

// A page's view mapping, user = (a x + c y + e, b x + d y + f) of a displayed point.
struct PageAffine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The view mappings of pages kept from frame to frame: the engine finds the page in the page
// tree for every conversion, which on a long document costs more than a frame. An entry holds
// while the document keeps its bytes (by identity) and its change count. Main thread.
class PageMappings {
  public:
    struct Entry {
        std::weak_ptr<const std::vector<std::uint8_t>> bytes;
        std::uint64_t changes = 0;
        std::optional<PageAffine> affine;  // none: the engine could not convert
    };
    // The kept entry of `page` of `doc` when it still holds, else null.
    const Entry* find(const quorvant_engine::document::Document& doc, std::uint64_t page) const;
    const Entry& keep(const quorvant_engine::document::Document& doc, std::uint64_t page,
                      std::optional<PageAffine> affine);

  private:
    static constexpr std::size_t kMaxEntries = 64;
    std::map<std::pair<const void*, std::uint64_t>, Entry> entries_;
};

// A tab's document as the measuring tool sees it. Borrows both for its own lifetime (one
// frame); `may_annotate` is the security's answer (owner access or permission bit 6).
class EnginePage final : public PageSource {
  public:
    EnginePage(const quorvant_engine::Services& services,
               const quorvant_engine::document::Document& doc, bool may_annotate,
               PageMappings* mappings = nullptr)
        : services_(services), doc_(doc), may_annotate_(may_annotate), mappings_(mappings) {}

    bool may_measure() const override;
    std::uint64_t revision() const override;
    quorvant_core::Result<quorvant_measure::Geometry, std::string> paths(
        std::uint64_t page) const override;
    std::function<quorvant_core::Result<quorvant_measure::Geometry, std::string>()> paths_work(
        std::uint64_t page) const override;
    quorvant_core::Result<Point, std::string> to_user(std::uint64_t page,
                                                      Point view) const override;
    quorvant_core::Result<Point, std::string> to_view(std::uint64_t page,
                                                      Point user) const override;
    quorvant_core::Result<quorvant_measure::Scale, std::string> scale_or(
        std::uint64_t page, Point user, const std::string& unit, double factor) const override;

  private:
    // The page's view mapping, sampled from the engine once per page for this object's life
    // (or taken from `mappings_`): a frame converts the pointer, the snap radius and every
    // vertex. None when the engine could not convert.
    std::optional<PageAffine> affine(std::uint64_t page) const;

    const quorvant_engine::Services& services_;
    const quorvant_engine::document::Document& doc_;
    bool may_annotate_;
    PageMappings* mappings_;
    mutable std::optional<std::pair<std::uint64_t, std::optional<PageAffine>>> affine_;
};

}  // namespace quorvant_ui::tools::measure_ui
