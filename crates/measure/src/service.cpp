#include "quorvant_measure/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_measure {

std::string MeasureError::message() const {
    if (const auto* a = std::get_if<quorvant_annot::AnnotError>(&error)) return a->message();
    return std::get<std::string>(error);
}

namespace {

constexpr const char* kTarget = "quorvant_measure";

class Unbuilt final : public Service {
public:
    Result<void> add(Doc&, const NewMeasurement&, const quorvant_annot::Meta&) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<void> set_scale(Doc&, std::uint64_t, const std::array<double, 4>&, const std::string&, const Scale&) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<Scale> scale_at_or(const Doc&, std::uint64_t, Point, const std::string&, double) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<Point> view_to_user(const Doc&, std::uint64_t, Point) override {
        return std::unexpected(MeasureError::unavailable());
    }

    Result<Point> user_to_view(const Doc&, std::uint64_t, Point) override {
        return std::unexpected(MeasureError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_measure
