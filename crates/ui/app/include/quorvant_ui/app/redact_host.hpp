#pragma once
// The redaction tool over the application: its host built from the application's redaction
// state, tabs and toasts, and the steps the command handlers and the dialog host take with it.

#include <string>

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/tools/redact_ui/dialogs.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::tools::redact_ui {

RedactHost redact_host(app::QuorvantApp& app);

void use_word_list(app::QuorvantApp& app, const std::string& name,
                   const quorvant_engine::doc_state::Bytes& bytes);

}  // namespace quorvant_ui::tools::redact_ui
