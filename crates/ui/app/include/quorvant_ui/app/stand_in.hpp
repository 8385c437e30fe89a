#pragma once
// The service of a part that is not built yet. It only tells the user so; being a type of its
// own lets the window see, without running anything, that a command would do no more than that.

#include <functional>
#include <string_view>
#include <type_traits>

namespace quorvant_ui::app {

class QuorvantApp;

template <class Signature>
struct StandIn;

// Says "{what} isn't available yet" through `say` and answers with an empty value.
template <class R, class... A>
struct StandIn<R(QuorvantApp&, A...)> {
    std::string_view what;
    void (*say)(QuorvantApp&, std::string_view);
    R operator()(QuorvantApp& app, A...) const {
        say(app, what);
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Whether `f` does nothing but say that its part isn't available (or is missing altogether).
template <class R, class... A>
bool stands_in(const std::function<R(QuorvantApp&, A...)>& f) {
    return !f || f.template target<StandIn<R(QuorvantApp&, A...)>>() != nullptr;
}

}  // namespace quorvant_ui::app
