#pragma once
// The open tabs as a screen reaches them: each tab's view, the current one, the document behind
// a tab and the session holding them, and the one road by which a screen changes the current
// tab's document.

#include <cstddef>
#include <optional>
#include <vector>

namespace quorvant_engine::session {
class Session;
}
namespace quorvant_engine {
// The session is the engine's alias of session::Session: declaring it a class of its own
// would clash with that alias wherever both are seen.
using session::Session;
}
namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_engine::edit {
struct Edit;
}
namespace quorvant_ui::canvas {
struct DocView;
}

namespace quorvant_ui::services {

class Tabs {
public:
    virtual ~Tabs() = default;
    // One view per open tab, in the tabs' order.
    virtual std::vector<canvas::DocView>& views() = 0;
    // The current tab; none on the home screen. Check it against views() before use.
    virtual std::optional<std::size_t> active() const = 0;
    // The session's document shown by `tab`; null when it is gone.
    virtual const quorvant_engine::document::Document* document(std::size_t tab) const = 0;
    // The session the documents live in (their services, a document by id).
    virtual quorvant_engine::Session& session() = 0;
    // Applies `edit` to the current tab's document and refreshes its view; false (with the
    // reason in the toast) when the engine refused or there is no current tab.
    virtual bool apply_edit(quorvant_engine::edit::Edit edit) = 0;
    // The same for document `id` shown in any tab, without a notice: false when the engine
    // refused. A long edit goes to the document's worker and counts as applied.
    virtual bool apply_edit_to(quorvant_engine::doc_state::DocId id, quorvant_engine::edit::Edit edit) = 0;
};

}  // namespace quorvant_ui::services
