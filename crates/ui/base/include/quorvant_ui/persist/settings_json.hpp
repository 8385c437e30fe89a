#pragma once
// The JSON forms of the settings records. Readers never trust their input: a value of the
// wrong shape gives none (or an empty list where the stored format says so) and never throws.

#include "quorvant_engine/actions.hpp"
#include "quorvant_render/reading.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::persist::settings {

using Json = nlohmann::json;

// Standard base64 with padding. Decoding refuses any other character, a wrong length or
// misplaced padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
void base64_append(std::string& out, std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// A certificate's PEM text: the base64 of its DER bytes in lines of 64 characters between
// the BEGIN and END CERTIFICATE lines.
std::string to_pem(std::span<const std::uint8_t> der);

// Three finite numbers, each clamped to 0…1.
std::optional<std::array<double, 3>> rgb_triple(const Json& j);
// A value's unsigned integer, or 0 when it is none.
std::uint64_t page_or_zero(const Json& j);

// An entry of the last session needs a non-empty "path"; the session keeps the first 64.
std::optional<SessionFile> read_session_file(const Json& j);
LastSession read_last_session(const Json& j);
Json to_json(const LastSession& s);

// A recent file needs all four members; none when one is missing or of another type.
std::optional<state::RecentFile> read_recent_file(const Json& j);
Json to_json(const state::RecentFile& r);

// Reading colours: {"params": null} or all four parameters; none for anything else.
std::optional<quorvant_render::reading::ReadingColors> read_reading_colors(const Json& j);
Json to_json(const quorvant_render::reading::ReadingColors& c);

// Digital IDs as objects (or arrays of the five texts and the optional reason). All or
// nothing: a missing member or one of the wrong type fails the list. (A member given twice
// can only be seen while parsing: the caller refuses the list when its parse found one.)
std::optional<std::vector<DigitalIdEntry>> read_digital_ids(const Json& j);
// Every entry but the identities of system stores.
Json digital_ids_json(const std::vector<DigitalIdEntry>& ids);

// One custom stamp; none when a member is missing, of another type, or the data is no
// base64 (the size limit is the caller's).
std::optional<CustomStamp> decode_stamp(const Json& j);
Json to_json(const CustomStamp& s);

// One saved action in its stored form, every step a two-element array [id, text] (the
// batch actions' decode reads it back).
Json to_json(const quorvant_engine::actions::Action& a);

// The longest Base64 text of a stored picture: the length of 4 MiB of bytes.
inline constexpr std::size_t kMaxImageText = 5592408;
// Strokes as arrays of [x, y] pairs of numbers held in single precision; none when a value
// has another shape or a coordinate is not finite in single precision.
std::optional<std::vector<std::vector<std::array<float, 2>>>> read_strokes(const Json& j);
Json strokes_json(const std::vector<std::vector<std::array<float, 2>>>& strokes);

// "Name", "FillSign" or {"Image": base64}.
std::optional<SignGraphic> read_sign_graphic(const Json& j);
Json to_json(const SignGraphic& g);

// A number widened from single precision, or null when it is not finite.
Json number_or_null(double v);

}  // namespace quorvant_ui::persist::settings
