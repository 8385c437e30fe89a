#pragma once
// Writing changes into the text of a datasets packet without re-serialising it: the reader only
// tells where elements begin and end, every change is a replaced byte range, and every byte
// outside those ranges stays as it was.

#include "quorvant_platform/xml.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/data/values.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_xfa::data::import {
struct ImportNode;
} // namespace quorvant_xfa::data::import

namespace quorvant_xfa::data::merge {

// The namespaces of XFA data and of its XDP package.
inline constexpr std::string_view kXfaDataNs = "http://www.xfa.org/schema/xfa-data/1.0/";
inline constexpr std::string_view kXdpNs = "http://ns.adobe.com/xdp/";
inline constexpr std::string_view kXdpPdfNs = "http://ns.adobe.com/xdp/pdf/";

// A datasets packet taken from an XFA array may use prefixes only its XDP root declared; it is
// read between these two tags, which declare them.
extern const std::string kWrapOpen;
inline constexpr std::string_view kWrapClose = "</quorvant-wrap>";

inline constexpr std::uint64_t kMaxMergeNodes = 1'000'000;
inline constexpr std::size_t kMaxMergedBytes = 50'331'648;

// One splice: [start, end) of the text replaced by `text`.
struct Edit {
    std::string text;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Set on a value's edit, which puts `content`, escaped character data, in place of a leaf
    // element's content: it keeps a well-formed text well-formed when `content` reads alone.
    std::optional<std::string> content;
    friend bool operator==(const Edit&, const Edit&) = default;
};

// One change for the merge. Views refer to data the caller owns and keeps for the call.
struct DatasetsChange {
    // Field values, and nodes that must merely exist (`raw`).
    struct Values {
        std::vector<values::Want> wants;
    };
    struct Remove {
        DataPath path;
    };
    // The new content of the data element.
    struct Import {
        std::span<const import::ImportNode> nodes;
    };
    // A picture for the node at the path, already Base64.
    struct Image {
        DataPath path;
        std::string content_type;
        std::string base64;
    };
    std::variant<Values, Remove, Import, Image> change;
};

struct MergeOutcome {
    enum class Kind : std::uint8_t { Changed, Unchanged, Failed };
    Kind kind = Kind::Unchanged;
    std::string text; // Changed: the new text
};

// `whole`: the text is the XDP document of a single XFA stream, not a packet of an array.
// Refusals are notes; the text is never changed by a refused change.
MergeOutcome merge(std::string_view text, bool whole, const DatasetsChange& change,
                   std::vector<std::string>& notes);
// Each change merged into the text the last one gave; none when no change applied.
std::optional<std::string> merge_all(std::string_view text, bool whole,
                                     std::span<const DatasetsChange> changes,
                                     std::vector<std::string>& notes);
// Whether the text may be stored: at most kMaxMergedBytes and well-formed.
bool readable(std::string_view text, bool whole, std::vector<std::string>& notes);

// A packet's text read once as `merge` reads it, for merges into it that need not read it
// again. Immutable once made.
class Parsed;
// `text` read as `merge` would read it, and known to be readable; none when `merge` would
// refuse it or `readable` would.
std::shared_ptr<const Parsed> parse(std::string text, bool whole);
// What `merge` gives for the text `parsed` holds, without reading it again. `checked` tells
// whether a changed text is known to pass `readable`: so it is when every edit only put
// character data, read alone, in place of a leaf element's content, as a value typed into an
// existing data node does, and the text stays within kMaxMergedBytes.
MergeOutcome merge_into(const Parsed& parsed, const DatasetsChange& change,
                        std::vector<std::string>& notes, bool& checked);

// The edit that appends `addition` as the last content of the element [start, end).
std::optional<Edit> append_edit(std::string_view text, std::uint64_t start, std::uint64_t end,
                                std::string_view addition);
// The element's tag name as written, prefix included.
std::optional<std::string_view> qname(std::string_view text, std::uint64_t start,
                                      std::uint64_t end);
// The prefix the element's scope binds to the XFA data namespace; none when there is none, or
// when it is the default namespace.
std::optional<std::string> xfa_prefix(const quorvant_platform::xml::Tree& tree,
                                      quorvant_platform::xml::Index element);
// Where the element's start tag ends: its first ">" outside quoted attribute values.
std::optional<std::uint64_t> start_tag_end(std::string_view text, std::uint64_t start);

} // namespace quorvant_xfa::data::merge
