#pragma once
// Turning a choice in the redaction dialogs into pending marks: the search every page of a
// document goes through on a worker, the marks of a selection, and the page mapping the
// redaction tool uses for dragged areas. The application's jobs that run them are in
// src/app/redact_run.cpp.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/redact_ui/prefs.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_render::text {
class PageText;
struct GlyphRange;
}  // namespace quorvant_render::text

namespace quorvant_engine::redact_find {
struct Query;
}  // namespace quorvant_engine::redact_find
namespace quorvant_ui::services {
struct SelectionQuads;
}  // namespace quorvant_ui::services

namespace quorvant_ui::tools::redact_ui {

struct RedactHost;
struct RedactState;

// The label of the one edit that holds a selection's or a search's marks.
inline constexpr std::string_view kMarkLabel = "Mark for redaction";

// A screen point on a page to user space: the page mapping every tool uses.
using canvas::page_map::to_user;

// The areas of a mark drawn by hand (axis-aligned quadrilaterals in user space, in
// /QuadPoints order) moved onto the glyphs of the page's text layer, so that the outline shows
// exactly what applying removes: a glyph whose middle lies in an area is covered whole, one
// whose middle lies outside is cut out where an edge can move without uncovering a covered
// glyph, and every glyph that applying the area would remove ends up inside it. Areas over
// no text stay as drawn.
std::vector<std::array<double, 8>> snap_to_glyphs(const quorvant_render::text::PageText& text,
                                                  const quorvant_render::inspect::PageInfo& page,
                                                  std::vector<std::array<double, 8>> quads);

// What a search hands its worker: a snapshot of the document and of the settings, so the
// window may go on while it runs.
struct SearchJob {
    quorvant_engine::doc_state::Bytes bytes;  // the display bytes, edits included
    std::shared_ptr<const std::string> password;
    std::vector<quorvant_render::inspect::PageInfo> pages;
    std::vector<std::string> terms;        // empty: `pattern` is used
    std::uint8_t pattern = 0;              // recogniser kind
    bool case_sensitive = false, whole_words = false;
    RedactPrefs prefs;
    std::string author;
};

// What a search looks for.
quorvant_engine::redact_find::Query query_of(const SearchJob& job);

// The hits of one page as glyph ranges: the terms' finds in term order (overlaps kept), or
// the pattern's matches.
std::vector<quorvant_render::text::GlyphRange> page_hits(
    const quorvant_render::text::PageText& text, const SearchJob& job);

// The marks of every hit, in page order and then hit order; none when `cancelled` turned
// true (it is asked before every page). `fraction`, when given, follows the pages done, from
// 0 to `share`. `hyphenated`, when given, counts the hits that are words broken at a
// line-final hyphen.
std::optional<std::vector<quorvant_engine::edit::Edit>> find_marks(
    const SearchJob& job, const std::function<bool()>& cancelled,
    std::atomic<float>* fraction = nullptr, std::uint64_t* hyphenated = nullptr, float share = 1.0f);

// Records that a search which marked something in document `doc` looked for `query`, once
// for each query, for the Apply dialog's count of what still holds that text.
void remember_search(RedactState& redact, quorvant_engine::doc_state::DocId doc,
                     quorvant_engine::redact_find::Query query);

// The marks of a selection or a dragged area: one mark edit for one page area, a batch
// "Mark for redaction" for several; none for no area.
std::optional<quorvant_engine::edit::Edit> mark_selection(
    const RedactState& redact, const std::string& author,
    const std::vector<services::SelectionQuads>& selection);

// The remove-hidden-information edit of the chosen rows that found something, in row order,
// with the sum of their counts; none when no such row is chosen.
std::optional<std::pair<quorvant_engine::edit::Edit, std::uint64_t>> remove_hidden_edit(
    const RedactState& redact);

// The word list of a picked file: at most 1 MiB, its text decoded (byte-order mark, UTF-8,
// else Windows-1252), made into entries and joined with line feeds into the search's list,
// which becomes the mode. A larger file is refused in the toast and the list stays.
void use_word_list(RedactHost host, const std::string& name,
                   const quorvant_engine::doc_state::Bytes& bytes);

inline constexpr std::uint64_t kWordListMaxBytes = 1'048'576;

}  // namespace quorvant_ui::tools::redact_ui
