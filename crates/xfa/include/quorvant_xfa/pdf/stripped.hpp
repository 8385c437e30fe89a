#pragma once
// What taking the XFA out of a form removed and what it leaves behind, and the sentences that
// tell the user. Kept apart from the removal itself so the service seam can name it cheaply.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_xfa::pdf::strip {

struct Stripped {
    // Non-blank data values no field was bound to, gone with the XFA; none when they could
    // not be counted (the template or the packets did not read).
    std::optional<std::uint64_t> unshown_values;
    // The XFA packets taken out, in document order.
    std::vector<std::string> packets;
    // The notes of the earlier layout: what they describe stays as it was laid out.
    std::vector<std::string> kept;
    // Field objects that carried "QVXfaClick" and "QVXfaImage".
    std::uint64_t script_buttons = 0;
    std::uint64_t image_fields = 0;
    // Private keys taken out of the field objects, all five kinds together.
    std::uint64_t keys_removed = 0;
    bool usage_rights_removed = false;

    // The user's notes, in a fixed order; empty when there is nothing to say.
    std::vector<std::string> notes() const;

    friend bool operator==(const Stripped&, const Stripped&) = default;
};

} // namespace quorvant_xfa::pdf::strip
