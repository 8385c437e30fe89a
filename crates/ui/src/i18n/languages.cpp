// The interface languages, their plural rules and their catalogs, each parsed once on first use.

#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quorvant_ui::i18n {

// Turns a count into the index of a plural form, picks the interface language and hands out its
// catalog. The rules return plain indexes from 0, and a LANGUAGES row ties one of them to a
// language. LangInfo::catalog finds its row by address and uses that index to reach a cell of the
// same number, where the catalog is loaded on first use or replaced for a test. The language
// itself comes from the environment, read once for the process, while CURRENT is held per thread.
std::size_t plural_none(std::uint64_t) { return 0; }

std::size_t plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }

std::size_t plural_fr(std::uint64_t n) { return n <= 1 ? 0 : 1; }

// Compares the whole number, not its last digits: 2 to 4 give form 1, but 22 gives form 2, as do 0
// and 5.
std::size_t plural_cs(std::uint64_t n) {
    if (n == 1) return 0;
    if (n >= 2 && n <= 4) return 1;
    return 2;
}

std::size_t plural_russian(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    // The teens go first because their last digit would mislead the tests below: 11 and 111 end in
    // 1 and 12 ends in 2, yet all three take form 2. 21 passes this test and gives 0, and 22 gives
    // 1.
    if (m100 >= 11 && m100 <= 14) return 2;
    if (m10 == 1) return 0;
    if (m10 >= 2 && m10 <= 4) return 1;
    return 2;
}

std::size_t plural_polish(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    // The exact number 1 is the single case for form 0, unlike the Russian rule: 21 falls through
    // to form 2. 22 gives 1, while 12 and 112 are caught by the teens test and give 2.
    if (n == 1) return 0;
    if (m100 >= 12 && m100 <= 14) return 2;
    if (m10 >= 2 && m10 <= 4) return 1;
    return 2;
}

std::size_t plural_lithuanian(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    // Round tens leave first, so 10 and 20 give 2. Of the numbers ending in 1, 21 gives 0 and 11
    // gives 2; then 12 to 19 give 2, and what is left, such as 22 or 29, gives 1.
    if (m10 == 0) return 2;
    if (m10 == 1) return m100 == 11 ? 2 : 0;
    if (m100 >= 12 && m100 <= 19) return 2;
    return 1;
}

std::size_t plural_arabic(std::uint64_t n) {
    // 0, 1 and 2 are their own form indexes. Past them the last two digits decide: 103 gives 3,
    // 111 gives 4, and 100, 101 and 102 reach the last return and give 5.
    if (n <= 2) return static_cast<std::size_t>(n);
    const std::uint64_t m100 = n % 100;
    if (m100 >= 3 && m100 <= 10) return 3;
    if (m100 >= 11) return 4;
    return 5;
}

std::size_t plural_ro(std::uint64_t n) {
    // 0 needs its own test, since its remainder of 0 would otherwise give form 2, as it does for
    // 100. 101 and 119 give 1 and 120 gives 2.
    if (n == 0) return 1;
    if (n == 1) return 0;
    const std::uint64_t m100 = n % 100;
    if (m100 >= 1 && m100 <= 19) return 1;
    return 2;
}

std::size_t plural_sl(std::uint64_t n) {
    // The last two digits decide, so 101 gives 0 like 1, while 11 is not among the cases and gives
    // 3, as do 0 and 5.
    switch (n % 100) {
        case 1: return 0;
        case 2: return 1;
        case 3:
        case 4: return 2;
        default: return 3;
    }
}

// Catalog texts come with the translations; none is compiled in yet, so every row but English
// has an empty one too and shows English.
const std::array<LangInfo, kLanguageCount> LANGUAGES{{
    {"en", "English", "English", {}, plural_one_other, false},
    {"ja", "日本語", "Japanese", {}, plural_none, false},
    {"zh-hans", "简体中文", "Simplified Chinese", {}, plural_none, false},
    {"zh-hant", "繁體中文", "Traditional Chinese", {}, plural_none, false},
    {"cs", "Čeština", "Czech", {}, plural_cs, false},
    {"pt-br", "Português (Brasil)", "Portuguese (Brazil)", {}, plural_fr, false},
    {"de", "Deutsch", "German", {}, plural_one_other, false},
    {"es", "Español", "Spanish", {}, plural_one_other, false},
    {"fr", "Français", "French", {}, plural_fr, false},
    {"ru", "Русский", "Russian", {}, plural_russian, false},
    {"kk", "Қазақша", "Kazakh", {}, plural_one_other, false},
    {"bg", "Български", "Bulgarian", {}, plural_one_other, false},
    {"te", "తెలుగు", "Telugu", {}, plural_one_other, false},
    {"hu", "Magyar", "Hungarian", {}, plural_one_other, false},
    {"uk", "Українська", "Ukrainian", {}, plural_russian, false},
    {"it", "Italiano", "Italian", {}, plural_one_other, false},
    {"ar", "العربية", "Arabic", {}, plural_arabic, true},
    {"ckb", "کوردیی ناوەندی", "Central Kurdish", {}, plural_one_other, true},
    {"fa", "فارسی", "Persian", {}, plural_fr, true},
    {"pl", "Polski", "Polish", {}, plural_polish, false},
    {"sl", "Slovenščina", "Slovenian", {}, plural_sl, false},
    {"el", "Ελληνικά", "Greek", {}, plural_one_other, false},
    {"tr", "Türkçe", "Turkish", {}, plural_none, false},
    {"lt", "Lietuvių", "Lithuanian", {}, plural_lithuanian, false},
    {"id", "Bahasa Indonesia", "Indonesian", {}, plural_none, false},
    {"vi", "Tiếng Việt", "Vietnamese", {}, plural_none, false},
    {"fi", "Suomi", "Finnish", {}, plural_one_other, false},
    {"sq", "Shqip", "Albanian", {}, plural_one_other, false},
    {"th", "ไทย", "Thai", {}, plural_none, false},
    {"ca", "Català", "Catalan", {}, plural_one_other, false},
    {"ro", "Română", "Romanian", {}, plural_ro, false},
    {"lo", "ພາສາລາວ", "Lao", {}, plural_none, false},
    {"hi", "हिन्दी", "Hindi", {}, plural_none, false},
    {"ko", "한국어", "Korean", {}, plural_none, false},
    {"nb", "Norsk bokmål", "Norwegian Bokmål", {}, plural_one_other, false},
}};

// Each thread has its own value, starting at the default Lang, so setting it on one thread leaves
// the others unchanged. The constinit makes a start value that needs run-time code a compile
// error.
constinit thread_local Lang CURRENT{};

namespace {

// A row's catalog: parsed at most once, kept for the run; a test's stand-in, when one is set,
// is read instead.
struct CatalogCell {
    // One flag per row, so loading one language does not hold up a thread that wants another.
    std::once_flag once;
    std::unique_ptr<const Catalog> parsed;
    // Not owned: whoever sets the pointer keeps the catalog alive while it is set.
    std::atomic<const Catalog*> stand_in{nullptr};
};

// A local static is built on the first call, under the language's own locking, so the cells are
// ready even if another file's static initialiser asks for a catalog.
std::array<CatalogCell, kLanguageCount>& cells() {
    static std::array<CatalogCell, kLanguageCount> all;
    return all;
}

}  // namespace

// Works only on an element of LANGUAGES itself: a copy of a row has another address and throws
// std::logic_error.
const Catalog& LangInfo::catalog() const {
    // std::less gives a total order even for pointers into unrelated objects, where the built-in <
    // promises no useful result.
    const std::less<const LangInfo*> before;
    if (before(this, LANGUAGES.data()) || !before(this, LANGUAGES.data() + kLanguageCount)) {
        throw std::logic_error("LangInfo::catalog: the row is not one of LANGUAGES");
    }
    const auto row = static_cast<std::size_t>(this - LANGUAGES.data());
    CatalogCell& cell = cells()[row];
    // Looked at before call_once, so a test's catalog is returned without loading the real one.
    // The acquire pairs with the release in ScopedCatalog, which makes the catalog's contents
    // visible to this thread.
    if (const Catalog* c = cell.stand_in.load(std::memory_order_acquire)) return *c;
    // Threads that arrive together wait for the one that loads. If the load throws, the flag stays
    // unset and the next call tries again.
    std::call_once(cell.once,
                   [&] { cell.parsed = std::make_unique<const Catalog>(catalog::load(*this)); });
    return *cell.parsed;
}

namespace testing {

// Keeps the address only, so the catalog has to outlive this object.
ScopedCatalog::ScopedCatalog(Lang lang, const Catalog& catalog) : lang_(lang) {
    cells()[lang.row()].stand_in.store(&catalog, std::memory_order_release);
}

ScopedCatalog::~ScopedCatalog() {
    cells()[lang_.row()].stand_in.store(nullptr, std::memory_order_release);
}

}  // namespace testing

// ---- the system's language ----

Lang detect_system_lang(const char* (*getenv)(const char*)) {
    // Tried in the order of POSIX precedence. A variable that is unset, blank or not matched by
    // lang_from_tag passes the choice to the next one, and when none matches the default Lang is
    // returned.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(var);
        if (value == nullptr) continue;
        std::string_view v(value);
        const auto first = v.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) continue;
        // Trims both ends: for " de " the first kept index is 1 and the last is 2, so the length
        // is 2 - 1 + 1 = 2.
        v = v.substr(first, v.find_last_not_of(" \t\r\n") - first + 1);
        if (auto lang = lang_from_tag(v)) return *lang;
    }
    return Lang{};
}

namespace system_lang {

Lang SystemLang::get() const {
    // Detected on the first call and kept, so a later change of the environment has no effect.
    static const Lang detected =
        detect_system_lang([](const char* name) -> const char* { return std::getenv(name); });
    return detected;
}

}  // namespace system_lang

}  // namespace quorvant_ui::i18n
