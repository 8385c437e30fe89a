#include "field_deletion.hpp"

namespace quorvant_redact::detail {

// Form authoring does not delete fields yet: a redaction over a field refuses rather than
// leave the field's value in the file.
quorvant_core::Result<void, quorvant_forms::FormError> delete_field_object(
    quorvant_cos::document::Document&, quorvant_cos::ObjRef) {
    return std::unexpected(
        quorvant_forms::FormError::message_of("deleting form fields isn't available yet"));
}

}  // namespace quorvant_redact::detail
