// The registry of the tools' hooks and the view's defaults while none are registered.

#include "quorvant_ui/canvas/tool_hooks.hpp"

#include <atomic>

#include "quorvant_ui/canvas/page_input.hpp"

namespace quorvant_ui::canvas {

namespace {

// Written at start-up and read by every frame after; atomic so that a second application in
// the same process (as tests make) may register again while another draws.
std::atomic<ToolFamilies*> g_families{nullptr};
std::atomic<PageHooks*> g_page_hooks{nullptr};
std::atomic<AreaTools*> g_area{nullptr};

}  // namespace

void install_tool_hooks(const ToolHooks& hooks) {
    if (hooks.families) g_families.store(hooks.families, std::memory_order_release);
    if (hooks.page_hooks) g_page_hooks.store(hooks.page_hooks, std::memory_order_release);
    if (hooks.area) g_area.store(hooks.area, std::memory_order_release);
}

ToolFamilies& standard_families() {
    if (ToolFamilies* f = g_families.load(std::memory_order_acquire)) return *f;
    static ToolFamilies none;
    return none;
}

PageHooks& standard_page_hooks() {
    if (PageHooks* h = g_page_hooks.load(std::memory_order_acquire)) return *h;
    // The view's own hooks: the text selection, over families that take nothing.
    static PageInputHooks own(standard_families());
    return own;
}

AreaTools& area_tools() {
    if (AreaTools* a = g_area.load(std::memory_order_acquire)) return *a;
    static AreaTools none;
    return none;
}

}  // namespace quorvant_ui::canvas
