#pragma once
// Inspecting document bytes: the base description (version, size, pages with their boxes and
// turns) through the rasteriser's parser, the page check an edited document must pass, and the
// display form of PDF dates.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_render::inspect {
struct InspObject;
}  // namespace quorvant_render::inspect

namespace quorvant_render::inspect::core {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One page as the parser reads it: media and crop box (x0, y0, x1, y1), UserUnit, quarter turns.
struct RawPage {
    std::array<double, 4> media{};
    std::array<double, 4> crop{};
    float user_unit = 1.0f;
    int quarter_turns = 0;
};

// The description of `bytes`: the pages as the rasteriser's parser reads them, then the
// document's structure (Info texts, flags, comments, links, attachments, open action) read from
// the document store's objects, or from the parser's when the store needs a repair or cannot
// serve. Fails only when the parser cannot open them (a missing or wrong password is told apart)
// or they hold no page; what the structure lacks is left out.
quorvant_core::Result<DocInfo, OpenError> inspect(const SharedBytes& bytes,
                                                   const std::optional<std::string>& password);
// Which reading of the document's structure served an inspection: the document store's, the
// rasteriser parser's objects when the store could not serve, or none (pages only).
enum class Pass : std::uint8_t { Store, Fallback, Base };
// inspect, telling which pass served.
quorvant_core::Result<DocInfo, OpenError> inspect(const SharedBytes& bytes,
                                                   const std::optional<std::string>& password,
                                                   Pass* served);
// Succeeds when the parser opens `bytes` and finds exactly `expected` pages.
quorvant_core::Result<void, OpenError> check_pages(const SharedBytes& bytes,
                                                   const std::optional<std::string>& password,
                                                   std::uint64_t expected);
// check_pages for a change that kept the page tree as it was (content of some pages): the
// parser opens `bytes` and reads each of `pages` (0-based) without walking the whole tree. When
// the file's own tree does not count `expected` pages the full check_pages runs instead. The
// same failures as check_pages, and a page that can't be read.
quorvant_core::Result<void, OpenError> check_touched_pages(const SharedBytes& bytes,
                                                           const std::optional<std::string>& password,
                                                           std::uint64_t expected,
                                                           const std::vector<std::uint64_t>& pages);
// The page record inspection makes of one parsed page (label i + 1).
PageInfo page_info(std::uint64_t index, const RawPage& page);
// "D:YYYYMMDDHHmm…" as "YYYY-MM-DD HH:mm"; any other text unchanged.
std::string pretty_date(std::string_view text);
// A string (as a PDF text string) or a name (as UTF-8) with NULs, then white space, trimmed
// from both ends; absent for any other value.
std::optional<std::string> trimmed_text(const InspObject& value);

}  // namespace quorvant_render::inspect::core
