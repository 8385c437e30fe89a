#pragma once
// The update check: the newest eligible release when it is newer than the running version.

#include "morvo_update/http.hpp"
#include "morvo_update/identity.hpp"
#include "morvo_update/release.hpp"

#include <optional>
#include <string_view>

namespace morvo_update {

// Asks the service's release list (at most 30). None when there is nothing newer, the running
// version does not read, or the repository has no releases; errors are the client's texts,
// "GitHub's request limit was reached" and the list reader's.
quorvant_core::Result<std::optional<release::Release>, release::Error>
check_for_update(const AppIdentity& identity, http::Http& client, std::string_view running_version,
                 const release::Service& service);

} // namespace morvo_update
