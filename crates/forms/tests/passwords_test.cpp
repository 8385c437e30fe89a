/*
 * Reads, clears and restores password field values through the default form service, on small PDFs
 * built in memory. The main test clones a document, clears the clone and fills it again from the
 * original, so the original must keep its values throughout. Edits are tracked by object number,
 * which lets the test show that unrelated objects were left alone. Two further tests cover a value
 * that can't be cleared and the answers of the default service to general form calls.
 */
#include <gtest/gtest.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace passwords_test {

namespace {

using quorvant_cos::document::Document;

// A filled password field (flag bit 14, value 8192), one whose value its parent holds, an
// empty one, and a plain text field.
Document form() {
    // Object 8 has only a name and a parent, so its full name is "login.again" and its type, flag
    // and value come from object 5. Object 7 lacks the flag and must not count as a password
    // field.
    auto text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Tx /Ff 8192 /T (pin) /V (s3cret) /Subtype /Widget /Rect [0 0 10 10] >> endobj
5 0 obj << /FT /Tx /Ff 8192 /T (login) /V (hunter2) /Kids [8 0 R] >> endobj
6 0 obj << /FT /Tx /Ff 8192 /T (unused) >> endobj
7 0 obj << /FT /Tx /T (name) /V (Alice) >> endobj
8 0 obj << /T (again) /Parent 5 0 R >> endobj
)");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return *doc;
}

// Copies each value into an ordinary string so that whole lists can be compared with ==.
std::vector<std::pair<std::string, std::string>> plain(const quorvant_forms::PasswordValues& v) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : v) out.emplace_back(name, std::string(value.text()));
    return out;
}

TEST(PasswordValues, ReadClearInACopyAndRestore) {
    auto service = quorvant_forms::default_service();
    const Document original = form();
    // Values come in the order of /Fields. "unused" is missing because it has no value, and "name"
    // because it is not a password field.
    const std::vector<std::pair<std::string, std::string>> filled = {{"pin", "s3cret"},
                                                                      {"login.again", "hunter2"}};
    EXPECT_EQ(plain(service->password_values(original)), filled);
    const auto fields = service->password_fields(original);
    // The empty field counts here, giving three fields against two values. The size is asserted
    // because the next line indexes the third.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].name, "unused");

    Document copy = original.clone();
    ASSERT_TRUE(service->clear_password_values(copy).has_value());
    EXPECT_TRUE(service->password_values(copy).empty());
    EXPECT_EQ(plain(service->password_values(original)), filled);  // the original keeps them
    EXPECT_FALSE(original.is_edited(4));

    // The cleared copy no longer holds the values, so they are read from the original again.
    ASSERT_TRUE(service->restore_password_values(copy, service->password_values(original)).has_value());
    EXPECT_EQ(plain(service->password_values(copy)), filled);
    // Other fields stay as they were.
    EXPECT_FALSE(copy.is_edited(7));
}

TEST(PasswordValues, AnInlineValueIsRefusedRatherThanKept) {
    // The field is written straight into the /Fields array of object 1, so it has no object number
    // of its own.
    auto text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [<< /FT /Tx /Ff 8192 /T (pin) /V (x) >>] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
)");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    ASSERT_TRUE(doc);
    auto service = quorvant_forms::default_service();
    // Reading does find the inline value, so a clear that reported success without removing it
    // would leave a password in the document.
    EXPECT_EQ(service->password_values(*doc).size(), 1u);
    auto r = service->clear_password_values(*doc);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "a password field's value is stored inside another object and can't be cleared");
}

// The form has fields, one of them called "name", yet this service lists none and answers an edit
// with an error marked as unavailable.
TEST(FormDefaults, EditsAreUnavailableAndReadsFindNothing) {
    auto service = quorvant_forms::default_service();
    Document doc = form();
    quorvant_forms::scripting::NoScripts none;
    EXPECT_TRUE(service->set_value_with(doc, "name", {}, none).error().is_unavailable());
    EXPECT_TRUE(service->fields(doc).empty());
    EXPECT_FALSE(service->need_appearances(doc));
}

}  // namespace

}  // namespace passwords_test
