// The sign dialog's state: the opening values, the setup page's checks and the names a new ID
// and a signed copy get.

#include "quorvant_ui/tools/sign_ui/draft.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quorvant_core/utf8.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_sign/keys.hpp"

namespace quorvant_ui::tools::sign_ui {

namespace {

// The scalar values of UTF-8 text, an invalid sequence counting as one U+FFFD each.
template <class Fn>
void each_scalar(std::string_view text, Fn&& fn) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves `i` past the sequence and sets `c` negative for ill-formed bytes. The
        // offsets handed on count bytes, not characters: "aé" gives 0 to 1, then 1 to 3.
        U8_NEXT(s, i, n, c);
        fn(c < 0 ? UChar32{0xFFFD} : c, static_cast<std::size_t>(start), static_cast<std::size_t>(i));
    }
}

bool alphanumeric(UChar32 c) {
    if (u_isUAlphabetic(c)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

// An index past the end gives the last choice instead of reading outside the table.
const KeyChoice& key_choice(std::size_t index) {
    return kKeyChoices[index < kKeyChoices.size() ? index : kKeyChoices.size() - 1];
}

// Overwrites the characters before clearing, because clear() only resets the length and leaves
// them in the buffer.
void wipe_text(std::string& text) noexcept {
    if (!text.empty()) quorvant_crypt::wipe(text.data(), text.size());
    text.clear();
}

NewIdDraft::~NewIdDraft() {
    wipe_text(password);
    wipe_text(confirm);
    wipe_text(file_password);
}

// The secrets are wiped before the assignment, which may otherwise release or reuse their buffers
// without overwriting them.
void NewIdDraft::reset() {
    wipe_text(password);
    wipe_text(confirm);
    wipe_text(file_password);
    *this = NewIdDraft{};
}

SignDraft::~SignDraft() { wipe_text(password); }

std::string_view trimmed(std::string_view text) {
    // `first` at text.size() means nothing but white space so far. For " Al B " it ends at 1 and
    // `last` at 5, giving "Al B" with the inner space kept. The result is a view into `text` and
    // must not outlive it.
    std::size_t first = text.size(), last = 0;
    each_scalar(text, [&](UChar32 c, std::size_t start, std::size_t end) {
        if (u_isUWhiteSpace(c)) return;
        if (first == text.size()) first = start;
        last = end;
    });
    if (first == text.size()) return {};
    return text.substr(first, last - first);
}

// Reports only the first failed check, in the order name, length, match.
std::optional<std::string_view> check_new_id(const NewIdDraft& draft) {
    if (trimmed(draft.name).empty()) return texts::kEnterName;
    std::size_t scalars = 0;
    // Length is counted in characters, not bytes: four "é" fill 8 bytes but count as 4 and are
    // refused.
    each_scalar(draft.password, [&](UChar32, std::size_t, std::size_t) { ++scalars; });
    if (scalars < 8) return texts::kPasswordTooShort;
    if (draft.confirm != draft.password) return texts::kPasswordsDiffer;
    return std::nullopt;
}

// Replaces each other character with one underscore, so " Ann/Lee " becomes "Ann_Lee". Invalid
// bytes arrive as U+FFFD and become underscores too.
std::string id_file_stem(std::string_view name) {
    std::string out;
    each_scalar(trimmed(name), [&](UChar32 c, std::size_t, std::size_t) {
        if (c == ' ' || c == '-' || alphanumeric(c)) {
            quorvant_core::utf8::append(out, static_cast<char32_t>(c));
        } else {
            out += '_';
        }
    });
    return out;
}

std::array<std::uint8_t, 8> id_serial(std::string_view name, std::int64_t now) {
    std::array<std::uint8_t, 8> time{};
    const auto u = static_cast<std::uint64_t>(now);
    // Highest byte first, so the hashed bytes are the same on every machine; a time of 1 becomes
    // seven zeros and a 1.
    for (std::size_t i = 0; i < 8; ++i) time[i] = static_cast<std::uint8_t>(u >> (56 - 8 * i));
    using quorvant_sign::keys::DigestAlg;
    const std::span<const std::uint8_t> typed(reinterpret_cast<const std::uint8_t*>(name.data()),
                                              name.size());
    // The name and the time both enter the hash, so the same name at another time gets another
    // serial, while equal inputs repeat it.
    const auto digest = DigestAlg(DigestAlg::Sha256).digest({typed, std::span<const std::uint8_t>(time)});
    std::array<std::uint8_t, 8> out{};
    for (std::size_t i = 0; i < out.size() && i < digest.size(); ++i) out[i] = digest[i];
    return out;
}

std::string signed_name(std::string_view document_name) {
    std::string_view stem = document_name;
    while (stem.ends_with(".pdf")) stem.remove_suffix(4);
    while (stem.ends_with(".PDF")) stem.remove_suffix(4);
    std::string out(stem);
    out += "_signed.pdf";
    return out;
}

}  // namespace quorvant_ui::tools::sign_ui
