// The form dictionary made or completed, and its default fonts.

#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tree_test {

namespace {

namespace tree = quorvant_forms::author::tree;
namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using quorvant_cos::Dict;

// Keys come in the dictionary's own order, so comparing the result checks the order of the entries
// as well as their presence.
std::vector<std::string> keys(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& [k, v] : d) out.push_back(k);
    return out;
}

TEST(FormTree, EnsureFormMakesAFormWithItsFonts) {
    auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
    const auto made = tree::ensure_form(doc);
    ASSERT_TRUE(made.has_value());
    // The catalog must hold a reference, not the dictionary itself, and it must be the one that
    // ensure_form returned.
    EXPECT_EQ(doc.get(1)->as_dict()->reference("AcroForm"), *made);
    const auto form = read::acroform(doc);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->get("Fields")->as_array()->size(), 0u);
    EXPECT_EQ(form->get("DA")->as_string()->bytes, "/Helv 0 Tf 0 g");
    const auto [resources, fonts] = tree::form_fonts(doc, *form);
    EXPECT_EQ(keys(fonts), (std::vector<std::string>{"Helv", "TiRo", "Cour"}));
    // The font entry is resolved through the document, so the check holds whether it is a
    // reference or written in place.
    const auto helv = doc.dict(*fonts.get("Helv"));
    ASSERT_TRUE(helv.has_value());
    EXPECT_EQ(keys(*helv), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding"}));
    EXPECT_EQ(helv->name("BaseFont"), "Helvetica");
    // A second call finds the same form and adds nothing.
    const auto next = doc.next_num();
    const auto again = tree::ensure_form(doc);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *made);
    // An unchanged next object number shows that the second call created no object, fonts
    // included.
    EXPECT_EQ(doc.next_num(), next);
}

TEST(FormTree, AnExistingFormKeepsItsEntries) {
    // The entries are written in different ways on purpose: /Fields and /DR by reference, /DA with
    // its own font and size, /Helv in place with another base font, and /F1 by reference. What is
    // already there must win over the defaults.
    auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 5 0 R /DA (/Cour 3 Tf 0 g) "
                      "/NeedAppearances true /DR 6 0 R >> >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                      "5 0 obj [] endobj\n"
                      "6 0 obj << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Arial >> /F1 7 0 R >> >> endobj\n"
                      "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> endobj\n");
    const auto made = tree::ensure_form(doc);
    ASSERT_TRUE(made.has_value());
    // The form written in the catalog moved into an object of its own.
    EXPECT_EQ(doc.get(1)->as_dict()->reference("AcroForm"), *made);
    const Dict form = *doc.get(made->num)->as_dict();
    // References must stay the references they were and not be replaced by what they point to.
    EXPECT_EQ(form.reference("Fields"), (quorvant_cos::ObjRef{5, 0}));
    EXPECT_EQ(form.get("DA")->as_string()->bytes, "/Cour 3 Tf 0 g");
    EXPECT_EQ(form.get("NeedAppearances")->as_bool(), true);
    EXPECT_EQ(form.reference("DR"), (quorvant_cos::ObjRef{6, 0}));
    // The resources object holds the fonts: the one written in place is now an object.
    const Dict resources = *doc.get(6)->as_dict();
    const Dict* fonts = resources.get("Font")->as_dict();
    ASSERT_NE(fonts, nullptr);
    // Existing names keep their places and the missing defaults go behind them. Helv is already
    // there, so only TiRo and Cour are added.
    EXPECT_EQ(keys(*fonts), (std::vector<std::string>{"Helv", "F1", "TiRo", "Cour"}));
    ASSERT_TRUE(fonts->reference("Helv").has_value());
    // The base font is still the one from the file: a font is matched by its resource name, and
    // one that has the name is not overwritten.
    EXPECT_EQ(doc.dict(*fonts->get("Helv"))->name("BaseFont"), "Arial");
    EXPECT_EQ(fonts->reference("F1"), (quorvant_cos::ObjRef{7, 0}));
}

TEST(FormTree, RefusesWithoutACatalogDictionary) {
    // Builds a document whose /Root points to an array, so the catalog is found but has the wrong
    // type.
    auto doc = form_fixture::Doc::new_empty();
    const auto catalog = doc.add(quorvant_cos::Object(quorvant_cos::Array{}));
    doc.trailer_mut().set("Root", quorvant_cos::Object(catalog));
    const auto refused = tree::ensure_form(doc);
    ASSERT_FALSE(refused.has_value());
    // The refusal comes back as an error value, and its message carries the object number of the
    // bad catalog.
    EXPECT_EQ(refused.error().message(), "object " + catalog.to_string() + " is not a dictionary");
}

} // namespace

}  // namespace tree_test
