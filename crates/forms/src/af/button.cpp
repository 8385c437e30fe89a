// Push-button scripts read as the one-line commands people write, and the names a standard
// calculation reads.

#include "quorvant_forms/af.hpp"
#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/af/script.hpp"

#include "text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_forms::af {

namespace {

// The script with every Unicode White_Space character removed.
std::string without_white(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        // Decoding moves pos past one whole character, and its original bytes are copied, so
        // multi-byte text comes through unchanged.
        const char32_t c = text::next(s, pos);
        if (!text::is_white(c)) out.append(s.substr(start, pos - start));
    }
    return out;
}

// The first argument's text, when a call of `name` has a first argument that has one.
std::optional<std::string> first_text(std::string_view s, std::string_view name) {
    const auto args = script::call(s, name);
    if (!args || args->empty()) return std::nullopt;
    return args->front().string();
}

// Only the first argument counts. List entries that have no text are skipped, and a missing
// argument or one of another kind gives an empty result.
std::vector<std::string> reset_fields(const std::vector<script::Arg>& args) {
    std::vector<std::string> out;
    if (args.empty()) return out;
    const auto& first = args.front();
    if (first.kind == script::Arg::Kind::List) {
        for (const auto& e : first.list)
            if (auto t = e.string()) out.push_back(std::move(*t));
    } else if (first.kind == script::Arg::Kind::Str) {
        out.push_back(first.text);
    }
    return out;
}

} // namespace

// The tests run from top to bottom and the first hit decides. A script that matches none of them
// is kept, trimmed, as JavaScript.
ButtonAction button_script(std::string_view script_text) {
    const std::string_view s = text::trim(script_text);

    // The opening of a print call is enough here, so its arguments and the statements after it
    // have no effect on the result.
    if (s.starts_with("this.print(") || s.starts_with("print(") ||
        s.find(";this.print(") != std::string_view::npos ||
        s.find("; this.print(") != std::string_view::npos)
        return ButtonAction::Named{"Print"};

    auto reset = script::call(s, "this.resetForm");
    if (!reset) reset = script::call(s, "resetForm");
    if (reset) return ButtonAction::ResetForm{reset_fields(*reset), false};

    if (auto message = first_text(s, "app.alert")) return ButtonAction::Alert{std::move(*message)};
    if (auto uri = first_text(s, "app.launchURL")) return ButtonAction::Uri{std::move(*uri)};

    // This squeezed copy serves only the exact comparisons below: "this.pageNum = 0 ;" becomes
    // "this.pageNum=0". The fallback returns s, because removing white space could change a
    // script's meaning.
    std::string c = without_white(s);
    while (c.ends_with(';'))
        c.pop_back();
    if (c == "event.target.buttonImportIcon()") return ButtonAction::ImportIcon{};
    if (c == "pageNum++" || c == "this.pageNum++") return ButtonAction::Named{"NextPage"};
    if (c == "pageNum--" || c == "this.pageNum--") return ButtonAction::Named{"PrevPage"};
    if (c == "this.pageNum=0") return ButtonAction::Named{"FirstPage"};

    return ButtonAction::JavaScript{std::string(s)};
}

// Names come back once each, in order of first use: the notation "Price * (Qty + Price)" reads
// Price, then Qty. Other kinds of calculation give an empty list.
std::vector<std::string> Calculate::reads() const {
    if (const auto* simple = std::get_if<Simple>(this)) return calc::unique(simple->names);
    if (const auto* notation = std::get_if<FieldNotation>(this)) {
        std::vector<std::string> names;
        // The loop owns this temporary vector, so each name can be moved out of its token.
        for (auto& [range, token] : calc::notation_tokens(notation->text))
            if (token.kind == calc::Notation::Kind::Name) names.push_back(std::move(token.name));
        return calc::unique(names);
    }
    return {};
}

} // namespace quorvant_forms::af
