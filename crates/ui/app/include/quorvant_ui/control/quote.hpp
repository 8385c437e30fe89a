#pragma once

// A text the client sent, as the control channel's messages quote it: between double quotes,
// with double quotes, backslashes and control characters escaped by backslashes. The error
// lines of the interface quote their fields the same way, so there is one writer of the form.

#include "quorvant_ui/i18n/catalog.hpp"

namespace quorvant_ui::control {

using quorvant_ui::i18n::catalog::quoted;

}  // namespace quorvant_ui::control
