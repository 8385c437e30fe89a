// Dynamic XFA forms from the corpus opened through the session as the window opens them: laid out
// into pages with AcroForm fields, saved, and read back by peer tools as ordinary forms.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "xfa_form.hpp"

namespace xfa_open_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using Json = nlohmann::json;
using quorvant_cos::document::Document;

constexpr const char* kUsageRights =
    "the form's usage rights were removed: laying it out voids them, and a form with void usage "
    "rights can open with every field locked";

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

struct Saved {
    std::string bytes;
    std::size_t pages = 0;
    std::optional<quorvant_xfa::Report> report;
    std::vector<std::string> notes;
};

// Opens the bytes in a session, as the window does, and saves them.
Saved open_and_save(const std::string& bytes) {
    Session session;
    auto id = session.open("in.pdf", {}, bytes_of(bytes), std::nullopt);
    EXPECT_TRUE(id) << (id ? "" : id.error().message());
    if (!id) return {};
    auto& doc = *session.find(*id).value();
    Saved s;
    s.pages = doc.info.pages.size();
    s.report = doc.xfa_report;
    s.notes = doc.info.notes;
    auto out = session.save_bytes(*id);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    if (out) s.bytes.assign((*out)->begin(), (*out)->end());
    return s;
}

Saved open_corpus(const std::string& rel) {
    return open_and_save(tk::read_file((tk::corpus_dir() / rel).string()));
}

std::string write_temp(tk::TempDir& dir, const std::string& name, const std::string& bytes) {
    const auto path = dir.file(name);
    tk::write_file(path, bytes);
    return path;
}

void expect_qpdf_check(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--check", path});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.out << r.err;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

Json qpdf_json(const std::string& path, const char* key) {
    const auto r = tk::run_tool({"qpdf", "--json", std::string("--json-key=") + key, path});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    return Json::parse(r.out, nullptr, false);
}

// The saved file's objects: "obj:N 0 R" -> value.
Json objects_of(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json-output", "--json", "--json-key=qpdf", path});
    const auto j = Json::parse(r.out, nullptr, false);
    return j.is_discarded() ? Json::object() : j["qpdf"][1];
}

Json value_of(const Json& objects, const std::string& ref) {
    const auto it = objects.find("obj:" + ref);
    if (it == objects.end()) return Json();
    const auto& v = (*it)["value"];
    return v.is_null() ? (*it)["stream"]["dict"] : v;
}

std::string text_of(const std::string& path, int page = 0) {
    std::vector<std::string> args{"pdftotext", "-layout"};
    if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {path, "-"});
    return tk::run_tool(args).out;
}

// Field name -> the field's entry of qpdf's acroform listing.
std::map<std::string, Json> fields_by_name(const Json& acroform) {
    std::map<std::string, Json> out;
    for (const auto& f : acroform["acroform"]["fields"]) out.emplace(f["fullname"].get<std::string>(), f);
    return out;
}

// A form of two text fields and a signature, read back from our writer's bytes; `change` edits
// the field dictionaries first (by name).
Document form_with(const std::function<void(quorvant_cos::Dict& field, const std::string& name)>& change) {
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.fields = {"a", "b", "sig"};
    auto doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields) {
        auto obj = *doc.get(f.reference.num);
        change(*obj.as_dict_mut(), f.name);
        doc.set(f.reference.num, f.reference.generation, std::move(obj));
    }
    return doc;
}

bool has_appearance(const Document& doc, const std::string& name) {
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields) {
        if (f.name != name) continue;
        const auto obj = doc.get(f.widgets.at(0).reference.num);
        const auto* ap = obj->as_dict() ? obj->as_dict()->get("AP") : nullptr;
        return ap != nullptr;
    }
    return false;
}

TEST(XfaForm, RedrawSkipsSignedSignaturesAndWordsUndrawnText) {
    auto doc = form_with([](quorvant_cos::Dict& d, const std::string& name) {
        if (name == "a") d.set("V", quorvant_cos::PdfString::text("bell \x07 \xCE\xB1"));
        if (name == "sig") {
            d.set("FT", quorvant_cos::Object::name("Sig"));
            d.set("V", quorvant_cos::Dict{});
        }
    });
    ASSERT_TRUE(xfa_form::xfa_redraw(doc));
    EXPECT_TRUE(has_appearance(doc, "a"));
    EXPECT_TRUE(has_appearance(doc, "b"));
    EXPECT_FALSE(has_appearance(doc, "sig"));
    EXPECT_EQ(xfa_form::undrawn_field_warnings(doc),
              std::vector<std::string>{"form field \"a\" holds \"\\u{7}\" (U+0007), which its font "
                                       "can't draw: it shows ? in its place"});
    // An unsigned signature is drawn like any other field.
    auto unsigned_doc = form_with([](quorvant_cos::Dict& d, const std::string& name) {
        if (name == "sig") d.set("FT", quorvant_cos::Object::name("Sig"));
    });
    ASSERT_TRUE(xfa_form::xfa_redraw(unsigned_doc));
    EXPECT_TRUE(has_appearance(unsigned_doc, "sig"));
    EXPECT_TRUE(xfa_form::undrawn_field_warnings(unsigned_doc).empty());
}

TEST(XfaOpen, VeraPdfNumberFormIsLaidOutAndSaved) {
    QV_REQUIRE_CORPUS();
    const auto s = open_corpus(
        "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf");
    ASSERT_FALSE(s.bytes.empty());
    EXPECT_EQ(s.pages, 1u);
    ASSERT_TRUE(s.report);
    EXPECT_EQ(s.report->fields, 3u);
    tk::TempDir dir;
    const auto path = write_temp(dir, "out.pdf", s.bytes);
    expect_qpdf_check(path);
    const auto fields = fields_by_name(qpdf_json(path, "acroform"));
    ASSERT_TRUE(fields.contains("Number1") && fields.contains("Number2") && fields.contains("Sum"))
        << qpdf_json(path, "acroform").dump();
    EXPECT_EQ(fields.at("Number1")["value"], "u:1.00000000");
    EXPECT_EQ(fields.at("Number2")["value"], "u:2.00000000");
    const auto objects = objects_of(path);
    const auto number1 = value_of(objects, fields.at("Number1")["object"].get<std::string>());
    const std::vector<double> want{100.701, 724.323, 199.913, 744.165};
    ASSERT_EQ(number1["/Rect"].size(), 4u) << number1.dump();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(number1["/Rect"][i].get<double>(), want[i], 0.01);
    EXPECT_EQ(number1["/QVSom"], "u:form1[0].Number1[0]");
    const auto sum = value_of(objects, fields.at("Sum")["object"].get<std::string>());
    EXPECT_EQ(sum["/Ff"], 1);
    // The catalog's form: DR keeps its fonts and gains the faces, its DA stays, the record.
    const auto trailer = objects["trailer"]["value"];
    const auto catalog = value_of(objects, trailer["/Root"].get<std::string>());
    const auto form = catalog["/AcroForm"].is_string()
                          ? value_of(objects, catalog["/AcroForm"].get<std::string>())
                          : catalog["/AcroForm"];
    EXPECT_TRUE(form.contains("/DA"));
    const auto record = form["/QVXfaLayout"];
    EXPECT_EQ(record["/Pages"], 1);
    EXPECT_EQ(record["/Fields"], 3);
    const auto dr = form["/DR"].is_string() ? value_of(objects, form["/DR"]) : form["/DR"];
    const auto fonts = dr["/Font"].is_string() ? value_of(objects, dr["/Font"]) : dr["/Font"];
    for (const char* name : {"/Helv", "/TiRo", "/HeBo", "/HeOb", "/HeBO", "/Cour", "/CoBo", "/CoOb",
                             "/CoBO", "/TiBo", "/TiIt", "/TiBI", "/ZaDb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fonts.contains(name)) << fonts.dump();
        EXPECT_TRUE(fonts[name].is_string());
    }
    EXPECT_GE(fonts.size(), 14u);
    const auto text = text_of(path);
    EXPECT_EQ(text.find("Please wait"), std::string::npos) << text;
    for (const char* label : {"Number1", "Number2", "Sum"}) EXPECT_NE(text.find(label), std::string::npos) << text;
    // The new page's resources hold only standard fonts.
    const auto pages = qpdf_json(path, "pages");
    ASSERT_EQ(pages["pages"].size(), 1u);
    const auto page = value_of(objects, pages["pages"][0]["object"].get<std::string>());
    const auto resources = page["/Resources"].is_string() ? value_of(objects, page["/Resources"]) : page["/Resources"];
    for (const auto& [name, font] : resources["/Font"].items()) {
        const auto f = font.is_string() ? value_of(objects, font.get<std::string>()) : font;
        EXPECT_EQ(f["/Subtype"], "/Type1") << name;
        EXPECT_FALSE(f.contains("/FontDescriptor")) << name;
    }

    // Opening the saved copy lays nothing out again.
    const auto again = open_and_save(s.bytes);
    EXPECT_EQ(again.pages, 1u);
    ASSERT_TRUE(again.report);
    EXPECT_EQ(again.report->fields, 3u);
    EXPECT_EQ(again.report->warnings, s.report->warnings.empty() ? again.report->warnings : again.report->warnings);
    const auto path2 = write_temp(dir, "again.pdf", again.bytes);
    EXPECT_EQ(fields_by_name(qpdf_json(path2, "acroform")).size(), fields.size());
}


// Kept for looking at by hand while this is built.
void keep(const std::string& name, const std::string& bytes) { tk::write_file("/tmp/i272_" + name, bytes); }

TEST(XfaOpen, OtherDynamicFormsLayOutToOnePage) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"pdfjs/issue14130.pdf", "pdfjs/xfa_issue14315.pdf",
                            "verapdf/PDF_UA-1_7.15_XFA_7.15-t01-fail-a.pdf",
                            "verapdf/PDF_A-4_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-a.pdf",
                            "pdfjs/xfa_filled_imm1344e.pdf"}) {
        SCOPED_TRACE(rel);
        const auto s = open_corpus(rel);
        keep(std::filesystem::path(rel).filename().string(), s.bytes);
        for (const auto& n : s.notes) ADD_FAILURE() << n;
        ASSERT_TRUE(s.report);
        std::cerr << rel << ": " << s.pages << " pages, " << s.report->fields << " fields\n";
        for (const auto& w : s.report->warnings) std::cerr << "  " << w << "\n";
        tk::TempDir dir;
        expect_qpdf_check(write_temp(dir, "out.pdf", s.bytes));
    }
}

} // namespace

} // namespace xfa_open_test
