#pragma once
// Why document bytes could not be opened: the one error every open of bytes reports, so that a
// password failure is told apart from a file that cannot be read.

#include <string>
#include <utility>

namespace quorvant_render {

struct OpenError {
    enum class Kind {
        Reason,          // the bytes are not a readable PDF; `text` says why
        PasswordNeeded,  // encrypted, and no password (or none that opens it) was given
        WrongPassword,   // a password was given and it does not open the document
        Other,           // `text` is shown as it is
    };

    Kind kind = Kind::Reason;
    std::string text;

    static OpenError reason(std::string why) { return {Kind::Reason, std::move(why)}; }
    static OpenError other(std::string message) { return {Kind::Other, std::move(message)}; }

    // "the file is not a readable PDF: {}", "the document is protected by a password", "the
    // password is incorrect", or the text itself.
    std::string message() const;

    friend bool operator==(const OpenError&, const OpenError&) = default;
};

}  // namespace quorvant_render
