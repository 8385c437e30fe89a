#pragma once
// An extension that sees every pass from outside the application: its input hook may add
// events to the raw input after the application's raw-input hook and before the toolkit reads
// it; its output hook sees what the pass produced, with the finished accessibility tree. Every
// pass of this toolkit is final: none is run again.

#include <string_view>

namespace quorvant_toolkit {

class Context;
class AccessTree;
struct RawInput;
struct FullOutput;

class Plugin {
public:
    virtual ~Plugin() = default;
    // Names the plugin in logs; plugins are told apart by it.
    virtual std::string_view debug_name() const = 0;
    virtual void input_hook(Context& ctx, RawInput& input) { (void)ctx, (void)input; }
    virtual void output_hook(Context& ctx, const FullOutput& output, const AccessTree& tree) {
        (void)ctx, (void)output, (void)tree;
    }
};

}  // namespace quorvant_toolkit
