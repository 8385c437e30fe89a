/*
 * Composes messages from a template with "{}" places and an argument, in whatever language a
 * translator gives. Detail::of keeps the parts beside the English wording, and Detail::said builds
 * the text again from those parts for another language.
 */
#include "quorvant_sign/pdf/types.hpp"

namespace quorvant_sign::pdf::types {

namespace {

constexpr std::string_view kPlace = "{}";

// Text without a place comes back unchanged, and the argument is then not shown.
std::string fill_first(const std::string& text, std::string_view with) {
    const auto at = text.find(kPlace);
    if (at == std::string::npos) return text;
    std::string out = text.substr(0, at);
    out += with;
    out += text.substr(at + kPlace.size());
    return out;
}

} // namespace

std::string in_english(std::string_view text) {
    return std::string(text);
}

Detail Detail::plain(std::string_view templ) {
    return of(templ, DetailArgument::none());
}

Detail Detail::of(std::string_view templ, DetailArgument arg) {
    Detail d;
    d.template_text = templ;
    d.argument = std::move(arg);
    // Has to come after both assignments, since said reads the template and the argument from the
    // object.
    d.english = d.said(in_english);
    return d;
}

std::string Detail::said(const Translator& translate) const {
    const std::string text = translate(template_text);
    switch (argument.kind) {
    case DetailArgument::Kind::None:
        return text;
    case DetailArgument::Kind::Phrases: {
        std::string joined;
        for (std::size_t i = 0; i < argument.phrases.size(); ++i) {
            if (i > 0) joined += ", ";
            joined += translate(argument.phrases[i]);
        }
        return fill_first(text, joined);
    }
    case DetailArgument::Kind::Message:
    case DetailArgument::Kind::Value:
        return fill_first(text, argument.first);
    case DetailArgument::Kind::Pair: {
        // Both places are found before anything is inserted, so a "{}" inside the first argument
        // is not mistaken for the second place: "{} of {}" with "a{}" and "b" gives "a{} of b".
        const auto a = text.find(kPlace);
        if (a == std::string::npos) return text;
        const auto b = text.find(kPlace, a + kPlace.size());
        if (b == std::string::npos) return text;
        std::string out = text.substr(0, a);
        out += argument.first;
        out += text.substr(a + kPlace.size(), b - a - kPlace.size());
        out += argument.second;
        out += text.substr(b + kPlace.size());
        return out;
    }
    }
    return text;
}

} // namespace quorvant_sign::pdf::types
