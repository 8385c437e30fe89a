// The interface languages, their plural rules and their catalogs, each parsed once on first use.

#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include "catalog_sources.hpp"
#include "quorvant_core/utf8.hpp"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quorvant_ui::i18n {

// Each plural rule returns an index into the list of forms that a catalog entry holds, so the
// order of the forms in a catalog has to follow the numbers returned here. trn limits the index to
// the last form present.
std::size_t plural_none(std::uint64_t) { return 0; }

std::size_t plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }

// Zero shares the first form with 1, unlike in plural_one_other.
std::size_t plural_fr(std::uint64_t n) { return n <= 1 ? 0 : 1; }

// Looks at the whole number, not its last digits: 3 gives 1, but 23 gives 2.
std::size_t plural_cs(std::uint64_t n) {
    if (n == 1) return 0;
    if (n >= 2 && n <= 4) return 1;
    return 2;
}

std::size_t plural_russian(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    // The teens must be tested before the last digit: 11 and 112 give 2, although they end in 1
    // and 2. After that 21 gives 0 and 22 gives 1.
    if (m100 >= 11 && m100 <= 14) return 2;
    if (m10 == 1) return 0;
    if (m10 >= 2 && m10 <= 4) return 1;
    return 2;
}

std::size_t plural_polish(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    // Only 1 itself takes the first form. 21 gives 2, where plural_russian gives 0; 22 gives 1 and
    // 12 gives 2.
    if (n == 1) return 0;
    if (m100 >= 12 && m100 <= 14) return 2;
    if (m10 >= 2 && m10 <= 4) return 1;
    return 2;
}

std::size_t plural_lithuanian(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    // Round tens and zero share the last form with 11 to 19: 10, 11 and 112 give 2, while 21 gives
    // 0 and 22 gives 1.
    if (m10 == 0) return 2;
    if (m10 == 1) return m100 == 11 ? 2 : 0;
    if (m100 >= 12 && m100 <= 19) return 2;
    return 1;
}

std::size_t plural_arabic(std::uint64_t n) {
    // 0, 1 and 2 each have a form of their own, with the number as its index. From 3 on the last
    // two digits decide: 103 gives 3, 111 gives 4, and 100 to 102 give 5.
    if (n <= 2) return static_cast<std::size_t>(n);
    const std::uint64_t m100 = n % 100;
    if (m100 >= 3 && m100 <= 10) return 3;
    if (m100 >= 11) return 4;
    return 5;
}

std::size_t plural_ro(std::uint64_t n) {
    // Zero goes with the small numbers, and so do later hundreds: 101 and 119 give 1, while 20,
    // 100 and 120 give 2.
    if (n == 0) return 1;
    if (n == 1) return 0;
    const std::uint64_t m100 = n % 100;
    if (m100 >= 1 && m100 <= 19) return 1;
    return 2;
}

std::size_t plural_sl(std::uint64_t n) {
    // The last two digits decide, so 101 counts like 1 and 102 like 2. 0, 5 and 11 reach the
    // default.
    switch (n % 100) {
        case 1: return 0;
        case 2: return 1;
        case 3:
        case 4: return 2;
        default: return 3;
    }
}

namespace {

// The compiled-in catalog of a tag; empty (the language shows English) when there is none.
constexpr std::string_view source_of(std::string_view tag) {
    for (const auto& [t, text] : catalog_sources::kAll) {
        if (t == tag) return text;
    }
    return {};
}

}  // namespace

// A position in this table is the row number that a Lang is built from and the index of its cell
// in cells(). English has to stay in row 0: it has no source, and available_languages keeps that
// row regardless. The last value of a row is true for the languages written from right to left.
const std::array<LangInfo, kLanguageCount> LANGUAGES{{
    {"en", "English", "English", {}, plural_one_other, false},
    {"ja", "日本語", "Japanese", source_of("ja"), plural_none, false},
    {"zh-hans", "简体中文", "Simplified Chinese", source_of("zh-hans"), plural_none, false},
    {"zh-hant", "繁體中文", "Traditional Chinese", source_of("zh-hant"), plural_none, false},
    {"cs", "Čeština", "Czech", source_of("cs"), plural_cs, false},
    {"pt-br", "Português (Brasil)", "Portuguese (Brazil)", source_of("pt-br"), plural_fr, false},
    {"de", "Deutsch", "German", source_of("de"), plural_one_other, false},
    {"es", "Español", "Spanish", source_of("es"), plural_one_other, false},
    {"fr", "Français", "French", source_of("fr"), plural_fr, false},
    {"ru", "Русский", "Russian", source_of("ru"), plural_russian, false},
    {"kk", "Қазақша", "Kazakh", source_of("kk"), plural_one_other, false},
    {"bg", "Български", "Bulgarian", source_of("bg"), plural_one_other, false},
    {"te", "తెలుగు", "Telugu", source_of("te"), plural_one_other, false},
    {"hu", "Magyar", "Hungarian", source_of("hu"), plural_one_other, false},
    {"uk", "Українська", "Ukrainian", source_of("uk"), plural_russian, false},
    {"it", "Italiano", "Italian", source_of("it"), plural_one_other, false},
    {"ar", "العربية", "Arabic", source_of("ar"), plural_arabic, true},
    {"ckb", "کوردیی ناوەندی", "Central Kurdish", source_of("ckb"), plural_one_other, true},
    {"fa", "فارسی", "Persian", source_of("fa"), plural_fr, true},
    {"pl", "Polski", "Polish", source_of("pl"), plural_polish, false},
    {"sl", "Slovenščina", "Slovenian", source_of("sl"), plural_sl, false},
    {"el", "Ελληνικά", "Greek", source_of("el"), plural_one_other, false},
    {"tr", "Türkçe", "Turkish", source_of("tr"), plural_none, false},
    {"lt", "Lietuvių", "Lithuanian", source_of("lt"), plural_lithuanian, false},
    {"id", "Bahasa Indonesia", "Indonesian", source_of("id"), plural_none, false},
    {"vi", "Tiếng Việt", "Vietnamese", source_of("vi"), plural_none, false},
    {"fi", "Suomi", "Finnish", source_of("fi"), plural_one_other, false},
    {"sq", "Shqip", "Albanian", source_of("sq"), plural_one_other, false},
    {"th", "ไทย", "Thai", source_of("th"), plural_none, false},
    {"ca", "Català", "Catalan", source_of("ca"), plural_one_other, false},
    {"ro", "Română", "Romanian", source_of("ro"), plural_ro, false},
    {"lo", "ພາສາລາວ", "Lao", source_of("lo"), plural_none, false},
    {"hi", "हिन्दी", "Hindi", source_of("hi"), plural_none, false},
    {"ko", "한국어", "Korean", source_of("ko"), plural_none, false},
    {"nb", "Norsk bokmål", "Norwegian Bokmål", source_of("nb"), plural_one_other, false},
}};

// Every thread has its own current language, beginning with the default one; a change on one
// thread does not reach the others. constinit makes the compiler insist on constant
// initialisation.
constinit thread_local Lang CURRENT{};

namespace {

// A row's catalog: parsed at most once, kept for the run; a test's stand-in, when one is set,
// is read instead.
struct CatalogCell {
    std::once_flag once;
    // Written only inside call_once and never replaced, so references handed out by
    // LangInfo::catalog stay valid while the cells exist.
    std::unique_ptr<const Catalog> parsed;
    // Not owned: the test that sets it keeps the catalog alive.
    std::atomic<const Catalog*> stand_in{nullptr};
};

std::array<CatalogCell, kLanguageCount>& cells() {
    // A static inside the function is built on first call, so a catalog can be asked for even
    // while other globals are still being initialised.
    static std::array<CatalogCell, kLanguageCount> all;
    return all;
}

}  // namespace

// The row number is worked out from the object's own address. The call therefore works only on an
// element of LANGUAGES itself; a copy of a row throws.
const Catalog& LangInfo::catalog() const {
    // std::less orders any two pointers, whereas the built-in < promises no result for pointers
    // into different objects.
    const std::less<const LangInfo*> before;
    if (before(this, LANGUAGES.data()) || !before(this, LANGUAGES.data() + kLanguageCount)) {
        throw std::logic_error("LangInfo::catalog: the row is not one of LANGUAGES");
    }
    const auto row = static_cast<std::size_t>(this - LANGUAGES.data());
    CatalogCell& cell = cells()[row];
    if (const Catalog* c = cell.stand_in.load(std::memory_order_acquire)) return *c;
    // Threads that arrive together wait for a single parse. If loading throws, the flag stays
    // unset and the next call tries again.
    std::call_once(cell.once,
                   [&] { cell.parsed = std::make_unique<const Catalog>(catalog::load(*this)); });
    return *cell.parsed;
}

namespace {

std::atomic<const std::vector<Lang>*> g_languages_stand_in{nullptr};

}  // namespace

namespace catalog {

std::vector<Lang> available_languages() {
    if (const auto* fixture = g_languages_stand_in.load(std::memory_order_acquire)) return *fixture;
    std::vector<Lang> out;
    for (std::size_t row = 0; row < kLanguageCount; ++row) {
        // A language without a compiled-in catalog would show English throughout, so it is not
        // offered; row 0 is English and needs none.
        if (row == 0 || !LANGUAGES[row].source.empty()) out.emplace_back(row);
    }
    return out;
}

}  // namespace catalog

namespace testing {

ScopedLanguages::ScopedLanguages(std::vector<Lang> languages) {
    // The list moves to the heap and belongs to the one global slot until the destructor runs, so
    // two of these objects must not be alive at once.
    g_languages_stand_in.store(new std::vector<Lang>(std::move(languages)),
                               std::memory_order_release);
}

ScopedLanguages::~ScopedLanguages() {
    // The slot is emptied before the list is deleted, so later calls to available_languages read
    // LANGUAGES again.
    delete g_languages_stand_in.exchange(nullptr, std::memory_order_acq_rel);
}

ScopedCatalog::ScopedCatalog(Lang lang, const Catalog& catalog) : lang_(lang) {
    cells()[lang.row()].stand_in.store(&catalog, std::memory_order_release);
}

ScopedCatalog::~ScopedCatalog() {
    cells()[lang_.row()].stand_in.store(nullptr, std::memory_order_release);
}

}  // namespace testing

// ---- the system's language ----

namespace {

std::string_view trimmed(std::string_view v) {
    const auto first = v.find_first_not_of(" \t\r\n\v\f");
    // A value of nothing but white space ends here; past this point a last character is sure to be
    // found as well.
    if (first == std::string_view::npos) return {};
    return v.substr(first, v.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

}  // namespace

// The environment is read through the function passed in, so a caller can supply its own values. A
// variable that names no interface language does not end the search: with LC_ALL=xx_YY and
// LANG=de_DE.UTF-8 the result is German.
Lang detect_system_lang(const char* (*getenv)(const char*)) {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(var);
        if (value == nullptr || !quorvant_core::utf8::is_valid(value)) continue;
        const std::string_view v = trimmed(value);
        if (v.empty()) continue;
        // "C" and "POSIX" count as a match for English, so with them LANGUAGE is not consulted.
        if (auto lang = lang_from_tag(v)) return *lang;
    }
    // The user's languages in order of preference (GNU LANGUAGE, colon-separated): the list a
    // desktop keeps when the locale itself names no interface language.
    if (const char* list = getenv("LANGUAGE"); list != nullptr && quorvant_core::utf8::is_valid(list)) {
        std::string_view rest(list);
        while (!rest.empty()) {
            // For the last item there is no colon: substr then takes all that remains, and rest
            // becomes empty to end the loop. "xx:de" skips the first item and returns German.
            const auto colon = rest.find(':');
            const std::string_view item = trimmed(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (item.empty()) continue;
            if (auto lang = lang_from_tag(item)) return *lang;
        }
    }
    return Lang{};
}

namespace system_lang {

Lang SystemLang::get() const {
    // Detected once, on the first call; later changes to the environment are not noticed.
    static const Lang detected =
        detect_system_lang([](const char* name) -> const char* { return std::getenv(name); });
    return detected;
}

}  // namespace system_lang

}  // namespace quorvant_ui::i18n
