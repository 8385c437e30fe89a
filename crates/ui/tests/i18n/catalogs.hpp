/*
 * Builds Czech, Arabic, Turkish and German catalogs by filling the entry maps directly, without
 * the parser and its checks. Each function returns a new value, so a test can add entries of its
 * own before installing it. The test chooses the language through lang() when it installs the
 * catalog.
 */
#pragma once
// Small hand-written catalogs of real languages: the program ships English only, so the lookups
// are proven against these.

#include "quorvant_ui/i18n/catalog.hpp"

namespace i18n_test {

namespace i18n = quorvant_ui::i18n;

// The tag must be in the language table, as the result is dereferenced unchecked.
inline i18n::Lang lang(std::string_view tag) { return *i18n::lang_of_pref(tag); }

inline i18n::Catalog czech() {
    i18n::Catalog c;
    c.plain_entries = {{"Rotate page", "Otočit stránku"},
                       {"Undo", "Zpět"},
                       {"Title", "Název"},
                       {"Change {key}", "Změnit {key}"},
                       {"Insert pages from {name}", "Vložit stránky z {name}"},
                       {"Delete x fields", "Smazat x polí"},
                       {"Change Colour", "Změnit barvu"},
                       {"Tools", "Nástroje"}};
    c.contextual_entries = {{"key", {{"Delete", "Del"}}}};
    c.id_entries = {{"page.rotate", "Otočit stránky po směru"}};
    // The key is singular and plural joined by "|". The forms stand in the order of the Czech
    // rule: 1 takes the first, 3 the second, 5 the third.
    c.plural_entries = {
        {"Delete {n} field|Delete {n} fields",
         {"Smazat {n} pole", "Smazat {n} pole (2–4)", "Smazat {n} polí"}},
        {"{n} file|{n} files", {"{n} soubor", "{n} soubory", "{n} souborů"}},
        // Fewer forms than the rule has: the last form serves the higher indices.
        {"{n} page|{n} pages", {"{n} stránka", "{n} stránky"}},
        // No forms at all: English.
        {"{n} item|{n} items", {}}};
    return c;
}

inline i18n::Catalog arabic() {
    i18n::Catalog c;
    c.plain_entries = {{"Open", "فتح"}, {"Undo {action}", "تراجع عن {action}"},
                       {"Rotate page", "تدوير الصفحة"}};
    // Six forms, in the order zero, one, two, few, many, other.
    c.plural_entries = {{"{n} file|{n} files",
                         {"لا ملفات {n}", "ملف {n}", "ملفان {n}", "{n} ملفات", "{n} ملفًا",
                          "{n} ملف"}}};
    return c;
}

inline i18n::Catalog turkish() {
    i18n::Catalog c;
    // The texts hold both the dotted and the dotless i, which Turkish capitals must keep apart.
    c.plain_entries = {{"Tools", "Araçlar"}, {"Insert image", "Resim ekle"},
                       {"Light", "Işık"}};
    return c;
}

inline i18n::Catalog german() {
    i18n::Catalog c;
    c.plain_entries = {{"Tools", "Werkzeuge"},
                       {"Insert Image", "Bild einfügen"},
                       {"Couldn't open {name}: {e}", "{name} konnte nicht geöffnet werden: {e}"},
                       {"straße", "Straße"}};
    return c;
}

}  // namespace i18n_test
