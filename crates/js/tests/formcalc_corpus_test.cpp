// The FormCalc scripts of the corpus's XFA forms, read from their decoded XFA packets, parse.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "quorvant_js/formcalc/parser.hpp"

namespace quorvant_js::formcalc {

namespace formcalc_corpus_test {

namespace {

using Doc = quorvant_cos::document::Document;
namespace xml = quorvant_platform::xml;

// The form's template: its "template" packet, or the whole XDP document when the XFA is one
// stream. (Other packets may be damaged XML: data files with bare ampersands, say.)
std::optional<std::string> template_text(const Doc& doc) {
    auto root = doc.root();
    if (!root) return std::nullopt;
    auto catalog = doc.dict(quorvant_cos::object::Object(*root));
    if (!catalog) return std::nullopt;
    const auto* acroform_entry = catalog->get("AcroForm");
    if (acroform_entry == nullptr) return std::nullopt;
    auto acroform = doc.dict(*acroform_entry);
    if (!acroform) return std::nullopt;
    const auto* xfa = acroform->get("XFA");
    if (xfa == nullptr) return std::nullopt;
    const quorvant_cos::document::ObjectPtr entry = doc.resolve(*xfa);
    quorvant_cos::document::ObjectPtr packet = entry;
    if (const auto* parts = entry->as_array()) {
        packet = nullptr;
        for (std::size_t i = 0; i + 1 < parts->size(); i += 2) {
            const auto* name = (*parts)[i].as_string();
            if (name != nullptr && name->to_text() == "template") packet = doc.resolve((*parts)[i + 1]);
        }
    }
    if (packet == nullptr || packet->as_stream() == nullptr) return std::nullopt;
    auto bytes = packet->as_stream()->decoded_within(64 << 20);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The texts of the script elements that hold FormCalc: no content type, or FormCalc's own.
std::vector<std::string> formcalc_scripts(const xml::Tree& tree) {
    std::vector<std::string> out;
    for (xml::Index i = 0; i < tree.size(); ++i) {
        if (tree.kind(i) != xml::Kind::Element || tree.name(i) != "script") continue;
        auto type = tree.attribute(i, "contentType");
        if (type && *type != "application/x-formcalc") continue;
        std::string text = tree.all_text(i);
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        out.push_back(std::move(text));
    }
    return out;
}

TEST(FormCalcCorpus, EveryScriptParses) {
    QV_REQUIRE_CORPUS();
    std::map<std::string, std::size_t> counts;
    std::size_t total = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (!f.has_feature("xfa")) continue;
        SCOPED_TRACE(f.rel);
        const std::string raw = quorvant_testkit::read_file(f.path.string());
        auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                                {}, Doc::kMaxDecodeLimit);
        if (!doc) continue;
        auto text = template_text(*doc);
        if (!text) continue;
        auto tree = xml::parse(*text, {});
        ASSERT_TRUE(tree) << tree.error();
        for (const std::string& script : formcalc_scripts(*tree)) {
            SCOPED_TRACE(script);
            auto parsed = parser::parse(script);
            EXPECT_TRUE(parsed) << parsed.error();
            ++counts[f.rel];
            ++total;
        }
    }
    EXPECT_EQ(counts["verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf"], 1u);
    EXPECT_EQ(counts["verapdf/PDF_A-4_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-a.pdf"], 1u);
    EXPECT_EQ(counts["pdfjs/xfa_filled_imm1344e.pdf"], 5u);
    EXPECT_GE(total, 7u);
}

TEST(FormCalcCorpus, TheSumFormsCalculation) {
    // What the sum form calculates: two field names and an operator, as the parser reads it.
    auto parsed = parser::parse("\n                              \tNumber1 + Number2\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    const auto* eval = std::get_if<ast::Stmt::Eval>(&(*parsed)[0].v);
    ASSERT_NE(eval, nullptr);
    const auto* sum = std::get_if<ast::Expr::Binary>(&eval->expr.v);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->op, ast::BinOp::Add);
    // A comment line and a SOM reference, as imm1344e's calculations are.
    parsed = parser::parse("; CPARK 7/28\tOnly seems to calc in FORMCALC\nBarcodes.PaperFormsBarcode1\n\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
}

}  // namespace

}  // namespace formcalc_corpus_test

}  // namespace quorvant_js::formcalc
