#include "quorvant_ui/state/doc_key.hpp"

#include "quorvant_engine/document.hpp"

namespace quorvant_ui::state {

DocKey key_of(const quorvant_engine::document::Document& doc) {
    DocKey key{doc.id.value, doc.changes, nullptr, 0};
    if (doc.editor) {
        const auto file = doc.editor->doc.file_bytes();
        key.bytes = file.data();
        key.size = file.size();
    }
    return key;
}

}  // namespace quorvant_ui::state
