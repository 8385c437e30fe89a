#include "quorvant/window.hpp"

namespace quorvant {

quorvant_core::Result<void, RunError> run_window(bool, const Launch&,
                                                 const std::optional<std::filesystem::path>&,
                                                 apple_events::AppleEvents&, bool&) {
    return std::unexpected(RunError{RunError::Kind::Other, "the window isn't available yet"});
}

}  // namespace quorvant
