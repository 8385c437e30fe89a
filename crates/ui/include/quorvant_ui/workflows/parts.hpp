#pragma once
// What the combine-files page lends the rest of the window before that page exists.

#include <cstdint>
#include <string>

namespace quorvant_ui::workflows::parts {

// How long ago a time (seconds and nanoseconds since the Unix epoch) was, translated ("just
// now", "{n} min ago", …). Empty until the combine-files page supplies it; callers then show
// what they have without an age.
std::string ago(std::int64_t seconds, std::uint32_t nanos);

}  // namespace quorvant_ui::workflows::parts
