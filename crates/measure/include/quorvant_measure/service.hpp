#pragma once
// The measurement library as the engine calls it.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_measure/snap.hpp"
#include "quorvant_measure/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_annot {
class Service;
}  // namespace quorvant_annot

namespace quorvant_measure {

using Doc = quorvant_cos::document::Document;

class Service {
public:
    virtual ~Service() = default;

    virtual Result<void> add(Doc& doc, const NewMeasurement& measurement,
                             const quorvant_annot::Meta& meta) = 0;
    // Appends a page viewport (/VP) with the scale.
    virtual Result<void> set_scale(Doc& doc, std::uint64_t page,
                                   const std::array<double, 4>& viewport, const std::string& name,
                                   const Scale& scale) = 0;
    // The scale of the newest viewport under the point, else one of the fallback unit label and
    // real units per point.
    virtual Result<Scale> scale_at_or(const Doc& doc, std::uint64_t page, Point point,
                                      const std::string& unit, double factor) = 0;
    virtual Result<Point> view_to_user(const Doc& doc, std::uint64_t page, Point point) = 0;
    virtual Result<Point> user_to_view(const Doc& doc, std::uint64_t page, Point point) = 0;
    // Several points of one page, each as view_to_user gives it; a refused point fails the
    // whole. The library finds the page once for all of them.
    virtual Result<std::vector<Point>> view_to_user_points(const Doc& doc, std::uint64_t page,
                                                           std::span<const Point> points) {
        std::vector<Point> out;
        out.reserve(points.size());
        for (const Point& p : points) {
            auto user = view_to_user(doc, page, p);
            if (!user) return std::unexpected(user.error());
            out.push_back(*user);
        }
        return out;
    }
    // The page's painted paths to snap to; fails only for a page that does not exist.
    virtual Result<Geometry> geometry(const Doc& doc, std::uint64_t page) {
        return snap::geometry(doc, page);
    }
};

// Every edit and read answers "… isn't available yet"; for tests of callers.
std::shared_ptr<Service> default_service();
// The library itself; `annots` creates the plain annotations measurements are made from.
std::shared_ptr<Service> library_service(std::shared_ptr<quorvant_annot::Service> annots);

}  // namespace quorvant_measure
