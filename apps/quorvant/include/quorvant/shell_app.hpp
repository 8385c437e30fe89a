#pragma once
// What the application creator needs of the application object: the interface the application
// state implements, and the stand-in the window tests draw with.

#include "quorvant/apple_events.hpp"
#include "quorvant_ui/app/shell_app.hpp"

#include <functional>
#include <memory>

namespace quorvant {

using ShellApp = quorvant_ui::app::ShellApp;
using AppFactory = std::function<std::unique_ptr<ShellApp>()>;

// The program's application object.
std::unique_ptr<ShellApp> make_app();

// A small application that shows the current notice, takes the quit events and ends through
// the quit path; it opens nothing. Tests wrap it.
std::unique_ptr<ShellApp> make_stand_in_app();

}  // namespace quorvant
