#pragma once
// Taking the XFA out of a form, leaving a plain AcroForm; the readers that tell how a document
// carries its XFA and what an earlier layout by this program left in it, consulted before
// deciding how to treat it; and the usage rights that any change to a form voids.

#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/pdf/stripped.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::pdf::strip {

using quorvant_xfa::XfaShape;

// None without a catalog, an AcroForm dictionary or an "XFA" entry in it (of any value).
std::optional<XfaShape> xfa_shape(const quorvant_cos::document::Document& doc);

// The record of an earlier layout on the AcroForm ("QVXfaLayout"): at most 100 warnings, the
// pages figure held to 100,000 and the fields figure to 1,000,000; none without a record.
std::optional<Report> existing_layout(const quorvant_cos::document::Document& doc);

// Removes UR3 and UR from the catalog's /Perms, keeping what else it holds (a certification's
// DocMDP) and removing /Perms when nothing remains; an indirect /Perms is stored back in the
// document, a direct one into `catalog`. True when usage rights were removed.
bool drop_usage_rights(quorvant_cos::document::Document& doc, quorvant_cos::Dict& catalog);

// Takes the XFA out: the packets and their streams, NeedsRendering, the layout and override
// records, the five private field keys and the usage rights; the fields, widgets and pages
// stay as the last layout left them, and the next save rewrites the whole file. A document
// without catalog, AcroForm or XFA gives an empty record and is not changed. Fails only when
// a field object is no longer a dictionary when read again to be cleaned; what was changed
// before stays, so the caller works on a copy.
Result<Stripped> strip(quorvant_cos::document::Document& doc);

// The names of the packets of one whole-XDP stream: the root's element children (at most 32)
// when it is "xdp", else the root's own name; "xdp" when the bytes do not read as XML within
// 1,024 levels and 1,000,000 nodes.
std::vector<std::string> xdp_packet_names(std::span<const std::uint8_t> decoded);

inline constexpr std::size_t kMaxPacketNames = 32;
inline constexpr std::uint64_t kMaxNamingNodes = 1'000'000;
inline constexpr std::size_t kMaxStreamBytes = 67'108'864;
inline constexpr std::size_t kMaxFieldObjects = 1'000'000;

namespace unbound_data {

inline constexpr std::uint64_t kMaxDepth = 64;

// Data paths ordered step by step, name before index.
struct PathLess {
    bool operator()(const data::DataPath& a, const data::DataPath& b) const;
};
using BoundPaths = std::set<data::DataPath, PathLess>;

// Adds to `count` the non-blank leaf values below `node` whose path (from `path`, each step
// indexed among same-named siblings) is not bound; nodes deeper than 64 levels are not looked
// at. `path` is restored before returning.
void walk(const data::DataNode& node, data::DataPath& path, const BoundPaths& bound,
          std::uint64_t& count, std::uint64_t depth);

} // namespace unbound_data

} // namespace quorvant_xfa::pdf::strip
