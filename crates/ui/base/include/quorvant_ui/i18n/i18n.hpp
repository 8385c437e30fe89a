#pragma once
// Every text the window shows is written in English in the program and looked up, when it is
// drawn, in the interface language: the table of the 35 interface languages, the current
// language of each thread, the lookups with named placeholders and plural forms, and the labels
// made from engine texts (undo entries, command names). A missing translation is never an
// error: the English text shows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvant_engine::history {
struct Label;
}

namespace quorvant_ui::i18n {

struct Catalog;

// A plural rule: the index of the plural form for a count.
using PluralRule = std::size_t (*)(std::uint64_t n);

std::size_t plural_none(std::uint64_t n);
std::size_t plural_one_other(std::uint64_t n);
std::size_t plural_fr(std::uint64_t n);
std::size_t plural_cs(std::uint64_t n);
std::size_t plural_russian(std::uint64_t n);
std::size_t plural_polish(std::uint64_t n);
std::size_t plural_lithuanian(std::uint64_t n);
std::size_t plural_arabic(std::uint64_t n);
std::size_t plural_ro(std::uint64_t n);
std::size_t plural_sl(std::uint64_t n);

// One interface language.
struct LangInfo {
    std::string_view tag;           // lower case: "en", "zh-hans", "pt-br"
    std::string_view name;          // the language's own name for itself
    std::string_view english_name;  // "Simplified Chinese"
    std::string_view source;        // the catalog text compiled in (empty for English)
    PluralRule plural;
    bool rtl;  // the interface is laid out right to left

    // The parsed catalog, built the first time it is asked for (once, whichever thread asks
    // first) and kept for the run. English has an empty one. Any thread.
    const Catalog& catalog() const;
};

inline constexpr std::size_t kLanguageCount = 35;
// In the order of matching; row 0, English, is the fallback.
extern const std::array<LangInfo, kLanguageCount> LANGUAGES;

// One row of LANGUAGES.
class Lang {
public:
    constexpr Lang() = default;  // English
    // `row` must be below kLanguageCount; anything else is taken as English.
    constexpr explicit Lang(std::size_t row)
        : row_(row < kLanguageCount ? static_cast<std::uint8_t>(row) : 0) {}

    std::size_t row() const { return row_; }
    const LangInfo& info() const { return LANGUAGES[row_]; }
    const LangInfo* operator->() const { return &LANGUAGES[row_]; }
    std::string_view tag() const { return info().tag; }
    std::string_view english_name() const { return info().english_name; }
    bool rtl() const { return info().rtl; }

    friend constexpr bool operator==(Lang, Lang) = default;

private:
    std::uint8_t row_ = 0;
};

// The current interface language of this thread: English in every new thread. The main thread
// sets it at the start of each frame's logic and ui steps; a worker that makes texts sets it
// from the language captured when its job was made.
extern constinit thread_local Lang CURRENT;

// Sets CURRENT for the life of the guard and puts the previous value back after it.
class ScopedLang {
public:
    explicit ScopedLang(Lang lang) : before_(CURRENT) { CURRENT = lang; }
    ~ScopedLang() { CURRENT = before_; }
    ScopedLang(const ScopedLang&) = delete;
    ScopedLang& operator=(const ScopedLang&) = delete;

private:
    Lang before_;
};

namespace system_lang {
// The system's language, worked out once per run on first use (`detect_system_lang`).
struct SystemLang {
    Lang get() const;
    operator Lang() const { return get(); }  // NOLINT: reads as the value it stands for
};
inline constexpr SystemLang SYSTEM{};
}  // namespace system_lang

// The system's language from the locale variables LC_ALL, LC_MESSAGES and LANG, in this order
// (each that is valid UTF-8, trimmed and given to lang_from_tag), then the entries of the user's
// language list LANGUAGE ("sr:de") in order; English when none names an interface language.
// `getenv` is the environment to read.
Lang detect_system_lang(const char* (*getenv)(const char*));

// ---- lookups ----

// The translation of `english` in CURRENT's catalog, or `english` itself. Borrowed: from the
// catalog (which lives for the run) or from the argument, so the result lives as long as the
// argument does. Allocates nothing.
std::string_view t(std::string_view english);
// A temporary string would leave the result dangling: name it first.
template <class S>
    requires(std::is_same_v<S, std::string>)
std::string_view t(S&& english) = delete;

// The translation of `english` within a named context ("key", "scroll speed"), or `english`.
std::string_view tc(std::string_view context, std::string_view english);
template <class S>
    requires(std::is_same_v<S, std::string>)
std::string_view tc(std::string_view context, S&& english) = delete;

using Arg = std::pair<std::string_view, std::string_view>;

// Copies `text` with each "{name}" replaced by the value of the first pair of that name. A
// value is copied as it is (never scanned for placeholders); a name without a pair, an empty
// pair of braces and an unclosed "{" stay as written. It translates nothing: give it t(…).
std::string fmt(std::string_view text, std::initializer_list<Arg> args);
std::string fmt(std::string_view text, std::span<const Arg> args);

// The plural form of singular/plural for `n` in `lang`'s catalog (by the language's plural
// rule, the last form when the catalog has fewer), else the English singular for 1 and the
// English plural for every other count; with "{n}" filled by the count's digits. Other
// placeholders stay for fmt.
std::string trn(Lang lang, std::uint64_t n, std::string_view singular, std::string_view plural);
// The same in CURRENT.
std::string trn(std::uint64_t n, std::string_view singular, std::string_view plural);

// ---- languages ----

// The stored language preference in its canonical form: "auto" for "auto" in any ASCII case,
// the table's tag for a tag in any ASCII case; none for anything else.
std::optional<std::string_view> normalize_pref(std::string_view pref);
// The first row whose tag equals `pref` ignoring ASCII case; none for "auto" and anything else.
std::optional<Lang> lang_of_pref(std::string_view pref);
// The language a frame shows for the preference: its row, else the system's language.
Lang frame_lang(std::string_view pref);
// The interface language a system locale or language tag names ("de_DE.UTF-8", "zh-TW",
// "C"); none when it names no interface language.
std::optional<Lang> lang_from_tag(std::string_view tag);

// ---- labels ----

// An engine undo label translated with its value put in.
std::string edit_label(const quorvant_engine::history::Label& label);
// An action text as the engine words it ("Insert pages from a.pdf", "Delete 3 fields").
std::string action_label(std::string_view english);
// A command or undo/redo text ("Undo Rotate page").
std::string command_label(std::string_view english);
// A command's menu text: the catalog's text for the command id, else command_label.
std::string menu_label(std::string_view command_id, std::string_view english);
// A (translated) label as it reads inside a sentence: unchanged in German, else lower case
// (with the Turkish dotted and dotless i in Turkish).
std::string in_sentence(std::string_view label);
// The translation of `english` in capitals (section titles).
std::string upper_label(std::string_view english);
// A sort key for names: lower case with common accented Latin letters folded to their base.
std::string name_sort_key(std::string_view text);
// t as an owned text, for code that takes a translator function.
std::string words(std::string_view english);

}  // namespace quorvant_ui::i18n
