// The document view's benchmarks draw it without the application: the tools' hooks are
// registered before main, as the application registers them at start-up, so the view runs the
// same tool steps it runs in the window.

#include "quorvant_ui/tools/page/hooks.hpp"

namespace view_tools {

[[maybe_unused]] const bool kInstalled = [] {
    quorvant_ui::tools::page::install();
    return true;
}();

}  // namespace view_tools
