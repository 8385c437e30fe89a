#pragma once
// The Inspector (the right side panel) as a screen reads, closes and toggles it. Opening and
// closing go through the side panels' rules, which remember what the user closed.

#include <optional>

namespace quorvant_ui::state {
struct RightPanel;
}

namespace quorvant_ui::services {

class Inspector {
public:
    virtual ~Inspector() = default;
    // The kind it shows; none while it is closed.
    virtual const std::optional<state::RightPanel>& shown() const = 0;
    // Closes it by the close rule.
    virtual void close() = 0;
    // The side panel's toggle: closes it, or opens the kind last chosen.
    virtual void toggle() = 0;
};

}  // namespace quorvant_ui::services
