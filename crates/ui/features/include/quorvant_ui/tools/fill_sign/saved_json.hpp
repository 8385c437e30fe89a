#pragma once
// The settings' JSON form of a saved signature or initials, beside the record it reads. Like
// every settings reader it never trusts its input.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

#include <string>

namespace quorvant_ui::persist::settings {

// A saved signature: exactly one of {"Drawn": strokes}, {"Typed": text}, {"Image": base64}.
// The picture's text is at most the Base64 length of 4 MiB ("signature image exceeds 4 MiB")
// and must load as a signature picture; the reason is given for any refusal.
quorvant_core::Result<tools::fill_sign::SavedSig, std::string> read_saved_sig(const Json& j);
Json to_json(const tools::fill_sign::SavedSig& s);

}  // namespace quorvant_ui::persist::settings
