#pragma once
// Opening the corpus's XFA forms.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace xfa_test {

// A corpus file opened as a document (bug1815476 with its empty user password); throws when it
// does not open.
inline quorvant_cos::document::Document open_corpus(const std::string& file) {
    using quorvant_cos::document::Document;
    const auto path = quorvant_testkit::corpus_dir() / file;
    const auto text = quorvant_testkit::read_file(path.string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    quorvant_cos::document::Credentials credentials;
    if (file == "pdfjs/bug1815476.pdf") credentials.password = "";
    auto doc = Document::open_as(bytes, credentials, Document::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error(file + ": " + doc.error().message());
    return std::move(*doc);
}

// A field as the engine hands it to the datasets writer: its values joined by line feeds, a
// check box on unless Off or empty.
inline quorvant_xfa::data::values::FieldDatum datum_of(const quorvant_forms::Field& f) {
    using quorvant_xfa::data::values::FieldData;
    using K = quorvant_forms::FieldKind;
    FieldData d;
    std::string joined;
    for (const auto& v : f.value)
        joined += (joined.empty() ? "" : "\n") + v;
    switch (f.kind) {
    case K::Text:
    case K::Combo:
    case K::List:
        d.value = FieldData::Text{joined};
        break;
    case K::CheckBox:
        d.value = FieldData::Check{!f.value.empty() && f.value[0] != "Off" && !f.value[0].empty()};
        break;
    case K::Radio:
        d.value = FieldData::Radio{f.value.empty() ? std::nullopt : std::optional(f.value[0])};
        break;
    default:
        d.value = FieldData::Other{};
        break;
    }
    return {f.name, std::move(d), f.reference};
}

// Values of imm1344e's sponsor section as its datasets hold them, by SOM name below
// "form1[0].Part1[0].SponsorDetails[0].".
inline const std::vector<std::pair<std::string, std::string>>& imm_sponsor_values() {
    static const std::vector<std::pair<std::string, std::string>> values = {
        {"q1[0].FamilyName[0]", "Gauss"},
        {"q1[0].GivenName[0]", "Carl Friedrich"},
        {"genDetails[0].q4[0].PAFamilyName[0]", "Euler"},
        {"genDetails[0].PADOB[0].DOBYear[0]", "1707"},
        {"q3-4-5[0].dob[0].DOBYear[0]", "1777"},
        {"q3-4-5[0].pob[0].PlaceBirthCity[0]", "Brunswick"},
        {"q7New[0].UCI[0]", "123456789"},
        {"q7New[0].DateStatInCan[0]", "1800-01-01"},
        {"q8New[0].a-b[0].DateOfMarriage[0]", "1805-10-09"},
        {"q8New[0].c[0].GivenName[0]", "Johanna Elisabeth Rosina "},
    };
    return values;
}

} // namespace xfa_test
