/*
 * Offers the measurement functions behind the Service interface in two forms: one that answers
 * with an "unavailable" error and one that forwards to the free functions of this library. Callers
 * pick a form through the two factory functions and then hold only a shared Service. The
 * forwarding form keeps the annotation service that adding a measurement needs.
 */
#include "quorvant_measure/service.hpp"

#include "quorvant_annot/service.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_measure/viewport.hpp"

namespace quorvant_measure {

namespace {

// Stand-by form that touches no document. It does not override view_to_user_points, so that call
// goes to the version in Service.
class Unbuilt final : public Service {
public:
    Result<void> add(Doc&, const NewMeasurement&, const quorvant_annot::Meta&) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<void> set_scale(Doc&, std::uint64_t, const std::array<double, 4>&, const std::string&,
                           const Scale&) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<Scale> scale_at_or(const Doc&, std::uint64_t, Point, const std::string&,
                              double) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<Point> view_to_user(const Doc&, std::uint64_t, Point) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<Point> user_to_view(const Doc&, std::uint64_t, Point) override {
        return std::unexpected(MeasureError::unavailable());
    }
};

// Holds no state besides the annotation service. The calls name their namespace because the
// methods here hide the free functions of the same name.
class Library final : public Service {
public:
    explicit Library(std::shared_ptr<quorvant_annot::Service> annots) : annots_(std::move(annots)) {}

    // Drops the annotation's position that the free function returns; only success or the error is
    // passed on.
    Result<void> add(Doc& doc, const NewMeasurement& m, const quorvant_annot::Meta& meta) override {
        auto r = quorvant_measure::add(doc, m, meta, *annots_);
        if (!r) return std::unexpected(r.error());
        return {};
    }

    Result<void> set_scale(Doc& doc, std::uint64_t page, const std::array<double, 4>& viewport,
                           const std::string& name, const Scale& scale) override {
        return quorvant_measure::set_scale(doc, page, viewport, name, scale);
    }

    Result<Scale> scale_at_or(const Doc& doc, std::uint64_t page, Point point,
                              const std::string& unit, double factor) override {
        return quorvant_measure::scale_at_or(doc, page, point, unit, factor);
    }

    Result<Point> view_to_user(const Doc& doc, std::uint64_t page, Point point) override {
        return quorvant_measure::view_to_user(doc, page, point);
    }

    Result<std::vector<Point>> view_to_user_points(const Doc& doc, std::uint64_t page,
                                                   std::span<const Point> points) override {
        return quorvant_measure::view_to_user_points(doc, page, points);
    }

    Result<Point> user_to_view(const Doc& doc, std::uint64_t page, Point point) override {
        return quorvant_measure::user_to_view(doc, page, point);
    }

private:
    // Shared ownership keeps the service alive as long as this object. It must not be null, since
    // add dereferences it.
    std::shared_ptr<quorvant_annot::Service> annots_;
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

// The caller supplies the annotation service, and measurements are added through that same
// instance.
std::shared_ptr<Service> library_service(std::shared_ptr<quorvant_annot::Service> annots) {
    return std::make_shared<Library>(std::move(annots));
}

}  // namespace quorvant_measure
