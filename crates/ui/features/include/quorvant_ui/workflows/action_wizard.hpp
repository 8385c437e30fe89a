#pragma once
// The Action Wizard's two bodies, drawn by the dialog host over the wizard's state and the user's
// own actions: the list of every action with the selected one's steps, and the editor of one
// user action. Each draws its own buttons and asks the host only to close.

#include <functional>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_engine::actions {
struct Action;
}  // namespace quorvant_engine::actions

namespace quorvant_ui::workflows::actions_ui {

struct Wizard;

inline constexpr float kWizardWidth = 620;

// Every action the wizard lists: the built-in ones, then the user's `saved` ones.
std::vector<quorvant_engine::actions::Action> all_actions(
    const std::vector<quorvant_engine::actions::Action>& saved);

// How the wizard's Start runs the chosen action: its files are asked for, then it runs on them.
using StartAction = std::function<void(const quorvant_engine::actions::Action& action)>;

// The list of actions, over the wizard's state `w` and the user's actions `saved` (Delete
// removes one there); Start hands the selected action to `start_action`. Sets `close` to ask the
// host to close the dialog.
void body(quorvant_toolkit::Ui& ui, Wizard& w, std::vector<quorvant_engine::actions::Action>& saved,
          const StartAction& start_action, bool& close);
// The editor of the action `w` holds; Save stores it into `saved`, in place of the one edited.
void edit_body(quorvant_toolkit::Ui& ui, Wizard& w,
               std::vector<quorvant_engine::actions::Action>& saved, bool& close);

}  // namespace quorvant_ui::workflows::actions_ui
