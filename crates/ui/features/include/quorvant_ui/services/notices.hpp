#pragma once
// Toasts and the start-up notice, as a screen reaches them. Every message goes through here so
// that the application counts it; a screen never sets the toast itself.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvant_ui::services {

class Notices {
public:
    virtual ~Notices() = default;
    // Shows `message`, translated, as a toast.
    virtual void notify_tr(std::string_view message) = 0;
    // Shows `message`, translated, with each {name} replaced by its value.
    virtual void notify_fmt(
        std::string_view message,
        std::initializer_list<std::pair<std::string_view, std::string_view>> args) = 0;
    // The notice set at start-up (a slow renderer, say); none when there is none.
    virtual const std::optional<std::string>& start_notice() const = 0;
};

}  // namespace quorvant_ui::services
