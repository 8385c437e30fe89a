#pragma once
// What an Http holds: its client with the four setups, and the sleep of a download's waits.

#include "morvo_update/http.hpp"
#include "morvo_update/proxy.hpp"

#include "http_client.hpp"

namespace morvo_update::http {

struct Http::Impl {
    Impl(std::string_view user_agent, const std::optional<proxy::Proxy>& proxy, Testing testing);
    detail::Client client;
    std::function<void(std::chrono::milliseconds)> sleep;
};

} // namespace morvo_update::http
