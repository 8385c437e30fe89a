// The PDF/A dialog through the real host and the real engine: the hint on every opening, the
// findings with their clause lines, the level switch, what the document declares and its
// removal, the toasts of a conversion, and a verification held open on its worker.

#include "dialogs_fixture.hpp"
#include "quorvant_preflight/types.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/dialogs/standards_ui.hpp"

#include <string>
#include <vector>

namespace pdfa_dialog_test {
namespace {

using namespace dialogs_test;
using K = st::DialogKind;

constexpr std::string_view kHint = "Verify to see what the document needs.";

std::string packet(std::string_view attributes, std::string_view elements = "") {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
           "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" " +
           std::string(attributes) + ">" + std::string(elements) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}
const std::string kPdfa2b = packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\"");

// Three pages; `annots` (dictionary texts) listed on the third; the packet as metadata when
// given; `catalog` extra catalog entries.
std::string pdf(const std::optional<std::string>& xmp, const std::vector<std::string>& annots = {},
                std::string_view catalog = "") {
    std::string text = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R " + std::string(catalog) +
                       (xmp ? " /Metadata 6 0 R" : "") + " >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>\nendobj\n"
                       "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>\nendobj\n"
                       "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>\nendobj\n";
    std::string listed;
    for (std::size_t i = 0; i < annots.size(); ++i) listed += std::to_string(7 + i) + " 0 R ";
    text += "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + listed + "] >>\nendobj\n";
    text += "6 0 obj\n<< /Type /Metadata /Subtype /XML /Length {{len}} >>\nstream\n" + xmp.value_or("") +
            "\nendstream\nendobj\n";
    for (std::size_t i = 0; i < annots.size(); ++i)
        text += std::to_string(7 + i) + " 0 obj\n" + annots[i] + "\nendobj\n";
    text += "{{xref}}trailer << /Size {{size}} /Root 1 0 R /ID [<0011> <0011>] >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(text);
}

// Annotations that each give one finding: not set to print (fixable).
std::string hidden_text_note() { return "<< /Type /Annot /Subtype /Text /Rect [5 5 5 5] /F 2 /P 5 0 R >>"; }

struct Dialog {
    Fixture f;
    explicit Dialog(bool real_edits = true) : f(real_edits) {
        // The program's own command handlers, so that "standards.pdfa" opens the dialog.
        f.app->services().handle_command = quorvant_ui::app::FrameServices::defaults().handle_command;
    }
    void open_doc(const std::string& bytes) {
        f.open("doc.pdf", bytes);
        f.run(2);
    }
    void open_dialog() {
        ASSERT_TRUE(f.app->execute("standards.pdfa"));
        ASSERT_TRUE(f.app->dialog && f.app->dialog->kind == K::PdfA);
        f.run(3);
    }
    void click(std::string_view label) {
        f.run(2);
        f.h->click_node(Role::Button, label);
        f.run(2);
    }
    bool until_shows(std::string_view label) {
        return f.until([&] { return f.shows(Role::Label, label); });
    }
    void choose_level(std::string_view level) {
        f.h->click_node(Role::ComboBox, "Conformance level:");
        f.run(2);
        f.h->act(f.h->get(Role::MenuItem, level).id, qt::AccessAction::Click);
        f.run(2);
    }
};

TEST(PdfaDialog, HintOnEveryOpeningNoProblemsLineAndTheLevelSwitch) {
    Dialog d;
    d.open_doc(pdf(kPdfa2b));
    d.open_dialog();
    EXPECT_TRUE(d.f.shows(Role::Label, kHint));
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Conformance level:").value_text, "PDF/A-2b");

    d.click("Verify");
    ASSERT_TRUE(d.until_shows("No problems found: the document conforms to PDF/A-2b."));
    EXPECT_FALSE(d.f.shows(Role::Label, kHint));

    d.choose_level("PDF/A-3b");
    EXPECT_EQ(d.f.app->pdfa.level, 1);
    EXPECT_TRUE(d.f.shows(Role::Label, kHint)) << "a level change drops the findings";
    d.click("Verify");
    ASSERT_TRUE(d.until_shows("The metadata doesn't identify the file as PDF/A-3b"));
    EXPECT_TRUE(d.f.shows(Role::Label, "\nISO 19005 6.6.4"));

    // Closing keeps the level; the next opening shows the hint again.
    d.click("Close");
    EXPECT_FALSE(d.f.app->dialog);
    d.open_dialog();
    EXPECT_TRUE(d.f.shows(Role::Label, kHint));
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Conformance level:").value_text, "PDF/A-3b");
}

TEST(PdfaDialog, FindingsCarryTheirPageAndClauseLines) {
    Dialog d;
    d.open_doc(pdf(kPdfa2b, {"<< /Type /Annot /Subtype /Widget /Rect [5 5 5 5] /F 0 /FT /Btn /T (b) >>",
                             "<< /Type /Annot /Subtype /Square /Rect [5 5 50 50] /F 4 >>"}));
    d.open_dialog();
    d.click("Verify");
    ASSERT_TRUE(d.until_shows("A Widget annotation isn't set to print, or is hidden (page 3)"));
    EXPECT_TRUE(d.f.shows(Role::Label, "\nISO 19005 6.3.2"));
    EXPECT_TRUE(d.f.shows(Role::Label, "A Square annotation has no appearance stream (page 3)"));
    EXPECT_TRUE(d.f.shows(Role::Label, "\nISO 19005 6.3.3  \u00b7 not fixable here"));
    ASSERT_TRUE(d.f.app->pdfa.report);
    EXPECT_EQ(d.f.app->pdfa.report->size(), 2u);
}

TEST(PdfaDialog, WhatTheDocumentDeclaresAndItsRemoval) {
    {
        Dialog d;
        d.open_doc(pdf(std::nullopt, {}, "/OutputIntents [<< /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>]"));
        d.open_dialog();
        EXPECT_TRUE(d.f.shows(Role::Label, "Declared conformance: none"));
        EXPECT_TRUE(d.f.shows(Role::Label, "Output intent: sRGB"));
        EXPECT_FALSE(d.f.shows(Role::Button, "Remove PDF/A identification"));
    }
    Dialog d;
    d.open_doc(pdf(packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\" pdfuaid:part=\"1\"")));
    d.open_dialog();
    EXPECT_TRUE(d.f.shows(Role::Label, "Declared conformance: PDF/A-2b, PDF/UA-1"));
    EXPECT_FALSE(d.f.shows(Role::Label, "Output intent: sRGB"));
    d.click("Verify");
    ASSERT_TRUE(d.until_shows("No problems found: the document conforms to PDF/A-2b."));
    ASSERT_TRUE(d.f.shows(Role::Button, "Remove PDF/A identification"));
    d.f.h->click_node(Role::Button, "Remove PDF/A identification");
    d.f.step();
    d.f.step();
    EXPECT_FALSE(d.f.shows(Role::Button, "Remove PDF/A identification"));
    EXPECT_TRUE(d.f.shows(Role::Label, "Declared conformance: PDF/UA-1"));
    EXPECT_TRUE(d.f.shows(Role::Label, kHint)) << "the removal drops the findings";
}

// The conversion recorded as done, so that what remains is what the document holds: none,
// one and five findings (a Sound annotation is of a forbidden type, and is checked for its
// print flag and appearance too).
TEST(PdfaDialog, ConversionToastsSayWhatRemains) {
    struct Case {
        std::vector<std::string> annots;
        std::string toast;
        std::size_t findings;
    };
    const std::vector<Case> cases = {
        {{}, "The document now conforms to PDF/A-2b; save it to keep the changes", 0},
        {{hidden_text_note()}, "Fixed what could be fixed; 1 problem remains", 1},
        {{hidden_text_note(), "<< /Type /Annot /Subtype /Sound /Rect [0 0 9 9] >>",
          "<< /Type /Annot /Subtype /Square /Rect [5 5 50 50] /F 4 >>"},
         "Fixed what could be fixed; 5 problems remain", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        Dialog d(false);
        d.open_doc(pdf(kPdfa2b, c.annots));
        d.open_dialog();
        d.click("Save as PDF/A");
        ASSERT_EQ(d.f.edits.size(), 1u);
        EXPECT_EQ(d.f.edits[0].label().text, "Save as PDF/A-2b");
        ASSERT_TRUE(d.f.until([&] { return d.f.app->toast == c.toast; })) << d.f.app->toast.value_or("");
        ASSERT_TRUE(d.f.app->pdfa.report);
        EXPECT_EQ(d.f.app->pdfa.report->size(), c.findings);
    }
}

// The engine's own conversion: the hidden note is set to print and the dialog verifies again;
// a form dictionary that is no dictionary fails the edit with the store's error, and the
// findings stay.
TEST(PdfaDialog, ARealConversionAndARealFailure) {
    {
        Dialog d;
        d.open_doc(pdf(kPdfa2b, {hidden_text_note()}));
        d.open_dialog();
        d.click("Verify");
        ASSERT_TRUE(d.until_shows("A Text annotation isn't set to print, or is hidden (page 3)"));
        d.click("Save as PDF/A");
        ASSERT_TRUE(d.f.until([&] { return d.f.app->toast.has_value(); }));
        EXPECT_EQ(*d.f.app->toast, "The document now conforms to PDF/A-2b; save it to keep the changes");
        ASSERT_TRUE(d.f.app->pdfa.report);
        EXPECT_TRUE(d.f.app->pdfa.report->empty());
    }
    Dialog d;
    d.open_doc(pdf(kPdfa2b, {hidden_text_note(), "[1 2]"}, "/AcroForm 8 0 R"));
    d.open_dialog();
    d.click("Verify");
    ASSERT_TRUE(d.until_shows("A Text annotation isn't set to print, or is hidden (page 3)"));
    d.click("Save as PDF/A");
    ASSERT_TRUE(d.f.until([&] { return d.f.app->toast.has_value(); }));
    EXPECT_EQ(*d.f.app->toast, "Save as PDF/A-2b failed: object 8 0 R is not a dictionary");
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "A Text annotation isn't set to print, or is hidden (page 3)"));
}

// A verification whose worker the test holds: the frames go on with the busy line and both
// actions disabled, and the findings show once the worker has run.
TEST(PdfaDialog, AHeldVerificationKeepsFramesComingWithTheBusyLine) {
    Dialog d;
    d.open_doc(pdf(kPdfa2b, {hidden_text_note()}));
    std::vector<std::function<void()>> held;
    d.f.app->services().run_doc_job = [&held](std::function<void()> w) { held.push_back(std::move(w)); };
    d.open_dialog();
    d.click("Verify");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(quorvant_ui::dialogs::standards_ui::busy(*d.f.app));
    for (int i = 0; i < 5; ++i) d.f.step();
    EXPECT_TRUE(d.f.shows(Role::Label, "Verifying\u2026"));
    EXPECT_TRUE(d.f.h->get(Role::Button, "Verify").disabled);
    EXPECT_TRUE(d.f.h->get(Role::Button, "Save as PDF/A").disabled);
    d.click("Verify");
    EXPECT_EQ(held.size(), 1u) << "a disabled Verify starts nothing";
    for (auto& w : held) std::thread(std::move(w)).join();
    held.clear();
    ASSERT_TRUE(d.until_shows("A Text annotation isn't set to print, or is hidden (page 3)"));
    EXPECT_FALSE(d.f.shows(Role::Label, "Verifying\u2026"));
    EXPECT_FALSE(d.f.h->get(Role::Button, "Verify").disabled);
}

// A document that failed to load has nothing to verify: the no-problems line.
TEST(PdfaDialog, NoTabDoesNothing) {
    Dialog d;
    d.f.app->dialog = st::Dialog(K::PdfA);
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "Declared conformance: none"));
    d.click("Verify");
    d.click("Save as PDF/A");
    EXPECT_FALSE(d.f.app->pdfa.report);
    EXPECT_FALSE(d.f.app->toast);
}


// A long list lays out only the findings in view: the first ones show, the last ones do not
// until the list is scrolled to them.
TEST(PdfaDialog, ALongListShowsTheFindingsInView) {
    Dialog d;
    d.open_doc(pdf(kPdfa2b));
    d.open_dialog();
    std::vector<quorvant_preflight::Issue> issues;
    for (std::size_t i = 0; i < 2000; ++i)
        issues.push_back({"6.3.2", "A {} annotation isn't set to print, or is hidden", std::string("Link"), i, true});
    d.f.app->pdfa.report = issues;
    d.f.run(3);
    auto shown = [&](std::size_t page) {
        return d.f.shows(Role::Label, "A Link annotation isn't set to print, or is hidden (page " +
                                          std::to_string(page) + ")");
    };
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2000));
    std::size_t labels = 0;
    for (const auto& n : d.f.h->tree().nodes()) labels += n.role == Role::Label;
    EXPECT_LT(labels, 200u) << "every finding was laid out";
    const auto& first = d.f.h->get(Role::Label, "A Link annotation isn't set to print, or is hidden (page 1)");
    d.f.h->move_to(first.bounds.center());
    for (int i = 0; i < 400 && !shown(2000); ++i) {
        d.f.h->wheel({0, -100});
        d.f.step();
    }
    EXPECT_TRUE(shown(2000));
    EXPECT_FALSE(shown(1));
}

}  // namespace
}  // namespace pdfa_dialog_test
