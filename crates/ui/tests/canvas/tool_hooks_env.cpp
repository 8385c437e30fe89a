// The interface's test program draws the document view without an application as often as with
// one: the tools' hooks are registered before the first test, as the application does at start-up.

#include <gtest/gtest.h>

#include "quorvant_ui/tools/page/hooks.hpp"

namespace tool_hooks_env {

class ToolHooks final : public ::testing::Environment {
  public:
    void SetUp() override { quorvant_ui::tools::page::install(); }
};

[[maybe_unused]] const ::testing::Environment* const kToolHooks =
    ::testing::AddGlobalTestEnvironment(new ToolHooks);

}  // namespace tool_hooks_env
