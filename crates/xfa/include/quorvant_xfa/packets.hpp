#pragma once
// Finding the XFA form of a PDF document and reading its packet streams into one XML text, and
// the text decoders and encoder for packet bytes.

#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::packets {

using quorvant_xfa::Packets;

// How a packet's bytes were encoded.
struct PacketEncoding {
    enum class Form : std::uint8_t { Utf8, Utf16Le, Utf16Be };
    Form form = Form::Utf8;
    // The bytes began with a byte-order mark (EF BB BF, FF FE or FE FF).
    bool bom = false;

    static constexpr Form Utf8 = Form::Utf8;
    static constexpr Form Utf16Le = Form::Utf16Le;
    static constexpr Form Utf16Be = Form::Utf16Be;
    friend bool operator==(const PacketEncoding&, const PacketEncoding&) = default;
};

// The most one stream decode and all packets together may hold.
inline constexpr std::size_t kPacketBudget = 67'108'864;

// None when the document has no XFA entry (no Root reference, no AcroForm dictionary, no
// /XFA). Fails with XfaError::Cos when a packet stream does not decode, and with "the XFA
// packets are larger than 64 MB" past the budget; nothing of the packets is returned then.
Result<std::optional<Packets>> read_packets(const quorvant_cos::document::Document& doc);

// Strict: none when the bytes are not valid in the form they announce; never part of a text.
std::optional<std::pair<std::string, PacketEncoding>> decode(std::span<const std::uint8_t> bytes);
// `decode` when it succeeds, else a lossy reading with U+FFFD for what does not decode.
std::string to_text(std::span<const std::uint8_t> bytes);
// The inverse of `decode`: a text stored back in the form it was read in.
std::vector<std::uint8_t> encode(std::string_view text, PacketEncoding encoding);

} // namespace quorvant_xfa::packets
