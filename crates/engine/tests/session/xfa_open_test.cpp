// Dynamic XFA forms from the corpus opened through the session as the window opens them: laid out
// into pages with AcroForm fields, saved, and read back by peer tools as ordinary forms.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/pixels.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/testing/fake.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/services.hpp"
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
    if (it->contains("value")) return (*it)["value"];
    if (it->contains("stream") && (*it)["stream"].contains("dict")) return (*it)["stream"]["dict"];
    return Json();
}

std::string text_of(const std::string& path, int page = 0) {
    std::vector<std::string> args{"pdftotext", "-layout"};
    if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {path, "-"});
    return tk::run_tool(args).out;
}

// How far pdftoppm's and mutool's drawings of one page are apart: the share of pixels more
// than 32 levels off on some colour channel, and whether both drew the page at one pixel size.
struct Apart {
    double share = 1;  // 1 when a renderer fails
    bool same_size = false;
};

Apart peers_apart(tk::TempDir& dir, const std::string& path, int page) {
    const std::string k = std::to_string(page);
    const auto poppler = tk::run_tool({"pdftoppm", "-r", "72", "-f", k, "-l", k, "-singlefile", path,
                                       dir.file("poppler-" + k)});
    const auto mupdf = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", dir.file("mupdf-" + k + ".ppm"),
                                     path, k});
    if (poppler.exit_code != 0 || mupdf.exit_code != 0) return {};
    const auto a = tk::parse_ppm(tk::read_file(dir.file("poppler-" + k + ".ppm")));
    const auto b = tk::parse_ppm(tk::read_file(dir.file("mupdf-" + k + ".ppm")));
    if (a.rgb.empty() || b.rgb.empty()) return {};
    // Pages of different sizes are compared over their common part.
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    std::size_t off = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = a.rgb.data() + (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 3;
            const auto* q = b.rgb.data() + (std::size_t(y) * std::size_t(b.width) + std::size_t(x)) * 3;
            bool apart = false;
            for (std::size_t c = 0; c < 3; ++c)
                apart = apart || std::abs(int{std::uint8_t(p[c])} - int{std::uint8_t(q[c])}) > 32;
            off += apart;
        }
    return {double(off) / (double(w) * double(h)), a.width == b.width && a.height == b.height};
}

// A reopened layout reports the writer's notes stored with it: each one of the first report's.
void expect_stored_warnings(const quorvant_xfa::Report& stored, const quorvant_xfa::Report& first) {
    for (const auto& w : stored.warnings)
        EXPECT_NE(std::find(first.warnings.begin(), first.warnings.end(), w), first.warnings.end()) << w;
    EXPECT_EQ(stored.xfa_bytes, 0u);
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

// The layout of a dynamic form at open has a time budget and a Cancel: a form past either
// opens as its file shows it, with the sentence why, and nothing of the layout kept. The test
// clock moves by a fixed step at each look: once at the start, once after the layout, once
// before each of the twelve fields is drawn and once before the rewrite. The progress reported
// on the way climbs to 1 on a form laid out.
TEST(XfaOpen, ALayoutPastItsTimeBudgetOrCancelledIsGivenUpWithItsSentence) {
    namespace fx = quorvant_xfa::testing;
    std::string body = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>)";
    for (int i = 0; i < 12; ++i)
        body += "<field name=\"f" + std::to_string(i) + "\" w=\"2in\" h=\"0.3in\"><ui><textEdit/></ui></field>";
    body += "</subform>";
    fx::XfaPdf pdf;
    pdf.packets = fx::standard_packets(body, "<form1><f0>Ada</f0></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto built = fx::build_xfa_pdf(pdf);
    const std::string bytes(built.begin(), built.end());
    constexpr const char* kPrefix = "This dynamic XFA form could not be laid out: ";
    struct Case {
        const char* what;
        std::optional<std::chrono::milliseconds> limit;  // none: the default
        std::chrono::milliseconds step;
        std::uint32_t factor;
        bool cancel;
        std::optional<std::string> refusal;
    };
    using std::chrono::milliseconds;
    const std::vector<Case> cases{
        {"well within the budget", milliseconds(1000), milliseconds(1), 1, false, std::nullopt},
        {"spent while the fields are drawn", milliseconds(5), milliseconds(1), 1, false,
         "it took longer than the 5 ms an open allows"},
        {"spent by the layout itself", milliseconds(1), milliseconds(1), 1, false,
         "it took longer than the 1 ms an open allows"},
        {"widened by the time factor", milliseconds(5), milliseconds(1), 100, false, std::nullopt},
        {"the default, on a slow clock", std::nullopt, milliseconds(1000), 1, false,
         "it took longer than the 10 seconds an open allows"},
        {"cancelled", milliseconds(1000), milliseconds(1), 1, true, "the open was cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        session.xfa_time_factor = c.factor;
        if (c.limit) session.xfa_layout.limit = *c.limit;
        auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
        // The progress the open reports, as each look at the clock finds it.
        auto progress = std::make_shared<std::atomic<float>>(-1.0f);
        auto seen = std::make_shared<std::vector<float>>();
        session.xfa_layout.now = [clock, step = c.step, progress, seen] {
            seen->push_back(progress->load());
            return *clock += step;
        };
        session.xfa_layout.progress = progress;
        auto cancel = std::make_shared<std::atomic<bool>>(c.cancel);
        session.xfa_layout.cancel = cancel;
        auto id = session.open("in.pdf", {}, bytes_of(bytes), std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        const auto& doc = *session.find(*id).value();
        const auto refused = std::find_if(doc.info.notes.begin(), doc.info.notes.end(), [&](const std::string& n) {
            return n.starts_with(kPrefix);
        });
        if (!c.refusal) {
            EXPECT_TRUE(doc.xfa_report);
            EXPECT_EQ(refused, doc.info.notes.end()) << *refused;
            EXPECT_EQ(doc.info.fields.size(), 12u);
            // It climbs, never falls, from the layout through the fields' drawing to the end.
            EXPECT_TRUE(std::is_sorted(seen->begin(), seen->end()));
            EXPECT_NE(std::find(seen->begin(), seen->end(), 0.4f), seen->end());
            EXPECT_NE(std::find(seen->begin(), seen->end(), 0.9f), seen->end());
            EXPECT_EQ(progress->load(), 1.0f);
            continue;
        }
        EXPECT_FALSE(doc.xfa_report);
        ASSERT_NE(refused, doc.info.notes.end());
        EXPECT_EQ(*refused, kPrefix + *c.refusal);
        EXPECT_TRUE(doc.info.fields.empty());
    }
}

// An open that lays out no form reads the user's Cancel between its steps and ends with its
// sentence instead of running on to its end; a dynamic form's layout reads it itself (above)
// and the form opens as it is.
TEST(XfaOpen, ACancelledOpenWithoutALayoutEndsBetweenItsSteps) {
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        bool cancel;
    };
    const std::vector<Case> cases{{"pdfjs/tracemonkey.pdf", true},
                                  {"pdfjs/tracemonkey.pdf", false},
                                  {"pdfjs/annotation-text-widget.pdf", true},
                                  {"pdfjs/annotation-text-widget.pdf", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.cancel ? " cancelled" : ""));
        const auto text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / c.file).string());
        for (const bool deferred : {false, true}) {
            Session session;
            session.defer_inspection = deferred;
            session.xfa_layout.cancel = std::make_shared<std::atomic<bool>>(c.cancel);
            auto id = session.open("in.pdf", {}, bytes_of(text), std::nullopt);
            if (!c.cancel) {
                ASSERT_TRUE(id) << id.error().message();
                EXPECT_FALSE(session.find(*id).value()->info.pages.empty());
                continue;
            }
            ASSERT_FALSE(id);
            EXPECT_NE(id.error().message().find(open::kOpenCancelled), std::string::npos)
                << id.error().message();
        }
    }
}

// A generated dynamic form whose stored overrides hide one field opens laid out without that
// field's widget.
TEST(XfaOpen, StoredOverridesHideTheirFieldsAtOpen) {
    namespace fx = quorvant_xfa::testing;
    fx::XfaPdf pdf;
    pdf.packets = fx::standard_packets(R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="Name" w="2in" h="0.3in"><ui><textEdit/></ui></field>
  <field name="Agree" w="0.3in" h="0.3in"><ui><checkButton/></ui>
    <items><integer>1</integer><integer>0</integer></items></field>
</subform>)", "<form1><Name>Ada</Name></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    auto widgets_after_open = [&](bool hide) {
        auto doc = fx::open_xfa_pdf(pdf);
        if (hide) {
            quorvant_xfa::script::Overrides o;
            o.presence["form1[0].Agree[0]"] = "hidden";
            EXPECT_TRUE(quorvant_xfa::script::set_overrides(doc, o));
        }
        auto written = quorvant_cos::writer::write_full(doc, {});
        EXPECT_TRUE(written);
        const auto s = open_and_save(written ? std::string(written->begin(), written->end()) : std::string());
        EXPECT_TRUE(s.report);
        std::vector<std::string> soms;
        if (s.bytes.empty()) return soms;
        tk::TempDir dir;
        const auto objects = objects_of(write_temp(dir, "out.pdf", s.bytes));
        for (const auto& [key, o] : objects.items()) {
            const Json d = o.contains("value") ? o["value"] : Json();
            if (d.is_object() && d.value("/Subtype", "") == "/Widget" && d.contains("/QVSom"))
                soms.push_back(d["/QVSom"].get<std::string>());
        }
        std::sort(soms.begin(), soms.end());
        return soms;
    };
    EXPECT_EQ(widgets_after_open(false), (std::vector<std::string>{"u:form1[0].Agree[0]", "u:form1[0].Name[0]"}));
    EXPECT_EQ(widgets_after_open(true), std::vector<std::string>{"u:form1[0].Name[0]"});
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
    auto objects = objects_of(path);
    auto number1 = value_of(objects, fields.at("Number1")["object"].get<std::string>());
    const std::vector<double> want{100.701, 724.323, 199.913, 744.165};
    ASSERT_EQ(number1["/Rect"].size(), 4u) << number1.dump();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(number1["/Rect"][i].get<double>(), want[i], 0.01);
    EXPECT_EQ(number1["/QVSom"], "u:form1[0].Number1[0]");
    auto sum = value_of(objects, fields.at("Sum")["object"].get<std::string>());
    EXPECT_EQ(sum["/Ff"], 1);
    // The catalog's form: DR keeps its fonts and gains the faces, its DA stays, the record.
    auto trailer = objects["trailer"]["value"];
    auto catalog = value_of(objects, trailer["/Root"].get<std::string>());
    auto form = catalog["/AcroForm"].is_string()
                          ? value_of(objects, catalog["/AcroForm"].get<std::string>())
                          : catalog["/AcroForm"];
    EXPECT_TRUE(form.contains("/DA"));
    auto record = form["/QVXfaLayout"];
    EXPECT_EQ(record["/Pages"], 1);
    EXPECT_EQ(record["/Fields"], 3);
    auto dr = form["/DR"].is_string() ? value_of(objects, form["/DR"]) : form["/DR"];
    auto fonts = dr["/Font"].is_string() ? value_of(objects, dr["/Font"]) : dr["/Font"];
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
    auto pages = qpdf_json(path, "pages");
    ASSERT_EQ(pages["pages"].size(), 1u);
    auto page = value_of(objects, pages["pages"][0]["object"].get<std::string>());
    auto resources = page["/Resources"].is_string() ? value_of(objects, page["/Resources"]) : page["/Resources"];
    for (const auto& [name, font] : resources["/Font"].items()) {
        auto f = font.is_string() ? value_of(objects, font.get<std::string>()) : font;
        EXPECT_EQ(f["/Subtype"], "/Type1") << name;
        EXPECT_FALSE(f.contains("/FontDescriptor")) << name;
    }

    // Opening the saved copy lays nothing out again.
    const auto again = open_and_save(s.bytes);
    EXPECT_EQ(again.pages, 1u);
    ASSERT_TRUE(again.report);
    EXPECT_EQ(again.report->fields, 3u);
    expect_stored_warnings(*again.report, *s.report);
    const auto path2 = write_temp(dir, "again.pdf", again.bytes);
    EXPECT_EQ(fields_by_name(qpdf_json(path2, "acroform")).size(), fields.size());
}


TEST(XfaOpen, ImmigrationFormOpensAsAnOrdinaryForm) {
    QV_REQUIRE_CORPUS();
    const auto s = open_corpus("pdfjs/xfa_filled_imm1344e.pdf");
    ASSERT_TRUE(s.report);
    ASSERT_GT(s.pages, 1u);
    EXPECT_EQ(s.report->pages, s.pages);
    ASSERT_FALSE(s.report->warnings.empty());
    EXPECT_EQ(s.report->warnings.back(), kUsageRights);
    tk::TempDir dir;
    const auto path = write_temp(dir, "imm.pdf", s.bytes);
    expect_qpdf_check(path);
    const std::string n = std::to_string(s.pages);
    for (std::size_t k = 1; k <= s.pages; ++k) {
        SCOPED_TRACE(k);
        const auto text = text_of(path, static_cast<int>(k));
        EXPECT_NE(text.find("Page " + std::to_string(k)), std::string::npos) << text.substr(0, 400);
        EXPECT_NE(text.find("of " + n), std::string::npos);
    }
    // The data values reach their fields.
    const auto fields = fields_by_name(qpdf_json(path, "acroform"));
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"FamilyName", "Gauss"}, {"GivenName", "Carl Friedrich"}, {"PAFamilyName", "Euler"},
             {"PAGivenName", "Leonhard"}, {"FamilyName_3", "Osthoff"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fields.contains(name));
        EXPECT_EQ(fields.at(name)["value"], "u:" + value);
    }
    auto objects = objects_of(path);
    std::size_t groups = 0, dates = 0, clicks = 0, widgets = 0;
    for (const auto& [key, o] : objects.items()) {
        Json d = o.contains("value") ? o["value"] : Json();
        if (!d.is_object()) continue;
        if (d.value("/Ff", 0) == 49152 && d.contains("/Kids")) {
            ++groups;
            EXPECT_TRUE(d.contains("/QVSom")) << key;
        }
        if (d.value("/Subtype", "") != "/Widget") continue;
        ++widgets;
        // Every widget has its normal appearance after the redraw.
        EXPECT_TRUE(d.contains("/AP")) << key;
        if (d.contains("/AA") && d["/AA"].dump().find("AFDate_FormatEx") != std::string::npos) {
            ++dates;
            EXPECT_NE(d["/AA"].dump().find("AFDate_FormatEx(\\\"yyyy-mm-dd\\\");"), std::string::npos)
                << d["/AA"].dump();
        }
        if (d.contains("/QVXfaClick")) {
            ++clicks;
            EXPECT_FALSE(d.contains("/A")) << key;
            EXPECT_FALSE(d.contains("/AA")) << key;
        }
    }
    EXPECT_GT(groups, 5u);
    EXPECT_GT(dates, 0u);
    EXPECT_GT(clicks, 0u);
    EXPECT_GT(widgets, 150u);
    // Usage rights are gone; the certification stays.
    auto catalog = value_of(objects, objects["trailer"]["value"]["/Root"].get<std::string>());
    auto perms = catalog["/Perms"].is_string() ? value_of(objects, catalog["/Perms"]) : catalog["/Perms"];
    EXPECT_TRUE(perms.contains("/DocMDP")) << perms.dump();
    EXPECT_FALSE(perms.contains("/UR3"));
    // Each picture is one image object with its digest, however often it is drawn.
    const auto list = tk::run_tool({"pdfimages", "-list", path}).out;
    std::set<std::string> ids;
    std::size_t drawn = 0;
    std::istringstream lines(list);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    bool logo = false, small = false;
    while (std::getline(lines, line)) {
        std::istringstream cols(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        cols >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
        if (type != "image") continue;
        ++drawn;
        ids.insert(object);
        auto image = value_of(objects, object + " 0 R");
        EXPECT_TRUE(image.contains("/QVXfaSHA256")) << object;
        logo = logo || (width == "613" && height == "59");
        small = small || (width == "41" && height == "36");
    }
    EXPECT_LT(ids.size(), drawn);
    EXPECT_TRUE(logo && small) << list;

    // Opening the saved copy lays nothing out again.
    const auto again = open_and_save(s.bytes);
    EXPECT_EQ(again.pages, s.pages);
    ASSERT_TRUE(again.report);
    EXPECT_EQ(again.report->fields, s.report->fields);
    expect_stored_warnings(*again.report, *s.report);
    const auto path2 = write_temp(dir, "again.pdf", again.bytes);
    EXPECT_EQ(fields_by_name(qpdf_json(path2, "acroform")).size(), fields.size());
}

// Two independent renderers draw each laid-out page as alike as they draw ordinary documents:
// only standard PDF was written, nothing that one of them draws and the other leaves out. At
// 72 dpi the two differ on any page of text or thin rules (glyph placement, the substitutes
// for the standard faces, one renders a half-point rule as a full dark pixel), so the bound is
// what they do with a plain text paper and a government form made by another program.
TEST(XfaOpen, ImmigrationFormDrawsAlikeInPeerRenderers) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftoppm") || !tk::tool_exists("mutool")) GTEST_SKIP() << "pdftoppm or mutool missing";
    tk::TempDir dir;
    double ordinary = 0;
    for (const auto& [rel, page] : std::vector<std::pair<std::string, int>>{
             {"pdfjs/tracemonkey.pdf", 1}, {"pdfjs/tracemonkey.pdf", 2}, {"pdfjs/160F-2019.pdf", 1}}) {
        const auto apart = peers_apart(dir, (tk::corpus_dir() / rel).string(), page);
        std::printf("%s page %d: %.2f %% of pixels apart\n", rel.c_str(), page, apart.share * 100);
        ordinary = std::max(ordinary, apart.share);
    }
    ASSERT_LT(ordinary, 0.5);
    const auto s = open_corpus("pdfjs/xfa_filled_imm1344e.pdf");
    ASSERT_GT(s.pages, 1u);
    const auto path = write_temp(dir, "imm.pdf", s.bytes);
    for (std::size_t k = 1; k <= s.pages; ++k) {
        SCOPED_TRACE(k);
        const auto apart = peers_apart(dir, path, static_cast<int>(k));
        std::printf("imm1344e page %zu: %.2f %% of pixels apart\n", k, apart.share * 100);
        EXPECT_TRUE(apart.same_size);
        EXPECT_LE(apart.share, ordinary * 1.25);
    }
}

// The real XFA service with laying out switched off: no form is laid out at open and no earlier
// layout is found; everything else is the library's own answer.
std::shared_ptr<quorvant_xfa::Service> without_layout() {
    using ::testing::_;
    using ::testing::Return;
    auto real = quorvant_xfa::default_service();
    auto fake = std::make_shared<::testing::NiceMock<quorvant_xfa::testing::FakeService>>();
    ON_CALL(*fake, read_packets(_)).WillByDefault([real](const auto& d) { return real->read_packets(d); });
    ON_CALL(*fake, template_of(_)).WillByDefault([real](const auto& d) { return real->template_of(d); });
    ON_CALL(*fake, xfa_shape(_)).WillByDefault([real](const auto& d) { return real->xfa_shape(d); });
    ON_CALL(*fake, existing_layout(_)).WillByDefault(Return(std::nullopt));
    ON_CALL(*fake, has_password_values(_)).WillByDefault([real](const auto& d) { return real->has_password_values(d); });
    ON_CALL(*fake, clear_password_values(_)).WillByDefault([real](auto& d) { return real->clear_password_values(d); });
    ON_CALL(*fake, render_into(_)).WillByDefault([](auto&) -> quorvant_xfa::Result<quorvant_xfa::Report> {
        return std::unexpected(quorvant_xfa::XfaError::unavailable());
    });
    ON_CALL(*fake, rerender(_, _)).WillByDefault([real](auto& d, const auto& t) { return real->rerender(d, t); });
    ON_CALL(*fake, import_data(_, _, _, _)).WillByDefault([real](auto& d, const auto& t, const auto& n, auto st) {
        return real->import_data(d, t, n, st);
    });
    ON_CALL(*fake, write_data_image(_, _, _, _, _)).WillByDefault([real](auto& d, const auto& p, const auto& t, const auto& i, auto st) {
        return real->write_data_image(d, p, t, i, st);
    });
    ON_CALL(*fake, strip(_)).WillByDefault([real](auto& d) { return real->strip(d); });
    ON_CALL(*fake, export_data(_, _, _)).WillByDefault([real](const auto& d, bool x, const auto& n) {
        return real->export_data(d, x, n);
    });
    return fake;
}

// The bytes saved after one fill-in, in a session with the given XFA service.
std::string filled_and_saved(const std::string& bytes, std::shared_ptr<quorvant_xfa::Service> xfa,
                             const edit::FillIn& fill) {
    auto services = Services::defaults();
    services.xfa = std::move(xfa);
    Session session(std::move(services));
    auto id = session.open("in.pdf", {}, bytes_of(bytes), std::nullopt);
    EXPECT_TRUE(id) << (id ? "" : id.error().message());
    if (!id) return {};
    EXPECT_FALSE(session.find(*id).value()->xfa_report);
    const auto applied = session.apply(*id, fill);
    EXPECT_TRUE(applied) << (applied ? "" : applied.error().message());
    auto out = session.save_bytes(*id);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out ? std::string((*out)->begin(), (*out)->end()) : std::string();
}

// Each save stamps the information dictionary's ModDate to the second: two saves a second
// apart differ only there, so the dates are set alike before comparing.
std::string same_save_dates(std::string bytes) {
    static const std::regex date("D:[0-9]{14}Z");
    return std::regex_replace(bytes, date, "D:20000101000000Z");
}

void drop_save_dates(Json& objects) {
    for (auto& [key, o] : objects.items())
        if (o.contains("value") && o["value"].is_object()) o["value"].erase("/ModDate");
}

// Static forms are not laid out: the same fill-in saves the same bytes as with laying out
// switched off.
TEST(XfaOpen, StaticFormsAreNotLaidOut) {
    QV_REQUIRE_CORPUS();
    using quorvant_forms::FieldValue;
    const std::string p = "formulier1[0].#subform[0].";
    struct Row {
        std::string file;
        edit::FillIn fill;
        bool encrypted = false;
    };
    const std::vector<Row> rows{
        {"pdfjs/annotation-button-widget.pdf", {p + "Selectievakje1[0]", FieldValue::Check{true}}},
        {"pdfjs/annotation-choice-widget.pdf", {p + "Keuzelijst1[0]", FieldValue::Choice{{"Dolor"}}}},
        {"pdfjs/annotation-text-widget.pdf", {p + "Tekstveld1[0]", FieldValue::Text{"Riemann"}}},
        {"pdfjs/bug1815476.pdf", {"topmostSubform[0].Page1[0].YY_FECHA[0]", FieldValue::Text{"2027"}}, true}};
    for (const auto& [rel, fill, encrypted] : rows) {
        SCOPED_TRACE(rel);
        const auto original = tk::read_file((tk::corpus_dir() / rel).string());
        const auto real = filled_and_saved(original, quorvant_xfa::default_service(), fill);
        const auto off = filled_and_saved(original, without_layout(), fill);
        ASSERT_GT(real.size(), original.size());
        if (encrypted) {
            // Each save encrypts its strings and streams with fresh random vectors: the
            // decrypted objects are compared.
            tk::TempDir dir;
            auto real_objects = objects_of(write_temp(dir, "real.pdf", real));
            auto off_objects = objects_of(write_temp(dir, "off.pdf", off));
            drop_save_dates(real_objects);
            drop_save_dates(off_objects);
            EXPECT_EQ(real_objects, off_objects);
            EXPECT_EQ(real.size(), off.size());
        } else {
            EXPECT_TRUE(same_save_dates(real) == same_save_dates(off)) << real.size() << " bytes against " << off.size();
        }
        EXPECT_EQ(real.find("QVXfaLayout"), std::string::npos);
        EXPECT_EQ(real.find("QVSom"), std::string::npos);
    }
}

TEST(XfaOpen, OtherDynamicFormsLayOutToOnePage) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"pdfjs/issue14130.pdf", "pdfjs/xfa_issue14315.pdf",
                            "verapdf/PDF_UA-1_7.15_XFA_7.15-t01-fail-a.pdf",
                            "verapdf/PDF_A-4_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-a.pdf"}) {
        SCOPED_TRACE(rel);
        const auto s = open_corpus(rel);
        for (const auto& n : s.notes) EXPECT_EQ(n.find("could not be laid out"), std::string::npos) << n;
        ASSERT_TRUE(s.report);
        EXPECT_EQ(s.pages, 1u);
        EXPECT_EQ(s.report->pages, 1u);
        tk::TempDir dir;
        const auto path = write_temp(dir, "out.pdf", s.bytes);
        expect_qpdf_check(path);
        // Reopened: nothing laid out again.
        const auto again = open_and_save(s.bytes);
        EXPECT_EQ(again.pages, 1u);
        ASSERT_TRUE(again.report);
        expect_stored_warnings(*again.report, *s.report);
    }
}

} // namespace

} // namespace xfa_open_test
