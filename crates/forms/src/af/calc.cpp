/*
 * Computes the value of a calculated field, and finds or renames the field names that a
 * calculation script reads. Field notation is split by notation_tokens, whose tokens feed the
 * small recursive evaluator behind calculate. Scripts are split by js_tokens, and
 * calculation_sites picks out of its tokens and comments the places that name fields. Listing and
 * renaming both build on those sites. Ranges are byte offsets into the text that was tokenized, so
 * they must be used with that same text. Nothing is kept between calls.
 */
#include "quorvant_forms/af/calc.hpp"

#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/af/script.hpp"

#include "af/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace quorvant_forms::af::calc {

namespace {

// Parentheses count as operators here, so they also end a name. These are all ASCII, which lets
// notation_tokens narrow the character to char without loss.
bool is_operator(char32_t c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')';
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// U+2028 LINE SEPARATOR or U+2029 PARAGRAPH SEPARATOR at `i`.
bool is_separator_at(std::string_view s, std::size_t i) {
    // The casts matter where char is signed: a byte such as 0xE2 would be negative and never equal
    // the constant. The length test comes first so that all three reads stay in bounds.
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
           static_cast<unsigned char>(s[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
            static_cast<unsigned char>(s[i + 2]) == 0xA9);
}

// The caller must make sure that i is inside s, since s[i] is read unchecked.
bool is_line_end_at(std::string_view s, std::size_t i) {
    return s[i] == '\n' || s[i] == '\r' || is_separator_at(s, i);
}

// Every byte from 0x80 up counts as part of a word unless a line or paragraph separator starts
// there. Non-ASCII identifiers thus stay in one token without being decoded.
bool is_word_start_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_') return true;
    return c >= 0x80 && !is_separator_at(s, i);
}

// A digit can continue a word but not start one, which leaves "2a" to the number branch of
// js_tokens.
bool is_word_char_at(std::string_view s, std::size_t i) {
    return is_word_start_at(s, i) || is_ascii_digit(s[i]);
}

// After one of these words an expression begins, so a "/" opens a regular expression: "return /x/"
// as against "total / x".
bool is_regex_keyword(std::string_view w) {
    static constexpr std::string_view kWords[] = {
        "do",    "in",    "of",     "new",    "case",   "else",      "void",
        "throw", "yield", "return", "typeof", "delete", "instanceof"};
    return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
}

// The ")" that closes the head of one of these statements is followed by a new statement, so in
// "if (a) /b/.test(c)" the "/" opens a regular expression.
bool is_paren_keyword(std::string_view w) {
    return w == "if" || w == "for" || w == "with" || w == "while";
}

// The range must lie within s with start not above end. The result is a view, valid only as long
// as the text behind s.
std::string_view range_text(std::string_view s, ByteRange r) {
    return s.substr(r.start, r.end - r.start);
}

// The identifier check: a word token whose bytes are exactly `word`.
bool is_word(const std::pair<ByteRange, Js>& t, std::string_view script, std::string_view word) {
    return t.second.kind == Js::Kind::Word && range_text(script, t.first) == word;
}

// Punct tokens carry no text of their own, so the character is read from the script, which must be
// the one the token came from.
bool is_punct(const std::pair<ByteRange, Js>& t, std::string_view script, char c) {
    return t.second.kind == Js::Kind::Punct && t.first.end - t.first.start == 1 &&
           script[t.first.start] == c;
}

// The number a value lookup gives for one field: its first text read as a number, else 0.
double field_number(const Lookup& lookup, std::string_view name) {
    const auto texts = lookup(name);
    if (texts.empty()) return 0.0;
    return format::make_number(texts.front()).value_or(0.0);
}

// Handles "*" and "/", which bind tighter than the "+" and "-" in expr. It works from left to
// right, so 8/4*2 is 2*2 = 4. On success pos is left at the first token not used.
std::optional<double> term(std::span<const eval_notation::Token> t, std::size_t& pos,
                           unsigned depth) {
    auto a = eval_notation::factor(t, pos, depth);
    if (!a) return std::nullopt;
    while (pos < t.size() && t[pos].is_op && (t[pos].op == '*' || t[pos].op == '/')) {
        const char op = t[pos].op;
        ++pos;
        const auto b = eval_notation::factor(t, pos, depth);
        if (!b) return std::nullopt;
        // Division by zero, negative zero included, fails the whole calculation instead of
        // producing an infinity or NaN.
        if (op == '/' && *b == 0.0) return std::nullopt;
        *a = op == '*' ? *a * *b : *a / *b;
    }
    return a;
}

// A name escaped so that the notation reads it back as one name.
std::string notation_escape(std::string_view name) {
    std::string out;
    std::size_t pos = 0;
    bool first = true;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const char32_t c = text::next(name, pos);
        if (text::is_white(c) || is_operator(c) || c == '\\' ||
            (first && ((c >= '0' && c <= '9') || c == '.')))
            out.push_back('\\');
        out.append(name.substr(start, pos - start));
        first = false;
    }
    return out;
}

// Copies the views into strings so that the result outlives the sites. Order and duplicates are
// kept, because rename_in_calculation compares two such lists entry by entry.
std::vector<std::string> all_names(const std::vector<std::pair<ByteRange, Site>>& sites) {
    std::vector<std::string> out;
    for (const auto& [range, site] : sites)
        for (const auto n : site.names())
            out.emplace_back(n);
    return out;
}

} // namespace

std::vector<std::pair<ByteRange, Notation>> notation_tokens(std::string_view s) {
    std::vector<std::pair<ByteRange, Notation>> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        std::size_t next = i;
        const char32_t c = text::next(s, next);
        if (text::is_white(c)) {
            i = next;
            continue;
        }
        if (is_operator(c)) {
            out.push_back({{start, next}, Notation{Notation::Kind::Op, {}, static_cast<char>(c)}});
            i = next;
            continue;
        }
        // Digits and dots are gathered loosely, so "1.2.3" is one token, and calculate leaves it
        // to read_decimal to accept or refuse the text.
        if (is_ascii_digit(s[i]) || s[i] == '.') {
            while (i < s.size() && (is_ascii_digit(s[i]) || s[i] == '.'))
                ++i;
            out.push_back({{start, i}, Notation{Notation::Kind::Number, {}, 0}});
            continue;
        }
        std::string name;
        while (i < s.size()) {
            std::size_t p = i;
            const char32_t ch = text::next(s, p);
            // A backslash makes the next character part of the name, even a space or operator. A
            // backslash at the very end has nothing to escape and is kept as an ordinary
            // character.
            if (ch == '\\' && p < s.size()) {
                std::size_t q = p;
                text::next(s, q);
                name.append(s.substr(p, q - p));
                i = q;
                continue;
            }
            // The stopping character is left for the outer loop. The first character was already
            // found to be neither white space nor an operator, so a name always takes at least one
            // character and the loop moves on.
            if (text::is_white(ch) || is_operator(ch)) break;
            name.append(s.substr(i, p - i));
            i = p;
        }
        out.push_back({{start, i}, Notation{Notation::Kind::Name, std::move(name), 0}});
    }
    return out;
}

// Only names are replaced, each by a call that reads the field as a number. The text between them
// is copied through the offset in copied, so numbers, operators and spacing stay as written.
std::string notation_js(std::string_view notation) {
    std::string out;
    std::size_t copied = 0;
    for (const auto& [range, token] : notation_tokens(notation)) {
        if (token.kind != Notation::Kind::Name) continue;
        out.append(notation.substr(copied, range.start - copied));
        out += "AFMakeNumber(this.getField(";
        out += script::js_str(token.name);
        out += ").value)";
        copied = range.end;
    }
    out.append(notation.substr(copied));
    return out;
}

std::optional<ByteRange> notation_range(std::string_view script,
                                        std::span<const ByteRange> comments) {
    for (const ByteRange& c : comments) {
        const std::string_view inside = range_text(script, c);
        const std::size_t bv = inside.find("BVCALC");
        if (bv == std::string_view::npos) continue;
        // The search starts after the six letters of BVCALC, so an EVCALC standing earlier in the
        // comment is ignored.
        const std::size_t ev = inside.find("EVCALC", bv + 6);
        if (ev == std::string_view::npos) continue;
        return ByteRange{c.start + bv + 6, c.start + ev};
    }
    return std::nullopt;
}

namespace eval_notation {

// Adds and subtracts whole terms from left to right, so 2+3*4 is 2+12. It stops without failing at
// a token it can't use, so the caller must check where pos ended.
std::optional<double> expr(std::span<const Token> t, std::size_t& pos, unsigned depth) {
    auto a = term(t, pos, depth);
    if (!a) return std::nullopt;
    while (pos < t.size() && t[pos].is_op && (t[pos].op == '+' || t[pos].op == '-')) {
        const char op = t[pos].op;
        ++pos;
        const auto b = term(t, pos, depth);
        if (!b) return std::nullopt;
        *a = op == '+' ? *a + *b : *a - *b;
    }
    return a;
}

std::optional<double> factor(std::span<const Token> t, std::size_t& pos, unsigned depth) {
    // The limit bounds recursion, and with it stack use. Each parenthesis or minus sign adds one
    // level, while long sums and products run in loops at the same depth.
    if (depth > 64 || pos >= t.size()) return std::nullopt;
    const Token& tok = t[pos];
    if (!tok.is_op) {
        ++pos;
        return tok.number;
    }
    if (tok.op == '(') {
        ++pos;
        const auto v = expr(t, pos, depth + 1);
        // The inner expression stops at the first token it can't use, which has to be the matching
        // ")".
        if (!v || pos >= t.size() || !t[pos].is_op || t[pos].op != ')') return std::nullopt;
        ++pos;
        return v;
    }
    // The sign applies to the next factor alone, so -2*3 is (-2)*3 and 2*-3 is accepted. There is
    // no such case for a leading "+", which fails below.
    if (tok.op == '-') {
        ++pos;
        const auto v = factor(t, pos, depth + 1);
        if (!v) return std::nullopt;
        return -*v;
    }
    return std::nullopt;
}

} // namespace eval_notation

// No value is returned for an operation above 4, for notation that can't be evaluated, or for any
// other kind of calculation.
std::optional<std::string> calculate(const Calculate& calculate, const Lookup& lookup) {
    if (const auto* s = std::get_if<Calculate::Simple>(&calculate)) {
        if (s->op > 4) return std::nullopt;
        // Every text the lookup gives is counted, and one that is no number counts as 0. The texts
        // "2", "4" and "x" therefore average 6/3 = 2.
        std::vector<double> numbers;
        for (const auto& name : s->names)
            for (const auto& t : lookup(name))
                numbers.push_back(format::make_number(t).value_or(0.0));
        double r = 0.0;
        switch (s->op) {
        case 0:
        case 2:
            // Starting from -0.0 leaves every addend unchanged, even -0.0 itself, whereas 0.0 +
            // -0.0 would give 0.0.
            r = -0.0;
            for (const double n : numbers)
                r += n;
            if (s->op == 2) r = numbers.empty() ? 0.0 : r / static_cast<double>(numbers.size());
            break;
        case 1:
            r = 1.0;
            for (const double n : numbers)
                r *= n;
            break;
        case 3:
            // Any finite number replaces this start value. With no numbers it stays infinite and
            // the finiteness test below turns it into "0"; the maximum works the same way.
            r = std::numeric_limits<double>::infinity();
            for (const double n : numbers)
                if (n < r) r = n;
            break;
        default:
            r = -std::numeric_limits<double>::infinity();
            for (const double n : numbers)
                if (n > r) r = n;
            break;
        }
        // This also catches overflow in a sum or product. Field notation differs: a result that
        // isn't finite gives no value there.
        if (!std::isfinite(r)) return "0";
        return script::result_number(r);
    }
    if (const auto* f = std::get_if<Calculate::FieldNotation>(&calculate)) {
        std::vector<eval_notation::Token> tokens;
        for (const auto& [range, token] : notation_tokens(f->text)) {
            switch (token.kind) {
            case Notation::Kind::Number: {
                const auto v = script::read_decimal(range_text(f->text, range));
                if (!v) return std::nullopt;
                tokens.push_back({false, *v, 0});
                break;
            }
            case Notation::Kind::Name:
                tokens.push_back({false, field_number(lookup, token.name), 0});
                break;
            case Notation::Kind::Op:
                tokens.push_back({true, 0.0, token.op});
                break;
            }
        }
        std::size_t pos = 0;
        const auto v = eval_notation::expr(tokens, pos, 0);
        // Tokens left over mean the notation wasn't one expression: "2 3" stops after the 2 with
        // pos at 1 of 2 tokens. Empty notation already fails in factor.
        if (!v || pos != tokens.size() || !std::isfinite(*v)) return std::nullopt;
        return script::result_number(*v);
    }
    return std::nullopt;
}

// Makes one forward pass in which the order of the branches matters. Comments go to their own list
// and only string tokens carry a value. An unclosed string, template or block comment ends the
// pass, and what was read so far is returned.
JsTokens js_tokens(std::string_view s) {
    JsTokens out;
    auto& tokens = out.tokens;
    // One flag per open "(", true when it follows if, for, with or while, so that the matching ")"
    // can recover it across nested parentheses.
    std::vector<bool> parens;
    bool closed_keyword_paren = false; // the last token is a ")" closing if/for/with/while
    std::size_t division_until = 0;    // a "/" before this offset is a division
    const std::size_t n = s.size();
    std::size_t i = 0;
    const auto emit = [&](std::size_t start, std::size_t end, Js::Kind kind, std::string value) {
        tokens.push_back({{start, end}, Js{kind, std::move(value)}});
        // Every new token clears the flag, so the ")" branch must set it after calling emit, not
        // before.
        closed_keyword_paren = false;
    };
    // Decides from the previous token whether a "/" can open a regular expression. After a value,
    // as in "a / b", it divides; after most punctuation, as in "x = /b/", it opens one.
    const auto regex_allowed = [&]() {
        if (tokens.empty()) return true;
        const auto& [range, prev] = tokens.back();
        switch (prev.kind) {
        case Js::Kind::Word:
            return is_regex_keyword(range_text(s, range));
        case Js::Kind::Str:
        case Js::Kind::Other:
            return false;
        case Js::Kind::Punct: {
            const char c = s[range.start];
            if (c == ']' || c == '}') return false;
            if (c == ')') return closed_keyword_paren;
            return true;
        }
        }
        return true;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            ++i;
            continue;
        }
        if (is_separator_at(s, i)) {
            i += 3;
            continue;
        }
        if (c == '"' || c == '\'') {
            script::Parser p{s, i, 0};
            auto value = p.string();
            if (!value) break;
            emit(i, p.position, Js::Kind::Str, std::move(*value));
            i = p.position;
            continue;
        }
        if (c == '`') {
            std::size_t p = i + 1;
            // A backslash skips the next character too, so an escaped backtick doesn't close the
            // template. That step can carry p past n, which the test below also covers.
            while (p < n && s[p] != '`')
                p += s[p] == '\\' ? 2 : 1;
            if (p >= n) break;
            emit(i, p + 1, Js::Kind::Other, {});
            i = p + 1;
            continue;
        }
        if (is_word_start_at(s, i)) {
            std::size_t p = i + 1;
            while (p < n && is_word_char_at(s, p))
                ++p;
            emit(i, p, Js::Kind::Word, {});
            i = p;
            continue;
        }
        if (is_ascii_digit(c)) {
            std::size_t p = i + 1;
            // The number is read loosely, so "0x1F" and "1.5e3" are single tokens. Only its kind
            // matters, since a "/" after it must divide.
            while (p < n && (is_word_char_at(s, p) || s[p] == '.'))
                ++p;
            emit(i, p, Js::Kind::Other, {});
            i = p;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const std::size_t close = s.find("*/", i + 2);
            if (close == std::string_view::npos) {
                out.comments.push_back({i + 2, n});
                break;
            }
            // The stored range leaves out the comment marks, and notation_range relies on offsets
            // that start at the comment's text.
            out.comments.push_back({i + 2, close});
            i = close + 2;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            std::size_t p = i + 2;
            while (p < n && !is_line_end_at(s, p))
                ++p;
            out.comments.push_back({i + 2, p});
            i = p;
            continue;
        }
        if (c == '/' && i >= division_until && regex_allowed()) {
            std::size_t p = i + 1;
            // Within "[...]" a "/" is an ordinary character, so "/[/]/" ends at its last slash.
            bool in_class = false;
            bool closed = false;
            while (p < n && !is_line_end_at(s, p)) {
                const char b = s[p];
                if (b == '\\') {
                    p += 2;
                    continue;
                }
                if (b == '[') {
                    in_class = true;
                } else if (b == ']') {
                    in_class = false;
                } else if (b == '/' && !in_class) {
                    closed = true;
                    break;
                }
                ++p;
            }
            if (closed) {
                // Letters straight after the closing slash, such as "gi", are flags and belong to
                // the same token.
                ++p;
                while (p < n && is_word_char_at(s, p))
                    ++p;
                emit(i, p, Js::Kind::Other, {});
                i = p;
                continue;
            }
            // No closing "/" on this line: every "/" up to where the scan stopped divides.
            division_until = std::min(p, n);
            // The bound set above keeps later slashes in this stretch from scanning it again. It
            // is capped at n because a skipped backslash pair can carry p to n + 1.
            emit(i, i + 1, Js::Kind::Punct, {});
            ++i;
            continue;
        }
        if (c == '(') {
            bool flag = false;
            if (!tokens.empty() && tokens.back().second.kind == Js::Kind::Word &&
                is_paren_keyword(range_text(s, tokens.back().first))) {
                // After a dot the word is a property name, as in "x.if(a)", so its parentheses are
                // those of a call. This has to be worked out before emit makes "(" the last token.
                flag = tokens.size() < 2 || !is_punct(tokens[tokens.size() - 2], s, '.');
            }
            parens.push_back(flag);
            emit(i, i + 1, Js::Kind::Punct, {});
            ++i;
            continue;
        }
        if (c == ')') {
            bool flag = false;
            // A ")" with no open partner keeps the flag false, so a "/" after it divides.
            if (!parens.empty()) {
                flag = parens.back();
                parens.pop_back();
            }
            emit(i, i + 1, Js::Kind::Punct, {});
            closed_keyword_paren = flag;
            ++i;
            continue;
        }
        emit(i, i + 1, Js::Kind::Punct, {});
        ++i;
    }
    return out;
}

// The views point into this site's text, so the site must outlive them. A field or notation site
// is one name even if it holds a comma; a list is split and trimmed and its blank pieces are
// dropped, so "a, ,b" gives a and b.
std::vector<std::string_view> Site::names() const {
    if (kind != Kind::List) return {std::string_view(text)};
    std::vector<std::string_view> out;
    const std::string_view all = text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = all.find(',', start);
        const auto piece = text::trim(all.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty()) out.push_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// Gathers names from three places: the marked notation in a comment, getField calls, and
// AFSimple_Calculate calls. Only names written as string literals or notation are found, not names
// the script builds as it runs.
std::vector<std::pair<ByteRange, Site>> calculation_sites(std::string_view script) {
    std::vector<std::pair<ByteRange, Site>> sites;
    const JsTokens js = js_tokens(script);
    if (const auto r = notation_range(script, js.comments)) {
        for (const auto& [range, token] : notation_tokens(range_text(script, *r))) {
            if (token.kind != Notation::Kind::Name) continue;
            // Token ranges count from the start of the notation, so its own offset is added to
            // place them in the script.
            sites.push_back({{r->start + range.start, r->start + range.end},
                             Site{Site::Kind::Notation, token.name}});
        }
    }
    const auto& t = js.tokens;
    const auto str_at = [&t](std::size_t k) {
        return k < t.size() && t[k].second.kind == Js::Kind::Str;
    };
    const auto punct_at = [&t, script](std::size_t k, char c) {
        return k < t.size() && is_punct(t[k], script, c);
    };
    const auto word_at = [&t, script](std::size_t k, std::string_view w) {
        return k < t.size() && is_word(t[k], script, w);
    };
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (word_at(k, "getField")) {
            // The literal must be the whole argument: getField("a" + i) has "+" where ")" is
            // needed and yields no site.
            if (punct_at(k + 1, '(') && str_at(k + 2) && punct_at(k + 3, ')'))
                sites.push_back({t[k + 2].first, Site{Site::Kind::Field, t[k + 2].second.value}});
            continue;
        }
        if (!word_at(k, "AFSimple_Calculate") || !punct_at(k + 1, '(') || !str_at(k + 2) ||
            !punct_at(k + 3, ','))
            continue;
        std::size_t e = 0;
        if (str_at(k + 4)) {
            sites.push_back({t[k + 4].first, Site{Site::Kind::List, t[k + 4].second.value}});
            continue;
        }
        // The names may stand in "[...]" or in "new Array(...)"; e is set to the first token
        // inside either form.
        if (punct_at(k + 4, '['))
            e = k + 5;
        else if (word_at(k + 4, "new") && word_at(k + 5, "Array") && punct_at(k + 6, '('))
            e = k + 7;
        else
            continue;
        // Strings are collected until a token that is neither a string nor a comma, usually the
        // closing bracket. Those found before it are kept.
        for (; e < t.size(); ++e) {
            if (str_at(e))
                sites.push_back({t[e].first, Site{Site::Kind::Field, t[e].second.value}});
            else if (!punct_at(e, ','))
                break;
        }
    }
    // Notation names were added first, even if their comment stands after the calls. Renaming
    // copies the script from front to back and needs the sites in order of position.
    std::stable_sort(sites.begin(), sites.end(),
                     [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
    return sites;
}

std::vector<std::string> unique(std::span<const std::string> names) {
    std::vector<std::string> out;
    // The set views the caller's strings, not those in out, because growing out moves its strings
    // and could leave views into it dangling.
    std::unordered_set<std::string_view> seen;
    for (const auto& n : names)
        if (seen.insert(n).second) out.push_back(n);
    return out;
}

std::vector<std::string> calculation_reads(std::string_view script) {
    return unique(all_names(calculation_sites(script)));
}

// Returns the whole script with the name replaced at each matching site. There is no result when
// no site has the old name, or when the new text doesn't read back as expected.
std::optional<std::string> rename_in_calculation(std::string_view script, std::string_view old_name,
                                                 std::string_view new_name) {
    const auto sites = calculation_sites(script);
    std::vector<std::pair<ByteRange, std::string>> replacements;
    for (const auto& [range, site] : sites) {
        switch (site.kind) {
        case Site::Kind::Field:
            if (site.text == old_name) replacements.push_back({range, script::js_str(new_name)});
            break;
        case Site::Kind::Notation:
            if (site.text == old_name) replacements.push_back({range, notation_escape(new_name)});
            break;
        case Site::Kind::List: {
            // Pieces keep their spaces and are trimmed only for comparison, so renaming b to c
            // turns "a, b" into "a, c".
            std::vector<std::string> pieces;
            std::size_t start = 0;
            const std::string_view all = site.text;
            for (;;) {
                const std::size_t comma = all.find(',', start);
                pieces.emplace_back(all.substr(start, comma == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : comma - start));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
            bool matched = false;
            for (auto& piece : pieces) {
                // An empty old name must be skipped: the search below would find it without ever
                // moving forward and so never end.
                if (text::trim(piece) != old_name || old_name.empty()) continue;
                matched = true;
                std::string replaced;
                std::size_t from = 0;
                for (;;) {
                    const std::size_t at = piece.find(old_name, from);
                    if (at == std::string::npos) break;
                    replaced.append(piece, from, at - from);
                    replaced += new_name;
                    from = at + old_name.size();
                }
                replaced.append(piece, from);
                piece = std::move(replaced);
            }
            if (!matched) break;
            std::string joined;
            for (std::size_t p = 0; p < pieces.size(); ++p) {
                if (p > 0) joined.push_back(',');
                joined += pieces[p];
            }
            replacements.push_back({range, script::js_str(joined)});
            break;
        }
        }
    }
    if (replacements.empty()) return std::nullopt;
    std::string out;
    std::size_t copied = 0;
    for (const auto& [range, text] : replacements) {
        // A range that begins inside text already replaced is passed over; otherwise the length in
        // the next line would wrap below zero.
        if (range.start < copied) continue;
        out.append(script.substr(copied, range.start - copied));
        out += text;
        copied = range.end;
    }
    out.append(script.substr(copied));

    // The new script is read again and must give the same names in the same order, apart from the
    // renamed one. Renaming b to "c,d" in the list "a,b" fails here, because three names come back
    // where two were expected.
    std::vector<std::string> expected = all_names(sites);
    for (auto& n : expected)
        if (n == old_name) n = std::string(new_name);
    if (all_names(calculation_sites(out)) != expected) return std::nullopt;
    return out;
}

} // namespace quorvant_forms::af::calc
