// A laid-out form of many fields has its text appearances drawn on several threads before they
// are stored in field order: what it stores is what a redraw on one thread stores, the same
// objects under the same numbers, so the written file is the same byte for byte.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "xfa_form.hpp"

namespace xfa_redraw_threads_test {

namespace {

using namespace quorvant_engine;
using quorvant_cos::document::Document;

// One field of each kind the redraw draws, in turn: text, multi-line text, a number under a
// picture, a drop-down list, a check box, and a text holding characters outside WinAnsi.
std::string field_xml(int i) {
    const std::string name = "f" + std::to_string(i);
    switch (i % 6) {
    case 0:
        return "<field name=\"" + name + "\" w=\"1in\" h=\"6mm\"><ui><textEdit/></ui><value><text>v" +
               std::to_string(i) + "</text></value></field>";
    case 1:
        return "<field name=\"" + name +
               "\" w=\"2in\" h=\"12mm\"><ui><textEdit multiLine=\"1\"/></ui><value><text>a longer "
               "text that wraps over more than one line of the box " +
               std::to_string(i) + "</text></value></field>";
    case 2:
        return "<field name=\"" + name +
               "\" w=\"1in\" h=\"6mm\"><ui><numericEdit/></ui><format><picture>num{z,zz9.99}"
               "</picture></format><value><decimal>" +
               std::to_string(i * 37) + ".5</decimal></value></field>";
    case 3:
        return "<field name=\"" + name +
               "\" w=\"1in\" h=\"6mm\"><ui><choiceList/></ui><items><text>one</text><text>two"
               "</text></items><value><text>two</text></value></field>";
    case 4:
        return "<field name=\"" + name +
               "\" w=\"6mm\" h=\"6mm\"><ui><checkButton/></ui><items><integer>1</integer>"
               "<integer>0</integer></items><value><integer>1</integer></value></field>";
    default:
        return "<field name=\"" + name +
               "\" w=\"1.5in\" h=\"6mm\"><ui><textEdit/></ui><value><text>\xC5\x9F \xE2\x82\xAC "
               "\xE6\xBC\xA2 " +
               std::to_string(i) + "</text></value></field>";
    }
}

Document laid_out_form(int count) {
    std::string fields;
    for (int i = 0; i < count; ++i) fields += field_xml(i);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        quorvant_xfa::testing::flowing_fields_pdf(fields));
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit).value();
    const auto laid = Services::defaults().xfa->render_into(doc);
    EXPECT_TRUE(laid.has_value());
    return doc;
}

std::vector<std::uint8_t> written(const Document& doc) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.mod_date = quorvant_cos::writer::pdf_date(1'700'000'000);
    options.compact = true;
    options.skip_unlinked = false;
    auto out = quorvant_cos::writer::write_incremental(doc, options);
    EXPECT_TRUE(out);
    return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

}  // namespace

TEST(XfaRedrawThreads, ManyThreadsStoreWhatOneThreadStores) {
    // Under the size that draws ahead, just over it, and several chunks of every kind.
    for (const int count : {120, 260, 900}) {
        SCOPED_TRACE(count);
        const Document form = laid_out_form(count);
        Document one = form.clone();
        Document four = form.clone();
        const auto serial = xfa_form::xfa_redraw_warned(one, nullptr, 1);
        const auto threaded = xfa_form::xfa_redraw_warned(four, nullptr, 4);
        ASSERT_TRUE(serial) << serial.error();
        ASSERT_TRUE(threaded) << threaded.error();
        EXPECT_EQ(*serial, *threaded);
        EXPECT_EQ(one.edits().size(), four.edits().size());
        EXPECT_GT(one.edits().size(), form.edits().size());
        const auto a = written(one);
        const auto b = written(four);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << a.size() << " against " << b.size() << " bytes";
    }
}

// Cancel pressed before the redraw: it ends with the open's sentence whichever way it draws,
// and stores nothing drawn.
TEST(XfaRedrawThreads, CancelEndsTheRedrawOnEveryThread) {
    const Document form = laid_out_form(300);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        open::LayoutBudget budget;
        budget.cancel = std::make_shared<const std::atomic<bool>>(true);
        const xfa_form::LayoutDeadline deadline(budget);
        Document copy = form.clone();
        const auto drawn = xfa_form::xfa_redraw_warned(copy, &deadline, threads);
        ASSERT_FALSE(drawn);
        EXPECT_EQ(drawn.error(), std::string(open::kOpenCancelled));
        EXPECT_EQ(copy.edits().size(), form.edits().size());
    }
}

}  // namespace xfa_redraw_threads_test
