#pragma once
// What saving needs beside the session: the crash-recovery snapshot record, the copy of a
// document that is safe to write, and the merge of several form-data files into one table.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"

namespace quorvant_xfdf {
class Service;
}  // namespace quorvant_xfdf

namespace quorvant_engine::doc_state {

// One crash-recovery snapshot of a modified document, for the window's recovery store.
struct RecoverySnapshot {
    std::string name;
    std::optional<std::string> path;
    Bytes bytes;  // the document as it would be saved, unless `unchecked` holds password values
    DocId id;
    bool encrypted = false;
    // The working document when `bytes` may still hold the values of password fields: asking
    // walks every field and annotation, so `finish_snapshot` does it away from the frame.
    std::shared_ptr<const quorvant_cos::document::Document> unchecked;
    // Its AcroForm fields are known to hold no password value (only its XFA data is asked).
    bool fields_clear = false;
};

// The bytes a snapshot may be stored as: its own, or its document written anew without the
// values of its password fields. WriteFailed when those values could not be cleared: the
// snapshot is then not to be stored at all.
quorvant_core::Result<Bytes, EditError> finish_snapshot(const Services& services,
                                                        const RecoverySnapshot& snapshot);

// A document that still holds password-field values is never written as it is. None: the
// document itself may be written (it holds no such value); otherwise a copy with the values
// of its AcroForm password fields and of its XFA datasets cleared. A failure to clear gives
// WriteFailed.
quorvant_core::Result<std::optional<quorvant_cos::document::Document>, EditError> writable(
    const Services& services, const quorvant_cos::document::Document& doc);

// Whether `writable` would make a copy.
bool has_password_values(const Services& services, const quorvant_cos::document::Document& doc);

// The field values of each file, merged into one table with a row per file. The first file
// that cannot be read ends the merge with "{name}: {error}".
quorvant_core::Result<std::string, std::string> merge_data_files(
    quorvant_xfdf::Service& data, const std::vector<std::pair<std::string, Bytes>>& files);

}  // namespace quorvant_engine::doc_state
