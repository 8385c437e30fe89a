#pragma once
// A small hand-made form and a form library stand-in that records what it is asked to set.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/testing/fake.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace xfdf_test {

using quorvant_cos::document::Document;

inline Document open_bytes(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Every kind of field: a text field t, a read-only text field ro (object 5), a check box cb,
// a radio group rg with the buttons A and B, a push button, a signature, multiple-selection
// lists multi and multi2 (one of whose options is "Red, Blue"), a single-selection list, a
// combo box, a group a with the text field a.b, two fields named dup, and a field named Case.
inline Document small_form() {
    return open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 16 0 R 17 0 R 20 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Tx /T (t) /V (old) /Subtype /Widget /Rect [0 0 10 10] >> endobj
5 0 obj << /FT /Tx /T (ro) /Ff 1 /Subtype /Widget /Rect [0 0 10 10] >> endobj
6 0 obj << /FT /Btn /T (cb) /V /Yes /Subtype /Widget /Rect [0 0 10 10] >> endobj
7 0 obj << /FT /Btn /T (rg) /Ff 49152 /Kids [18 0 R 19 0 R] >> endobj
8 0 obj << /FT /Btn /T (pb) /Ff 65536 /Subtype /Widget /Rect [0 0 10 10] >> endobj
9 0 obj << /FT /Sig /T (sig) /Subtype /Widget /Rect [0 0 10 10] >> endobj
10 0 obj << /FT /Ch /T (multi) /Ff 2097152 /Opt [(Red) (Blue) [(g) (Green)]] /V [(Red) (Blue)] /Subtype /Widget /Rect [0 0 10 10] >> endobj
11 0 obj << /FT /Ch /T (multi2) /Ff 2097152 /Opt [(Red, Blue) (Red) (Blue)] /Subtype /Widget /Rect [0 0 10 10] >> endobj
12 0 obj << /FT /Ch /T (single) /Opt [(Red) (Blue)] /Subtype /Widget /Rect [0 0 10 10] >> endobj
13 0 obj << /FT /Ch /T (combo) /Ff 131072 /Opt [(x) (y)] /Subtype /Widget /Rect [0 0 10 10] >> endobj
14 0 obj << /T (a) /Kids [15 0 R] >> endobj
15 0 obj << /FT /Tx /T (b) /Parent 14 0 R /Subtype /Widget /Rect [0 0 10 10] >> endobj
16 0 obj << /FT /Tx /T (dup) /Subtype /Widget /Rect [0 0 10 10] >> endobj
17 0 obj << /FT /Tx /T (dup) /Subtype /Widget /Rect [0 0 10 10] >> endobj
18 0 obj << /Parent 7 0 R /Subtype /Widget /Rect [0 0 10 10] /AP << /N << /A 21 0 R /Off 21 0 R >> >> >> endobj
19 0 obj << /Parent 7 0 R /Subtype /Widget /Rect [0 0 10 10] /AP << /N << /B 21 0 R /Off 21 0 R >> >> >> endobj
20 0 obj << /FT /Tx /T (Case) /Subtype /Widget /Rect [0 0 10 10] >> endobj
21 0 obj << /Length 0 >> stream
endstream endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

// One call of the form library's value setter, in a form a table can compare.
struct SetCall {
    std::string name;
    std::string value;  // "text:…", "check:on"/"check:off", "radio:B"/"radio:Off", or "choice:a|b"
    friend bool operator==(const SetCall&, const SetCall&) = default;
    friend std::ostream& operator<<(std::ostream& os, const SetCall& c) {
        return os << c.name << " = " << c.value;
    }
};

inline std::string describe(const quorvant_forms::FieldValue& v) {
    using V = quorvant_forms::FieldValue;
    if (const auto* t = std::get_if<V::Text>(&v)) return "text:" + t->text;
    if (const auto* c = std::get_if<V::Check>(&v)) return c->on ? "check:on" : "check:off";
    if (const auto* r = std::get_if<V::Radio>(&v)) return "radio:" + r->export_value.value_or("Off");
    const auto& items = std::get<V::Choice>(v).items;
    std::string s = "choice:";
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "|" : "") + items[i];
    return s;
}

// Records every set; `refuse` names the fields it refuses. `during` runs inside each call.
class RecordingForms : public ::testing::NiceMock<quorvant_forms::testing::FakeService> {
public:
    std::vector<SetCall> calls;
    std::vector<std::string> refuse;
    std::function<void(Document&, const std::string&)> during;

    RecordingForms() {
        ON_CALL(*this, set_value_with)
            .WillByDefault([this](Document& doc, const std::string& name,
                                  const quorvant_forms::FieldValue& value,
                                  quorvant_forms::scripting::Scripts& scripts) -> quorvant_forms::Result<void> {
                // Imported values run no document script.
                if (!dynamic_cast<quorvant_forms::scripting::NoScripts*>(&scripts)) ADD_FAILURE();
                calls.push_back({name, describe(value)});
                if (during) during(doc, name);
                if (std::find(refuse.begin(), refuse.end(), name) != refuse.end())
                    return std::unexpected(quorvant_forms::FormError::message_of("no"));
                return {};
            });
    }
};

}  // namespace xfdf_test
