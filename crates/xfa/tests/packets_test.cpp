// Finding and decoding the XFA packets of a document, and the nesting scan.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace packets_test {

namespace {

using quorvant_cos::Object;
using quorvant_xfa::packets::PacketEncoding;
namespace fx = quorvant_xfa::testing;
namespace pk = quorvant_xfa::packets;
using Form = PacketEncoding::Form;

// Taking ints lets one list mix values above 0x7F with characters such as 'a' and needs no cast at
// the call; the cast below keeps the low eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> b) {
    std::vector<std::uint8_t> out;
    for (int x : b)
        out.push_back(static_cast<std::uint8_t>(x));
    return out;
}
// Serves calls with a plain literal, such as bytes("caf\xC3\xA9"). The literal's length comes from
// its terminating zero, so input with zero bytes inside has to use the list overload.
std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// The result has two layers: the outer one carries a failure, the inner optional says whether the
// document has XFA at all. Callers here expect both to be filled, so cases of refusal or absence
// call read_packets directly instead.
pk::Packets read(const fx::XfaPdf& pdf) {
    const auto doc = fx::open_xfa_pdf(pdf);
    auto r = pk::read_packets(doc);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    EXPECT_TRUE(r->has_value());
    return r && *r ? **r : pk::Packets{};
}

TEST(Decode, StrictFormsAndMarks) {
    // An empty text means strict decoding must refuse the input. The form and bom of such a row
    // are fillers, since the loop moves on before comparing them.
    struct Row {
        std::vector<std::uint8_t> in;
        std::optional<std::string> text;
        Form form;
        bool bom;
    };
    // UTF-16 is recognised by its mark or, without one, by a zero byte beside the opening '<', as
    // in 00 3C. The surrogate pair D83D DE00 joins to U+1F600, which is F0 9F 98 80 in UTF-8.
    // Empty input is valid UTF-8 without a mark, and a mark alone decodes to empty text.
    const std::vector<Row> rows = {
        {{}, "", Form::Utf8, false},
        {bytes("a"), "a", Form::Utf8, false},
        {bytes({0x80}), std::nullopt, Form::Utf8, false},
        {bytes({0xFE, 0xFF, 0x00, 0x61}), "a", Form::Utf16Be, true},
        {bytes({0xFF, 0xFE, 0x61, 0x00}), "a", Form::Utf16Le, true},
        {bytes({0x00, 0x3C, 0x00, 0x61}), "<a", Form::Utf16Be, false},
        {bytes({0x3C, 0x00, 0x61, 0x00}), "<a", Form::Utf16Le, false},
        {bytes({0xEF, 0xBB, 0xBF}), "", Form::Utf8, true},
        {bytes({0xEF, 0xBB}), std::nullopt, Form::Utf8, false},
        {bytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), std::nullopt, Form::Utf8, false},       // odd
        {bytes({0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x61}), std::nullopt, Form::Utf8, false}, // lone
        {bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80", Form::Utf16Be, true},
        {bytes("caf\xC3\xA9"), "caf\xC3\xA9", Form::Utf8, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto got = pk::decode(rows[i].in);
        // Fatal on purpose: once both sides agree on having a value, reading the row's text below
        // cannot touch an empty optional.
        ASSERT_EQ(got.has_value(), rows[i].text.has_value());
        if (!got) continue;
        EXPECT_EQ(got->first, *rows[i].text);
        EXPECT_EQ(got->second, (PacketEncoding{rows[i].form, rows[i].bom}));
    }
}

TEST(ToText, LossyWhereStrictFails) {
    struct Row {
        std::vector<std::uint8_t> in;
        std::string text;
    };
    // The first four inputs are ones the strict decoder refuses. A damaged sequence becomes one
    // U+FFFD, not one per byte, so EF BB gives a single mark. After the lone D800 the next unit
    // 0061 still yields its own "a". That literal is split in two because "\xBDa" would be read as
    // one longer hex escape.
    const std::vector<Row> rows = {
        {bytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), "a"}, // the odd byte ignored
        {bytes({0xEF, 0xBB}), "\xEF\xBF\xBD"},        // one U+FFFD
        {bytes({0x80}), "\xEF\xBF\xBD"},
        {bytes({0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x61}), "\xEF\xBF\xBD"
                                                      "a"}, // unit read again
        {bytes({0xEF, 0xBB, 0xBF, 'a', 0xFF}), "a\xEF\xBF\xBD"},
        {bytes({'<', 0xC3}), "<\xEF\xBF\xBD"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pk::to_text(rows[i].in), rows[i].text);
    }
}

TEST(Encode, RoundTripsFormAndMark) {
    EXPECT_EQ(pk::encode("abc", {Form::Utf16Be, true}),
              bytes({0xFE, 0xFF, 0, 'a', 0, 'b', 0, 'c'}));
    EXPECT_EQ(pk::encode("a", {Form::Utf16Le, false}), bytes({'a', 0}));
    EXPECT_EQ(pk::encode("a", {Form::Utf8, true}), bytes({0xEF, 0xBB, 0xBF, 'a'}));
    // One-, two- and four-byte characters are mixed so that UTF-16 needs a surrogate pair. The
    // leading '<' matters too: without a byte order mark it gives decode the zero-byte pattern by
    // which it tells the two UTF-16 orders apart.
    const std::string text = "<x>\xC3\xA9\xF0\x9F\x98\x80</x>";
    for (auto form : {Form::Utf8, Form::Utf16Le, Form::Utf16Be})
        for (bool bom : {false, true}) {
            SCOPED_TRACE(static_cast<int>(form) * 2 + bom);
            const auto back = pk::decode(pk::encode(text, {form, bom}));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->first, text);
            EXPECT_EQ(back->second, (PacketEncoding{form, bom}));
        }
}

TEST(NestingDepth, CountsElementsLexically) {
    // The number is the greatest count of elements open at once. Comments, CDATA, processing
    // instructions and quoted '>' add nothing, and stray end tags cannot push the count below
    // zero. In "<a></b<c><d/></a>" the end tag runs to the first '>', swallowing "<c"; that closes
    // a, so d opens at level 1 again.
    const std::vector<std::pair<std::string, std::uint64_t>> rows = {
        {"", 0},
        {"<a><b/></a>", 2},
        {"<a><!-- <b><c> --></a>", 1},
        {"<a x='>'><b/></a>", 2},
        {"<a x=\"/\"><b></b></a>", 2},
        {"<a/><b/>", 1},
        {"<a></a><b></b>", 1},
        {"<a", 1},
        {"</x></y><a/>", 1},
        {"<a><![CDATA[<b><c>]]></a>", 1},
        {"<?pi <b><c> ?><a/>", 1},
        {"<!DOCTYPE a><a><b ></b></a>", 2},
        {"<a><b><c/ ></b></a>", 3},
        {"<a><!-- unterminated <b><c>", 1},
        {"<a><", 2},
        {"<a></", 1},
        {"<a></b<c><d/></a>", 1},
        {"<a><!x><b/></a>", 2},
        {"<a><!-", 1},
        {"<a><?x?><b><c/></b></a>", 3},
    };
    for (const auto& [text, depth] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(quorvant_xfa::xml_nesting_depth(text), depth);
    }
    // None of these tags is closed, and the scan still counts all 5000. It reports the real depth
    // rather than stopping at the limit the template parser sets, which lets that parser name the
    // depth in its message.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<e>";
    EXPECT_EQ(quorvant_xfa::xml_nesting_depth(deep), 5000u);
}

TEST(ReadPackets, JoinsEveryStreamInArrayOrder) {
    fx::XfaPdf pdf;
    pdf.packets = fx::standard_packets(R"(<subform name="f"/>)", "<f/>");
    const auto p = read(pdf);
    // Each stream is followed by one line feed, the last one included, when the XFA entry is an
    // array of packets.
    std::string want;
    for (const auto& packet : pdf.packets)
        want += packet.bytes + "\n";
    EXPECT_EQ(p.text, want);
    EXPECT_FALSE(p.needs_rendering);
    EXPECT_FALSE(p.has_fields);
}

TEST(ReadPackets, ArrayShapes) {
    const std::string tmpl = fx::template_packet("<subform/>");
    struct Row {
        const char* what;
        // The hook gets the document, the XFA array and the references of the packet streams in
        // packet order, so s[0] is the template and s[1] the datasets. It edits the array after
        // the normal name and stream pairs are in place.
        std::function<void(quorvant_cos::document::Document&, quorvant_cos::Array&,
                           const std::vector<quorvant_cos::ObjRef>&)>
            adjust;
        std::string text;
    };
    // Reading steps by two over a name and its stream, but by one over a bare stream. With s[1]
    // put in front, datasets is read first, then the template, and the later pair naming s[1] adds
    // nothing because that stream was already taken.
    const std::vector<Row> rows = {
        {"a stream listed twice is read once",
         [](auto&, auto& a, const auto& s) {
             a.push_back(Object(quorvant_cos::PdfString::text("again")));
             a.push_back(Object(s[0]));
         },
         tmpl + "\n<b/>\n"},
        {"a bare stream reference advances by one",
         [](auto&, auto& a, const auto& s) { a.insert(a.begin(), Object(s[1])); },
         "<b/>\n" + tmpl + "\n"},
        {"a trailing name is skipped",
         [](auto&, auto& a, const auto&) {
             a.push_back(Object(quorvant_cos::PdfString::text("x")));
         },
         tmpl + "\n<b/>\n"},
        {"a reference to the array itself yields nothing",
         [](auto&, auto& a, const auto&) {
             a.push_back(Object(quorvant_cos::ObjRef{0, 0}));
         },
         tmpl + "\n<b/>\n"},
        {"non-stream elements yield nothing",
         [](auto&, auto& a, const auto&) {
             a.push_back(Object(quorvant_cos::PdfString::text("n")));
             a.push_back(Object(7));
         },
         tmpl + "\n<b/>\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fx::XfaPdf pdf;
        pdf.packets = {{"template", tmpl, true}, {"datasets", "<b/>", false}};
        // The lambda captures pdf by reference, so xfa_num is read when the hook runs and not when
        // it is assigned. Number 0 serves as the placeholder to replace because it cannot be the
        // number of a real indirect object.
        pdf.adjust = [&](auto& doc, auto& a, const auto& s) {
            row.adjust(doc, a, s);
            // The loop row names the array's own number, known only here.
            for (auto& e : a)
                if (auto r = e.as_ref(); r && r->num == 0)
                    e = Object(quorvant_cos::ObjRef{pdf.xfa_num, 0});
        };
        EXPECT_EQ(read(pdf).text, row.text);
    }
}

TEST(ReadPackets, OneStreamAndTextsWithoutTemplate) {
    fx::XfaPdf pdf;
    pdf.xdp = fx::xdp_text(fx::template_packet("<subform/>"));
    EXPECT_EQ(read(pdf).text, *pdf.xdp); // no line feed after a single stream
    // Text without a template is dropped as a whole, yet the result is still present rather than
    // absent. The same holds for an array with no elements.
    pdf.xdp = fx::xdp_text("<config/>");
    EXPECT_EQ(read(pdf).text, "");
    fx::XfaPdf empty;
    empty.adjust = [](auto&, auto& a, const auto&) { a.clear(); };
    EXPECT_EQ(read(empty).text, "");
}

TEST(ReadPackets, NeedsRenderingAndFields) {
    const auto t = Object::boolean(true), f = Object::boolean(false);
    struct Row {
        std::optional<Object> catalog, acroform;
        bool want;
    };
    // A boolean in the catalog decides alone, so false there beats true in the AcroForm. Otherwise
    // the AcroForm entry is asked, and with neither the answer is false.
    const std::vector<Row> rows = {
        {f, t, false},
        {std::nullopt, t, true},
        {t, std::nullopt, true},
        {Object::name("true"), t, true}, // a non-boolean counts as absent
        {Object(1), std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        fx::XfaPdf pdf;
        pdf.xdp = fx::xdp_text(fx::template_packet("<subform/>"));
        pdf.needs_rendering = rows[i].catalog;
        pdf.acroform_needs_rendering = rows[i].acroform;
        pdf.fields = {"a"};
        const auto p = read(pdf);
        EXPECT_EQ(p.needs_rendering, rows[i].want);
        EXPECT_TRUE(p.has_fields);
    }
}

TEST(ReadPackets, NoXfaGivesNothing) {
    const auto doc = quorvant_cos::document::Document::new_empty();
    auto r = pk::read_packets(doc);
    ASSERT_TRUE(r);
    // Having no XFA is a successful, empty answer and not an error. The second document shows that
    // an XFA entry is enough for a value, even if its text is just "x" and holds no template.
    EXPECT_FALSE(r->has_value());
    fx::XfaPdf pdf;
    pdf.fields = {"a"};
    pdf.xdp = "x";
    auto with = fx::open_xfa_pdf(pdf);
    EXPECT_TRUE(pk::read_packets(with)->has_value());
}

TEST(ReadPackets, BudgetsRefuseFlateBombsAndHugeForms) {
    // 70 MB of spaces compress to a few kilobytes: the decode limit stops it.
    fx::XfaPdf bomb;
    bomb.packets = {{"template", std::string(70'000'000, ' '), true}};
    auto r = pk::read_packets(fx::open_xfa_pdf(bomb));
    ASSERT_FALSE(r);
    // The kind shows that the refusal comes from decoding the single stream in the COS layer,
    // before the total over the packets is looked at.
    EXPECT_EQ(r.error().kind, quorvant_xfa::XfaError::Kind::Cos);
    // Two packets of 40 MB each pass one by one and fail together.
    fx::XfaPdf two;
    // Together they hold 80 MB, over the 64 MB total, while neither reaches the limit for one
    // stream. This covers the sum kept by read_packets itself.
    two.packets = {{"a", std::string(40'000'000, ' '), true},
                   {"b", std::string(40'000'000, ' '), true}};
    r = pk::read_packets(fx::open_xfa_pdf(two));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the XFA packets are larger than 64 MB");
}

TEST(Fixture, QpdfAcceptsWhatItWrites) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    fx::XfaPdf pdf;
    pdf.packets = fx::standard_packets(R"(<subform name="f"/>)");
    pdf.needs_rendering = Object::boolean(true);
    pdf.fields = {"a", "b"};
    const auto b = fx::build_xfa_pdf(pdf);
    quorvant_testkit::write_file(dir.file("x.pdf"), std::string(b.begin(), b.end()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("x.pdf")});
    // qpdf exits with a non-zero code for warnings as well as errors, so a merely repairable file
    // fails here too.
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

TEST(XmlReading, BareAmpersandsAreReadOnTheSecondTry) {
    // No value means there was nothing to escape, which tells the caller that a second reading
    // would not help.
    EXPECT_EQ(quorvant_xfa::escape_bare_ampersands("a &amp; b &#38; &#x26; &lt;"), std::nullopt);
    // References that are well formed stay, even an undeclared one such as "&x;". "&#" lacks
    // digits and "&1;" starts with a digit, which no XML name may, so both ampersands are escaped.
    EXPECT_EQ(quorvant_xfa::escape_bare_ampersands("Ts&Cs & &# &x; &1;"),
              "Ts&amp;Cs &amp; &amp;# &x; &amp;1;");
    auto r = quorvant_xfa::read_xfa_xml("<a>Ts&Cs</a>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tree.all_text(r->tree.root()), "Ts&Cs");
    // The tree gives back the plain ampersand, while repaired holds the escaped text that the
    // second reading parsed.
    EXPECT_EQ(r->repaired, "<a>Ts&amp;Cs</a>");
    // A text cut off mid-element keeps the first reading's message.
    const auto first = quorvant_platform::xml::parse("<a>Ts&Cs<b", {});
    auto cut = quorvant_xfa::read_xfa_xml("<a>Ts&Cs<b");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), first.error());
}

} // namespace

} // namespace packets_test
