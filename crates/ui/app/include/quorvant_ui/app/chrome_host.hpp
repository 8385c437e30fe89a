#pragma once
// The tab strip and the mode bar as the application draws them: each builds the window's and
// the chrome's services over the application and draws the band of the same name in
// chrome/chrome.hpp.

#include "quorvant_ui/chrome/chrome.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::chrome {

void tab_strip(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Rect band);
void mode_bar(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Rect band,
              quorvant_toolkit::Color separator);

}  // namespace quorvant_ui::chrome
