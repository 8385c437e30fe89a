#pragma once
// Where a file's bytes go: every indirect object reached from the catalog and the pages is
// given to one kind of content (the first walk that reaches it keeps it) and measured by the
// bytes it takes in the file, as stored (streams encoded; an object stream's bytes shared among
// its members); what no walk reaches counts as the document's overhead, so the rows divide the
// file. Objects not yet saved count as the writer would write them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_optimize::audit {

enum class SpaceCategory : std::uint8_t {
    Images,
    ContentStreams,
    FontResources,
    XObjectForms,
    StructureInfo,
    Bookmarks,
    Thumbnails,
    Comments,
    Forms,
    NamedDestinations,
    ColorSpaces,
    Shadings,
    Patterns,
    ExtGStates,
    EmbeddedFiles,
    DocumentOverhead,
};
inline constexpr std::size_t kCategoryCount = 16;

struct SpaceRow {
    std::uint64_t bytes = 0;
    double percent = 0;  // of the total, 0 … 100
    SpaceCategory category = SpaceCategory::DocumentOverhead;
};

// The English row label of a category ("Content Streams").
std::string_view label(SpaceCategory category);

// One row per category, in category order. `file_length` is the size of the file the document
// was read from; the total is the larger of it and the measured sum, and at least 1. Reads
// only; missing or malformed entries claim nothing.
std::vector<SpaceRow> audit_space(const quorvant_cos::document::Document& doc,
                                  std::uint64_t file_length);

// Told how far the audit is (`done` of about `total` steps, one per object reached or measured)
// between objects; answers true to go on, false to stop. Called on the auditing thread.
using AuditProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// audit_space that asks `go_on` between objects, so that a long walk can be stopped: none once
// it answered false. An empty `go_on` never stops.
std::optional<std::vector<SpaceRow>> audit_space(const quorvant_cos::document::Document& doc,
                                                 std::uint64_t file_length,
                                                 const AuditProgress& go_on);

}  // namespace quorvant_optimize::audit
