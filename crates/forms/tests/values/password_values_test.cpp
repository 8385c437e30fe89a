// Password values found, cleared from a copy about to be written, and restored, on small forms
// written as PDF text.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/values.hpp"

#include "values_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace password_values_test {

namespace {

using namespace values_fixture;
using quorvant_forms::values::clear_password_values;
using quorvant_forms::values::password_fields;
using quorvant_forms::values::password_values;
using quorvant_forms::values::PasswordValues;
using quorvant_forms::values::restore_password_values;

constexpr const char* kWidget = "/Type /Annot /Subtype /Widget /P 4 0 R /Rect [0 0 100 20]";

std::string password(const std::string& name, const std::string& extra = "") {
    return std::string("<< ") + kWidget + " /FT /Tx /Ff 8192 /T (" + name + ") " + extra + " >>";
}

std::vector<std::string> names_of(const std::vector<quorvant_forms::Field>& fields) {
    return form_fixture::names(fields);
}

std::vector<std::pair<std::string, std::string>> plain(const PasswordValues& v) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : v) out.emplace_back(name, std::string(value.text()));
    return out;
}

PasswordValues secrets(const std::vector<std::pair<std::string, std::string>>& pairs) {
    PasswordValues out;
    for (const auto& [n, v] : pairs) out.emplace_back(n, quorvant_crypt::SecretBytes::from_text(v));
    return out;
}

std::string text_entry(const Doc& doc, std::uint32_t num, std::string_view key) {
    const auto v = entry(doc, num, key);
    if (!v) return "<none>";
    return v->as_string() ? v->as_string()->to_text() : "<not a string>";
}

TEST(PasswordFields, OnlyFieldsWithSomethingToHide) {
    Doc doc = form({password("typed", "/V (hunter2)"), password("empty"),
                    password("default", "/V (x) /DV (x)"), password("changed", "/V (y) /DV (x)"),
                    "<< /FT /Tx /T (plain) /V (Alice) >>",
                    "<< /FT /Ch /Ff 8192 /T (choice) /V (a) >>"});
    EXPECT_EQ(names_of(password_fields(doc)), (std::vector<std::string>{"typed", "changed"}));
    EXPECT_EQ(plain(password_values(doc)),
              (std::vector<std::pair<std::string, std::string>>{{"typed", "hunter2"},
                                                                {"changed", "y"}}));
    // A separate widget with a /V of its own is something to hide even when the field shows
    // its default.
    Doc widget = form_with("10 0 R",
                           "10 0 obj << /FT /Tx /Ff 8192 /T (pin) /V (d) /DV (d) /Kids [11 0 R] >> endobj\n"
                           "11 0 obj << " + std::string(kWidget) + " /Parent 10 0 R /V (1234) >> endobj\n",
                           "11 0 R");
    EXPECT_EQ(names_of(password_fields(widget)), (std::vector<std::string>{"pin"}));
    ASSERT_EQ(clear_password_values(widget).value_or(99), 1u);
    EXPECT_FALSE(entry(widget, 11, "V"));
    EXPECT_EQ(text_entry(widget, 10, "V"), "d");
}

TEST(PasswordFields, FoundOnlyThroughThePagesAndNotBelowDepth64) {
    // The only flag sits on a widget /Fields does not list.
    Doc unlisted = form_with("", "10 0 obj " + password("pin", "/V (s3cret)") + " endobj\n", "10 0 R");
    EXPECT_EQ(names_of(password_fields(unlisted)), (std::vector<std::string>{"pin"}));
    // ... or on the unlisted parent of a widget.
    Doc parent = form_with("", "10 0 obj << /FT /Tx /Ff 8192 /T (p) /V (s) /Kids [11 0 R] >> endobj\n"
                               "11 0 obj << " + std::string(kWidget) + " /Parent 10 0 R >> endobj\n",
                           "11 0 R");
    EXPECT_EQ(names_of(password_fields(parent)), (std::vector<std::string>{"p"}));

    // A chain of /Kids from /Fields whose flagged terminal field sits at `depth` and on no page.
    auto nested = [](int depth) {
        std::string objects;
        for (int i = 0; i < depth; ++i)
            objects += std::to_string(100 + i) + " 0 obj << /T (n" + std::to_string(i) +
                       ") /Kids [" + std::to_string(101 + i) + " 0 R] >> endobj\n";
        objects += std::to_string(100 + depth) + " 0 obj " + password("leaf", "/V (deep)") + " endobj\n";
        return form_with("100 0 R", objects, "");
    };
    EXPECT_EQ(password_fields(nested(64)).size(), 1u);
    EXPECT_TRUE(password_fields(nested(65)).empty());
}

TEST(PasswordFields, TheQuickCheckReadsNoField) {
    // Fields whose reading would load their scripts and default values.
    const std::vector<std::string> fields = {
        "<< /FT /Tx /T (a) /V (1) /DV 20 0 R /AA << /K 21 0 R >> >>",
        "<< /FT /Tx /T (b) /Ff 4096 /AA << /F 22 0 R >> /Kids [13 0 R] >>",
        "<< /FT /Btn /T (c) /AP << /N << /Yes 23 0 R >> >> >>",
    };
    const std::string objects = "13 0 obj << " + std::string(kWidget) + " /Parent 11 0 R >> endobj\n"
                                "20 0 obj (0) endobj\n"
                                "21 0 obj << /S /JavaScript /JS (k()) >> endobj\n"
                                "22 0 obj << /S /JavaScript /JS (f()) >> endobj\n"
                                "23 0 obj << /Length 0 >> stream\n\nendstream endobj\n";
    const Doc checked = form(fields, objects);
    EXPECT_TRUE(password_fields(checked).empty());
    // Exactly what the check walks: catalog, form, fields and their kids, page tree, page.
    const Doc walked = form(fields, objects);
    for (std::uint32_t n : {1u, 2u, 3u, 4u, 10u, 11u, 12u, 13u}) (void)walked.get(n);
    EXPECT_EQ(checked.cached_objects(), walked.cached_objects());
    // A full read loads more.
    const Doc read = form(fields, objects);
    (void)quorvant_forms::read::fields_with_adopted(read);
    EXPECT_GT(read.cached_objects(), walked.cached_objects());
}

TEST(ClearPasswords, DefaultWrittenAndRedrawn) {
    Doc doc = form({password("pin", "/V (hunter2) /DV (x) /DA (/Helv 10 Tf 0 g)"),
                    password("none", "/V (abc) /DA (/Helv 10 Tf 0 g)"),
                    "<< /FT /Tx /T (name) /V (Alice) >>"});
    quorvant_forms::scripting::NoScripts scripts;
    // The typed value drawn into the appearance first, as a fill-in does.
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "pin", quorvant_forms::FieldValue::Text{"hunter2"},
                                                      scripts));
    ASSERT_NE(appearance_text(doc, 10).find("(*******)"), std::string::npos) << appearance_text(doc, 10);
    const Doc before = doc.clone();
    ASSERT_EQ(clear_password_values(doc).value_or(99), 2u);
    EXPECT_EQ(text_entry(doc, 10, "V"), "x");
    const std::string drawn = appearance_text(doc, 10);
    EXPECT_NE(drawn.find("(*)"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("**"), std::string::npos) << drawn;
    // No default: no value and an empty appearance.
    EXPECT_FALSE(entry(doc, 11, "V"));
    EXPECT_EQ(appearance_text(doc, 11).find('*'), std::string::npos);
    EXPECT_EQ(text_entry(doc, 12, "V"), "Alice");
    EXPECT_TRUE(password_fields(doc).empty());
    // The document the values came from keeps them.
    EXPECT_EQ(plain(password_values(before)),
              (std::vector<std::pair<std::string, std::string>>{{"pin", "hunter2"}, {"none", "abc"}}));

    // Nothing to hide: nothing changes.
    Doc calm = form({password("pin", "/V (x) /DV (x)"), password("empty")});
    ASSERT_EQ(clear_password_values(calm).value_or(99), 0u);
    EXPECT_TRUE(calm.edits().empty());
}

TEST(ClearPasswords, InheritedValuesGoUnlessAnotherFieldSharesThem) {
    // p holds /V for its kids: a password field and a plain text field share it.
    const std::string kids = "11 0 obj << " + std::string(kWidget) +
                             " /Parent 10 0 R /T (secret) /Ff 8192 >> endobj\n"
                             "12 0 obj << " + std::string(kWidget) + " /Parent 10 0 R /T (plain) >> endobj\n";
    Doc shared = form_with("10 0 R", "10 0 obj << /FT /Tx /T (p) /V (both) /Kids [11 0 R 12 0 R] >> endobj\n" + kids,
                           "11 0 R 12 0 R");
    ASSERT_EQ(names_of(password_fields(shared)), (std::vector<std::string>{"p.secret"}));
    ASSERT_EQ(clear_password_values(shared).value_or(99), 1u);
    EXPECT_EQ(text_entry(shared, 10, "V"), "both");
    EXPECT_EQ(text_entry(shared, 11, "V"), "");
    EXPECT_TRUE(value_of(shared, "p.secret").empty());
    EXPECT_EQ(value_of(shared, "p.plain"), std::vector<std::string>{"both"});

    // Every kid a password field: the parent's value goes.
    const std::string all = "11 0 obj << " + std::string(kWidget) + " /Parent 10 0 R /T (a) >> endobj\n"
                            "12 0 obj << " + std::string(kWidget) + " /Parent 10 0 R /T (b) >> endobj\n";
    Doc only = form_with("10 0 R", "10 0 obj << /FT /Tx /Ff 8192 /T (p) /V (both) /Kids [11 0 R 12 0 R] >> endobj\n" + all,
                         "11 0 R 12 0 R");
    ASSERT_EQ(clear_password_values(only).value_or(99), 2u);
    EXPECT_FALSE(entry(only, 10, "V"));
    EXPECT_FALSE(entry(only, 11, "V"));
    EXPECT_TRUE(value_of(only, "p.a").empty());
    EXPECT_TRUE(value_of(only, "p.b").empty());
}

TEST(RestorePasswords, ByNameSkippingVanishedAndReadOnlyFields) {
    Doc doc = form({password("pin", "/DA (/Helv 10 Tf 0 g)"), "<< " + std::string(kWidget) + " /FT /Tx /Ff 8193 /T (ro) >>",
                    "<< /FT /Btn /T (box) >>"});
    ASSERT_TRUE(restore_password_values(doc, secrets({{"gone", "x"}, {"pin", "abc"}, {"ro", "y"}})));
    EXPECT_EQ(value_of(doc, "pin"), std::vector<std::string>{"abc"});
    EXPECT_TRUE(value_of(doc, "ro").empty());
    EXPECT_NE(appearance_text(doc, 10).find("(***)"), std::string::npos);
    // Any other refusal ends the call.
    const auto wrong = restore_password_values(doc, secrets({{"box", "text"}, {"pin", "later"}}));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(value_of(doc, "pin"), std::vector<std::string>{"abc"});

    // A full round: cleared in a copy, restored into it.
    Doc original = form({password("a", "/V (one) /DV (d)"), password("b", "/V (two)")});
    Doc copy = original.clone();
    const auto values = password_values(original);
    ASSERT_TRUE(clear_password_values(copy));
    EXPECT_TRUE(password_values(copy).empty());
    ASSERT_TRUE(restore_password_values(copy, values));
    EXPECT_EQ(plain(password_values(copy)), plain(values));
}

}  // namespace

}  // namespace password_values_test
