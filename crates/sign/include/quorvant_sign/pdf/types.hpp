#pragma once
// The sentences that validation and the certificate checks hand back: an English template, the
// texts that fill it, and the English sentence made from them.
//
// The template doubles as the translation key, so templates are stored as static texts and
// must stay byte-exact.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_sign::pdf::types {

// From a static English text to the text to show.
using Translator = std::function<std::string(std::string_view)>;

// The identity translator.
std::string in_english(std::string_view text);

struct DetailArgument {
    enum class Kind : std::uint8_t { None, Phrases, Message, Value, Pair };
    Kind kind = Kind::None;
    std::vector<std::string_view> phrases; // Phrases: static English phrases
    std::string first;                     // Message, Value, and the first text of a Pair
    std::string second;                    // Pair

    static DetailArgument none() { return {}; }
    static DetailArgument of_phrases(std::vector<std::string_view> p) {
        return {Kind::Phrases, std::move(p), {}, {}};
    }
    static DetailArgument message(std::string t) { return {Kind::Message, {}, std::move(t), {}}; }
    static DetailArgument value(std::string t) { return {Kind::Value, {}, std::move(t), {}}; }
    static DetailArgument pair(std::string a, std::string b) {
        return {Kind::Pair, {}, std::move(a), std::move(b)};
    }

    friend bool operator==(const DetailArgument&, const DetailArgument&) = default;
};

struct Detail {
    std::string english;            // the sentence with the identity translator
    std::string_view template_text; // static; "{}" marks where the argument goes
    DetailArgument argument;

    static Detail plain(std::string_view templ);
    static Detail of(std::string_view templ, DetailArgument arg);
    // The translated template filled with the (translated, for phrases) argument texts. A Pair
    // fills the first two "{}"; a translation with fewer is shown unchanged.
    std::string said(const Translator& translate) const;

    friend bool operator==(const Detail&, const Detail&) = default;
};

// What the updates made after a signature changed, judged against its certification. The
// class texts are static English phrases (the change classes), each listed once, in the order
// first found.
struct Modification {
    enum class Kind : std::uint8_t {
        Unchanged,   // nothing but white space follows the signed bytes
        Permitted,   // every change is permitted; `classes` are the permitted ones found
        NotPermitted // `classes` are only the changes that are not permitted
    };
    Kind kind = Kind::Unchanged;
    std::vector<std::string_view> classes;

    friend bool operator==(const Modification&, const Modification&) = default;
};

} // namespace quorvant_sign::pdf::types
