// The template of a document through the script reader and the service.
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include <gtest/gtest.h>

namespace service_test {

namespace {

namespace fx = quorvant_xfa::testing;
using quorvant_xfa::XfaError;
using namespace quorvant_xfa::model;

TEST(TemplateOf, ReadsParsesOrSaysWhy) {
    auto service = quorvant_xfa::default_service();
    const auto plain = quorvant_cos::document::Document::new_empty();
    // The two entry points differ for a document without XFA: the script reader returns an error,
    // while the service succeeds with a null pointer. A caller of the service has to test the
    // result and then the pointer.
    EXPECT_EQ(quorvant_xfa::script::template_of(plain).error(), XfaError::not_xfa());
    EXPECT_EQ(service->template_of(plain).value(), nullptr);

    fx::XfaPdf blank;
    blank.packets = {{"template", "  \n", true}};
    // A text without "<template" reads as empty.
    auto r = quorvant_xfa::script::template_of(fx::open_xfa_pdf(blank));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "the XFA template could not be read: the XFA packets hold no template");
    // The service passes the reader's error on unchanged.
    EXPECT_EQ(service->template_of(fx::open_xfa_pdf(blank)).error(), r.error());

    fx::XfaPdf broken;
    // The subform is left open, so the packet isn't well-formed XML. Only the start of the message
    // is compared, since the rest comes from the parser.
    broken.packets = {{"template", fx::template_packet("<subform>"), true}};
    auto b = service->template_of(fx::open_xfa_pdf(broken));
    ASSERT_FALSE(b);
    EXPECT_TRUE(
        b.error().message().starts_with("the XFA template could not be read: template XML: "));

    // A form whose packets hold a bare "&" reads it as written, through the document.
    fx::XfaPdf amp;
    amp.packets = fx::standard_packets(
        R"(<subform name="form1"><draw name="d"><value><text>Ts&Cs</text></value></draw></subform>)",
        "<form1><code>A & B</code></form1>");
    auto t = service->template_of(fx::open_xfa_pdf(amp));
    ASSERT_TRUE(t) << t.error().message();
    // The result holds a pointer, which may be null even on success, so it gets its own check
    // before the double dereference.
    ASSERT_TRUE(*t);
    EXPECT_EQ(data_root_name(**t), "form1");
    EXPECT_EQ((*t)->root.children[0].draw()->value, Value(Value::Text{"Ts&Cs"}));
}

TEST(TemplateOf, PacketsInUtf16) {
    const std::string text = fx::xdp_text(fx::template_packet(R"(<subform name="caf&#xE9;"/>)"));
    fx::XfaPdf pdf;
    // The optional has to hold a string before the loop appends to it. Appending byte by byte
    // keeps the zero bytes of UTF-16.
    pdf.xdp = std::string();
    for (auto b : quorvant_xfa::packets::encode(
             text, {quorvant_xfa::packets::PacketEncoding::Utf16Le, true}))
        pdf.xdp->push_back(static_cast<char>(b));
    auto t = quorvant_xfa::script::template_of(fx::open_xfa_pdf(pdf));
    ASSERT_TRUE(t) << t.error().message();
    // The character reference is resolved after the UTF-16 is decoded, and the name comes out in
    // UTF-8, where E9 becomes the two bytes C3 A9.
    EXPECT_EQ(t->root.common.name, "caf\xC3\xA9");
}

TEST(XfaError, Texts) {
    EXPECT_EQ(XfaError::not_xfa().message(), "the document is not an XFA form");
    EXPECT_EQ(XfaError::template_error("x").message(), "the XFA template could not be read: x");
    EXPECT_EQ(XfaError::message_of("m").message(), "m");
    // An error from the document layer keeps its own message, without the prefix that template
    // errors get.
    EXPECT_EQ(XfaError::cos_error(quorvant_cos::CosError::missing(4)).message(),
              quorvant_cos::CosError::missing(4).message());
    EXPECT_TRUE(XfaError::unavailable().is_unavailable());
}

} // namespace

} // namespace service_test
