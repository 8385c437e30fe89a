#pragma once
// The Combine tab's page as the application draws it: the page's frame and steps built over the
// application (src/app/combine_page.cpp), then the page of workflows/combine_ui/view.hpp.

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::workflows::combine_ui::view {

void page(app::QuorvantApp& app, quorvant_toolkit::Ui& ui);

}  // namespace quorvant_ui::workflows::combine_ui::view
