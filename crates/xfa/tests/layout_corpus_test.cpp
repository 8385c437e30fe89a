// The corpus's XFA forms laid out from their parsed template and data.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/script.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace layout_corpus_test {

namespace {

using namespace quorvant_xfa;
using quorvant_cos::document::Document;
using layout::items::Form;
using layout::items::Item;
using layout::items::Widget;

Document open(const std::string& file) {
    const auto path = quorvant_testkit::corpus_dir() / file;
    const auto text = quorvant_testkit::read_file(path.string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    quorvant_cos::document::Credentials credentials;
    if (file == "pdfjs/bug1815476.pdf") credentials.password = "";
    auto doc = Document::open_as(bytes, credentials, Document::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error(file + ": " + doc.error().message());
    return std::move(*doc);
}

struct Laid {
    model::Template form;
    std::optional<data::DataNode> data;
    Result<Form> result = std::unexpected(XfaError::unavailable());
};

Laid lay_out(const std::string& file) {
    Laid out;
    const auto doc = open(file);
    auto t = script::template_of(doc);
    if (!t) throw std::runtime_error(file + ": " + t.error().message());
    out.form = std::move(*t);
    auto packets = packets::read_packets(doc);
    if (packets && *packets) out.data = data::path::parse_datasets((*packets)->text);
    out.result = layout::layout(out.form, out.data ? &*out.data : nullptr);
    return out;
}

std::vector<const Widget*> widgets(const Form& f) {
    std::vector<const Widget*> out;
    for (const auto& p : f.pages)
        for (const auto& i : p.items)
            if (const auto* w = i.widget()) out.push_back(w);
    return out;
}

std::vector<const Widget*> widgets_of(const layout::items::Page& p) {
    std::vector<const Widget*> out;
    for (const auto& i : p.items)
        if (const auto* w = i.widget()) out.push_back(w);
    return out;
}

[[maybe_unused]] std::string texts_of(const layout::items::Page& p) {
    std::string out;
    for (const auto& i : p.items)
        if (const auto* t = i.get<Item::Text>()) out += t->text + "\n";
    return out;
}

const char* const kForms[] = {
    "pdfjs/annotation-button-widget.pdf",
    "pdfjs/annotation-choice-widget.pdf",
    "pdfjs/annotation-text-widget.pdf",
    "pdfjs/bug1815476.pdf",
    "pdfjs/issue14130.pdf",
    "pdfjs/xfa_filled_imm1344e.pdf",
    "pdfjs/xfa_issue14315.pdf",
    "verapdf/"
    "PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf",
    "verapdf/"
    "PDF_A-4_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-a.pdf",
    "verapdf/PDF_UA-1_7.15_XFA_7.15-t01-fail-a.pdf",
};

} // namespace

TEST(LayoutCorpus, EveryFormLaysOutWithoutError) {
    for (const char* file : kForms) {
        SCOPED_TRACE(file);
        const auto laid = lay_out(file);
        ASSERT_TRUE(laid.result.has_value()) << laid.result.error().message();
        const auto& form = *laid.result;
        EXPECT_FALSE(form.pages.empty());
        EXPECT_EQ(form.widget_count, widgets(form).size());
        for (const auto& p : form.pages)
            for (const auto* w : widgets_of(p)) {
                SCOPED_TRACE(w->som);
                EXPECT_GE(w->rect.x, -0.01);
                EXPECT_GE(w->rect.y, -0.01);
                EXPECT_LE(w->rect.x + w->rect.width, p.width + 0.01);
                EXPECT_LE(w->rect.y + w->rect.height, p.height + 0.01);
            }
        std::printf("%s: %zu pages, %llu widgets, %zu warnings\n", file, form.pages.size(),
                    static_cast<unsigned long long>(form.widget_count), form.warnings.size());
        for (const auto& w : form.warnings)
            std::printf("  %s\n", w.c_str());
    }
}

} // namespace layout_corpus_test
