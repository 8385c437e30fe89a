/*
 * Formats object references and CosError values as text, with the error kind deciding which of the
 * other fields go into the message.
 */
#include "quorvant_cos/error.hpp"

#include <fmt/format.h>

namespace quorvant_cos {

// Gives the form PDF syntax uses for a reference, such as "12 0 R".
std::string object::ObjRef::to_string() const {
    return fmt::format("{} {} R", num, generation);
}

std::string object::ObjRef::debug() const {
    return fmt::format("ObjRef {{ num: {}, generation: {} }}", num, generation);
}

// Offset, text and ref are read only by the kinds that print them: Syntax needs both offset and
// text, while Missing prints just the object number.
std::string CosError::message() const {
    switch (kind) {
    case Kind::NotPdf:
        return "not a PDF file (no %PDF- header)";
    case Kind::Syntax:
        return fmt::format("syntax error at byte {}: {}", offset, text);
    case Kind::Missing:
        return fmt::format("object {} is missing", ref.num);
    case Kind::NotDictionary:
        return fmt::format("object {} is not a dictionary", ref.to_string());
    case Kind::Decode:
        return fmt::format("stream data could not be decoded: {}", text);
    case Kind::PasswordRequired:
        return "the document is protected by a password";
    case Kind::WrongPassword:
        return "the password is incorrect";
    case Kind::Unsupported:
        return fmt::format("unsupported security: {}", text);
    case Kind::Poisoned:
        return "internal lock poisoned";
    case Kind::ReadOnlyDecodeLimit:
        return "this document was opened read-only with a decode limit and cannot be saved";
    }
    // A kind that matches no case gives an empty message.
    return {};
}

} // namespace quorvant_cos
