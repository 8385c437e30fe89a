#pragma once
// How long ago a file was changed, as the lists of files show it, and its exact stamp.

#include <cstdint>
#include <string>

namespace quorvant_ui::i18n {

// How long before the real-time clock's now a time was ("just now", "{n} min ago", …, then
// the date), translated.
std::string ago(std::int64_t seconds, std::uint32_t nanos);
// The same against a given now.
std::string ago_at(std::int64_t seconds, std::uint32_t nanos, std::int64_t now_seconds,
                   std::uint32_t now_nanos);
// "YYYY-MM-DD HH:MM UTC"; a time before 1970 counts as the epoch.
std::string utc_stamp(std::int64_t seconds, std::uint32_t nanos);

} // namespace quorvant_ui::i18n
