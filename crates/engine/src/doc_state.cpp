/*
 * Turns a document id, the kind of an image edit and a caught exception into text for people to
 * read.
 */
#include "quorvant_engine/doc_state.hpp"

namespace quorvant_engine::doc_state {

std::string DocId::debug() const { return "DocId(" + std::to_string(value) + ")"; }

std::string_view ImageEdit::label() const {
    switch (kind) {
    case 0: return "Move image";
    case 1:
    case 2: return "Rotate image";
    case 3: return "Flip image";
    case 4: return "Crop image";
    case 5: return "Replace image";
    // Kinds outside 0 to 5 read as a deletion.
    default: return "Delete image";
    }
}

std::string failure_text(std::exception_ptr failure) {
    // The payload is released when `failure` goes, after its text is copied.
    try {
        // Rethrowing is how the type behind an exception_ptr is reached; a type without a handler
        // ends as "unknown error".
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* text) {
        return text ? text : "unknown error";
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace quorvant_engine::doc_state
