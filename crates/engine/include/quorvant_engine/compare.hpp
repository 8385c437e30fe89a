#pragma once
// Comparing two open documents, the first named the old version and the second the new one.
// The session's operations (Session::compare and its neighbours) are these functions called in
// a row on the caller's thread. For work off the frame, a Source is made of each document on the
// session's thread; the functions over sources then run on any thread, each with renderers of
// its own over the sources' bytes (never the documents' render pools), and the marks they give
// are applied back on the session's thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/types.hpp"
#include "quorvant_compare/compare.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_engine::compare {

// A region where the rendered pages differ: the 0-based page, the old page it was compared
// with and x0, y0, x1, y1 in the user space of the new document's page.
struct VisualDifference {
    std::size_t page = 0;
    std::size_t old_page = 0;
    std::array<double, 4> box{};
    friend bool operator==(const VisualDifference&, const VisualDifference&) = default;
};

// What the comparison reads of one open document, copied out on the session's thread.
struct Source {
    doc_state::Bytes bytes;                        // the display bytes, shared
    std::shared_ptr<const std::string> password;   // as the renderer takes it; none without one
    std::shared_ptr<const std::vector<quorvant_render::inspect::PageInfo>> pages;
    bool copying_allowed = true;                   // the copy permission (or owner access)
    std::string name;                              // the name it was opened under
};

// What writing the report needs of the session, copied out on its thread.
struct Writer {
    Services services;
    std::function<std::int64_t()> clock;  // empty: the system clock
};

// Fails with "no such document" when the session holds none under the id.
quorvant_core::Result<Source, EditError> source(const session::Session& session,
                                                doc_state::DocId id);
Writer writer(const session::Session& session);

// The words of every page in order, read from a text render of each page at scale 1; a page
// that renders no text has none.
std::vector<quorvant_compare::Word> words(const Source& source);
// Refuses when either source may not be copied (the old one is checked first), before reading.
quorvant_core::Result<quorvant_compare::Comparison, EditError> comparison(const Source& old_doc,
                                                                          const Source& new_doc);
// The report as the bytes of a new PDF, read back before it is returned.
quorvant_core::Result<doc_state::Bytes, EditError> report(const Source& old_doc,
                                                          const Source& new_doc,
                                                          const Writer& writer);
// The report of a comparison already made, for a caller that has one.
quorvant_core::Result<doc_state::Bytes, EditError> report_of(
    const quorvant_compare::Comparison& comparison, const Source& old_doc,
    const Source& new_doc, const Writer& writer);
// Each new page beside the old page it shows (quorvant_compare::old_page_of over the text's
// comparison) rendered at `dpi` clamped to 18…150; a page inserted or deleted, or one either
// render fails on, is skipped. No permission is checked.
std::vector<VisualDifference> visual(const Source& old_doc, const Source& new_doc, float dpi,
                                     const quorvant_compare::Comparison& text);
// As above over the comparison of the two documents' words.
std::vector<VisualDifference> visual(const Source& old_doc, const Source& new_doc, float dpi);

// One annotation per change that has a place on the new document: a highlight over the new
// words' line boxes, else a note at the top-left of the word beside the missing text.
std::vector<quorvant_annot::NewAnnotation> marks(const quorvant_compare::Comparison& comparison);
// Adds the marks to the new document as one undoable batch "Mark differences"; returns how many
// were added. None: 0, and nothing changes.
quorvant_core::Result<std::size_t, EditError> apply_marks(
    session::Session& session, doc_state::DocId new_id,
    std::vector<quorvant_annot::NewAnnotation> annotations);

}  // namespace quorvant_engine::compare
