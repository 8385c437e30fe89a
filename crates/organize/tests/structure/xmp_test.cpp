// XMP properties read and edited as text: the reader's and editor's rules as tables, and real
// packets against an XML parser's reading of what pdfinfo prints.

#include <gtest/gtest.h>

#include <expat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_organize/xmp.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace xmp_test {

namespace {

using namespace organize_test;
namespace xmp = quorvant_organize::xmp;
namespace tk = quorvant_testkit;
using xmp::PropertyForm;

// The wrapper binds the x and rdf prefixes and no others, so rows that use pdf: or dc: without
// declaring them also show that properties are found by qualified name as written, not by
// namespace.
const std::string kRdfOpen =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const std::string kRdfClose = "</rdf:RDF></x:xmpmeta>";

std::string packet_of(const std::string& description) { return kRdfOpen + description + kRdfClose; }

// The packet is object 4, which the catalog's /Metadata names. PacketsThatCannotBeRead relies on
// that number when it swaps the stream for another.
Document with_packet_text(const std::string& packet) {
    return open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                     "4 0 obj << /Type /Metadata /Subtype /XML /Length {{len}} >>\nstream\n" +
                     packet + "\nendstream endobj\n");
}

TEST(XmpRead, PropertiesAsElementsAndAttributes) {
    struct Row {
        const char* what;
        std::string description;
        const char* key;
        std::optional<std::string> expected;
    };
    // Left without its closing ">", so that each row can end the start tag itself.
    const std::string d = "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    // An expected nullopt means "no value", which is not the same as an empty string: an empty
    // element, a blank list item and a name that merely begins with the wanted one all give
    // nullopt. Items are trimmed before joining, so " Ann " and "Bob" give "Ann; Bob", while an
    // item with markup or no text adds neither text nor separator.
    const Row rows[] = {
        {"x-default wins", d + "><dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Bericht</rdf:li>"
                               "<rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>"
                               "</rdf:Description>",
         "Title", "Report"},
        {"first item without x-default", d + "><dc:title><rdf:Alt><rdf:li xml:lang='de'>Bericht"
                                             "</rdf:li><rdf:li xml:lang=\"fr\">Rapport</rdf:li>"
                                             "</rdf:Alt></dc:title></rdf:Description>",
         "Title", "Bericht"},
        {"markup and empty items left out",
         d + "><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li><b>Bob</b></rdf:li><rdf:li/>"
             "</rdf:Seq></dc:creator></rdf:Description>",
         "Author", "Ann"},
        {"items joined", d + "><dc:creator><rdf:Seq><rdf:li> Ann </rdf:li><rdf:li>Bob</rdf:li>"
                             "</rdf:Seq></dc:creator></rdf:Description>",
         "Author", "Ann; Bob"},
        {"longer name is no match", d + "><dc:titleX>No</dc:titleX></rdf:Description>", "Title",
         std::nullopt},
        {"empty element", d + "><dc:title/></rdf:Description>", "Title", std::nullopt},
        {"blank element", d + "><dc:title> <rdf:Alt><rdf:li>  </rdf:li></rdf:Alt></dc:title>"
                              "</rdf:Description>",
         "Title", std::nullopt},
        {"attribute", "<rdf:Description rdf:about=\"\"\n pdf:Producer=\"A &amp; B\"/>", "Producer",
         "A & B"},
        {"attribute text outside a tag", "<rdf:Description rdf:about=\"\"> pdf:Producer=\"A\""
                                          "</rdf:Description>",
         "Producer", std::nullopt},
        {"plain text element", "<rdf:Description><pdf:Producer>\n  Maker &#x41;&#66;\n"
                               "</pdf:Producer></rdf:Description>",
         "Producer", "Maker AB"},
        {"no counterpart", d + "><dc:rights>x</dc:rights></rdf:Description>", "Trapped",
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(xmp::get_property(with_packet_text(packet_of(row.description)), row.key),
                  row.expected);
    }
}

TEST(XmpRead, PacketsThatCannotBeRead) {
    // Not UTF-8, and not a stream.
    EXPECT_EQ(xmp::get_property(with_packet_text(packet_of("<rdf:Description><pdf:Producer>\xff"
                                                           "</pdf:Producer></rdf:Description>")),
                                "Producer"),
              std::nullopt);
    // Here /Metadata leads to a string object whose text would be a readable property, so the
    // result depends on the object's type and not on its content.
    auto not_stream = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >> endobj\n"
                                "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                "4 0 obj (<pdf:Producer>x</pdf:Producer>) endobj\n");
    EXPECT_EQ(xmp::get_property(not_stream, "Producer"), std::nullopt);
    // A packet that inflates past 16 MiB reads as none.
    std::string big = "<pdf:Producer>x</pdf:Producer>" + std::string(17 * 1024 * 1024, ' ');
    // Spaces deflate to very little, so the limit has to be met by the decoded size. The property
    // stands at the very front: a reader that cut the packet at the limit would still find "x",
    // and nullopt shows that the whole packet is refused.
    auto stream = quorvant_cos::Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(big.data()), big.size()));
    auto doc = with_packet_text(packet_of(""));
    // Replaces the packet in place; the catalog's reference to object 4 stays valid.
    doc.set(4, 0, Object(std::move(stream)));
    EXPECT_EQ(xmp::get_property(doc, "Producer"), std::nullopt);

    // Half a million copies of the name outside any tag: read in one pass, not one per copy.
    std::string many = "<x>";
    // Each copy is 13 bytes, so the text is about 6.5 MB; rescanning it for every copy would take
    // trillions of byte steps.
    for (int i = 0; i < 500'000; ++i) many += " pdf:Producer";
    EXPECT_EQ(xmp::attribute_span(many, "pdf:Producer"), std::nullopt);
    // An empty value asks for removal, and with no element or attribute of that name there is
    // nothing to remove, hence nullopt instead of an unchanged copy.
    EXPECT_EQ(xmp::set_property(many, "pdf:Producer", "", PropertyForm::Text, ""), std::nullopt);
}

// References that cannot be decoded stay in the text exactly as written: unknown names, a
// surrogate (D800), a number past the last code point (110000) and references without digits. The
// length limit lies between two rows: "#x000000041" is 11 bytes and decodes, "#x0000000041" is 12
// and does not.
TEST(XmpText, Unescape) {
    const std::pair<const char*, const char*> rows[] = {
        {"&#x41;&#65;&amp;", "A" "A" "&"},
        {"&bogus; &#xD800; &#x110000; &#; &#x;", "&bogus; &#xD800; &#x110000; &#; &#x;"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#x0000000041;", "&#x0000000041;"},  // 12 bytes between & and ;
        {"&#x000000041;", "A"},
        {"&#233; & no end", "\xc3\xa9 & no end"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(xmp::unescape(in), out) << in;
    // The trailing bytes are U+3000, the ideographic space, so trimming goes beyond ASCII white
    // space.
    EXPECT_EQ(xmp::text_value("  a &lt; b \xe3\x80\x80"), "a < b");
    // Markup makes the value unreadable as text; the tags are not stripped to leave "x".
    EXPECT_EQ(xmp::text_value("<b>x</b>"), std::nullopt);
}

TEST(XmpSpans, BoundariesAndQuotes) {
    // U+00A0 after the name is a boundary; a match inside a longer name is not.
    const std::string p = "<dc:titles>a</dc:titles><dc:title\xc2\xa0x=\"1\">b</dc:title>";
    // The search has to pass over "<dc:titles>", which begins with the same letters, and go on to
    // the real element.
    auto span = xmp::element_span(p, "dc:title");
    ASSERT_TRUE(span);
    // The span is half open and covers both tags, so cutting start to end removes the whole
    // element.
    EXPECT_EQ(p.substr(span->start, span->end - span->start),
              "<dc:title\xc2\xa0x=\"1\">b</dc:title>");
    // The removable run takes the white space in front of the attribute.
    const std::string a = "<rdf:Description\n\t pdf:Producer = 'x'/>";
    auto attr = xmp::attribute_span(a, "pdf:Producer");
    ASSERT_TRUE(attr);
    // That is offset 16, directly after the element name: the newline, tab and space belong to the
    // run, so cutting it leaves "<rdf:Description/>". value_end stops before the closing quote,
    // which is why a cut has to go one byte further.
    EXPECT_EQ(attr->run_start, std::string("<rdf:Description").size());
    EXPECT_EQ(a.substr(attr->value_start, attr->value_end - attr->value_start), "x");
    // An edit in place keeps the quote it finds, and the quote decides whether an apostrophe has
    // to be escaped.
    EXPECT_EQ(attr->quote, '\'');
    EXPECT_EQ(xmp::attribute_span("<d pdf:Producer=\"never closed", "pdf:Producer"), std::nullopt);
    // A self-closed item counts, with empty text and no language. "rdf:lix" is another element,
    // and an item without an end tag is dropped.
    EXPECT_EQ(xmp::list_items("<rdf:li xml:lang=\"en\">a</rdf:li><rdf:lix>no</rdf:lix><rdf:li/>"
                              "<rdf:li>unclosed"),
              (std::vector<xmp::ListItem>{{"en", "a"}, {std::nullopt, ""}}));
}

// Results are compared byte for byte, so white space around the edit counts too. A nullopt means
// that the editor produced no new packet.
TEST(XmpSet, EditsAsTheRulesSay) {
    const std::string dc = "http://purl.org/dc/elements/1.1/";
    const std::string pdf = "http://ns.adobe.com/pdf/1.3/";
    struct Row {
        const char* what;
        std::string packet;
        std::string name;
        std::string ns;
        PropertyForm form;
        std::string value;
        std::optional<std::string> expected;
    };
    // An Alt value cannot live in an attribute, so the attribute is cut and a new Description is
    // added with the same rdf:about, requoted from 'u"v' to "u&quot;v", and its own xmlns. Cutting
    // an element leaves the spaces on both sides; cutting an attribute takes the white space
    // before it. The form feed and U+0085 after "B" do not reach the packet. With several
    // "</rdf:RDF>" texts, even one inside an XML comment, the last is the insertion point.
    const Row rows[] = {
        {"single quotes get &apos;", packet_of("<rdf:Description pdf:Producer='x'/>"),
         "pdf:Producer", pdf, PropertyForm::Text, "it's Q\"R",
         packet_of("<rdf:Description pdf:Producer='it&apos;s Q&quot;R'/>")},
        {"double quotes keep the apostrophe", packet_of("<rdf:Description pdf:Producer=\"x\"/>"),
         "pdf:Producer", pdf, PropertyForm::Text, "it's",
         packet_of("<rdf:Description pdf:Producer=\"it's\"/>")},
        {"an Alt attribute becomes an element",
         packet_of("<rdf:Description rdf:about='u\"v' dc:title=\"Old\"/>"), "dc:title", dc,
         PropertyForm::Alt, "New & <b>",
         packet_of("<rdf:Description rdf:about='u\"v'/>"
                   "<rdf:Description rdf:about=\"u&quot;v\" xmlns:dc=\"" + dc +
                   "\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">New &amp; &lt;b&gt;"
                   "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n")},
        {"an element is replaced",
         packet_of("<rdf:Description><dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq>"
                   "</dc:creator></rdf:Description>"),
         "dc:creator", dc, PropertyForm::Seq, "B\x0c\xc2\x85",
         packet_of("<rdf:Description><dc:creator><rdf:Seq><rdf:li>B</rdf:li></rdf:Seq>"
                   "</dc:creator></rdf:Description>")},
        {"an empty value cuts the element",
         packet_of("<rdf:Description> <pdf:Keywords>k</pdf:Keywords> </rdf:Description>"),
         "pdf:Keywords", pdf, PropertyForm::Text, "",
         packet_of("<rdf:Description>  </rdf:Description>")},
        {"an empty value cuts the attribute", packet_of("<rdf:Description a='1'  pdf:Keywords='k'/>"),
         "pdf:Keywords", pdf, PropertyForm::Text, "", packet_of("<rdf:Description a='1'/>")},
        {"nothing to remove", packet_of("<rdf:Description/>"), "pdf:Keywords", pdf,
         PropertyForm::Text, "", std::nullopt},
        {"no place to add", "<x:xmpmeta></x:xmpmeta>", "pdf:Keywords", pdf, PropertyForm::Text,
         "k", std::nullopt},
        {"added before the last RDF end",
         kRdfOpen + "</rdf:RDF><!-- </rdf:RDF> -->" + kRdfClose, "pdf:Keywords", pdf,
         PropertyForm::Text, "k",
         kRdfOpen + "</rdf:RDF><!-- </rdf:RDF> --><rdf:Description rdf:about=\"\" xmlns:pdf=\"" +
             pdf + "\"><pdf:Keywords>k</pdf:Keywords></rdf:Description>\n" + kRdfClose},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(xmp::set_property(row.packet, row.name, row.ns, row.form, row.value),
                  row.expected);
    }
    // "Author" is the property named dc:creator, while "Creator" is a different, plain text one;
    // the two are easy to swap.
    EXPECT_EQ(xmp::property("Author")->name, "dc:creator");
    EXPECT_EQ(xmp::property("Creator")->form, PropertyForm::Text);
    // A key without a counterpart gives nullopt, so a caller with arbitrary keys must check before
    // dereferencing.
    EXPECT_EQ(xmp::property("Trapped"), std::nullopt);
}

// ---- real packets ----

// An XML parser's reading of the six properties, by the same rules of choice as the reader:
// the first element (else attribute) of each name; Alt takes x-default or the first item, Seq
// and Text join the items that are plain and not blank.
struct ParsedXmp {
    // Check this first: parse_xmp fills values even after a parse error, with whatever was read up
    // to that point.
    bool well_formed = false;
    std::map<std::string, std::string> values;  // qualified name → value (not blank)
};

// Strips XML's four white space characters; a string of nothing else becomes empty.
std::string trimmed(const std::string& s) {
    const auto from = s.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return {};
    return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

// State shared by the expat callbacks, which receive it as user data. It collects one property at
// a time: on_start opens it, on_text gathers its text, and on_end settles the value and closes it.
struct Reader {
    struct Item {
        std::optional<std::string> lang;
        std::string text;
        bool markup = false;
    };
    std::vector<std::string> names;
    std::map<std::string, std::string> elements, attributes;
    // Set when a property's element ends, so that a later element of the same name is ignored even
    // if the first was empty.
    std::map<std::string, bool> seen;
    // The property being read.
    std::string current;
    // depth counts the open elements; prop_depth is the depth of the property being read, or -1
    // outside one. In a usual packet x:xmpmeta is 1, rdf:RDF 2, rdf:Description 3, dc:title 4,
    // rdf:Alt 5 and rdf:li 6.
    int depth = 0, prop_depth = -1;
    bool in_item = false, prop_markup = false;
    std::string prop_text;
    std::vector<Item> items;

    bool wanted(const std::string& n) const {
        return std::find(names.begin(), names.end(), n) != names.end();
    }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& r = *static_cast<Reader*>(data);
    const std::string n = name;
    ++r.depth;
    // expat passes names and values alternately and ends the array with a null pointer, hence the
    // step of two. The first attribute of a name wins, on whichever element it stands.
    for (int i = 0; attrs[i]; i += 2)
        if (r.wanted(attrs[i]) && !r.attributes.contains(attrs[i]))
            r.attributes[attrs[i]] = trimmed(attrs[i + 1]);
    if (r.prop_depth < 0) {
        if (r.wanted(n) && !r.seen[n]) {
            r.current = n;
            r.prop_depth = r.depth;
            r.items.clear();
            r.prop_text.clear();
            r.prop_markup = false;
        }
        // The property's own start tag must not go on to the code below, which would count it as
        // markup inside itself.
        return;
    }
    if (n == "rdf:li") {
        Reader::Item item;
        for (int i = 0; attrs[i]; i += 2)
            if (std::string(attrs[i]) == "xml:lang") item.lang = attrs[i + 1];
        r.items.push_back(item);
        r.in_item = true;
    } else if (r.in_item) {
        r.items.back().markup = true;
    } else {
        // rdf:Alt and rdf:Seq set this as well. That does no harm to a list, because on_end looks
        // at the flag only when no items were found.
        r.prop_markup = true;  // markup, or a container without items: no plain text
    }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    auto& r = *static_cast<Reader*>(data);
    const std::string n = name;
    // Runs before the decrement at the end, so depth still equals what on_start gave this same
    // element. Comparing depths rather than names keeps a nested element of the same name from
    // ending the property early.
    if (r.prop_depth == r.depth) {
        r.seen[r.current] = true;
        std::optional<std::string> value;
        const bool alt = r.current == "dc:title" || r.current == "dc:description";
        if (!r.items.empty()) {
            if (alt) {
                // Starts at the first item, which stays chosen when none is marked x-default.
                const Reader::Item* chosen = &r.items.front();
                for (const auto& item : r.items)
                    if (item.lang == "x-default") {
                        chosen = &item;
                        break;
                    }
                // A chosen item with markup leaves the property without a value; no other item is
                // tried instead.
                if (!chosen->markup) value = trimmed(chosen->text);
            } else {
                std::string joined;
                for (const auto& item : r.items) {
                    if (item.markup || trimmed(item.text).empty()) continue;
                    if (!joined.empty()) joined += "; ";
                    joined += trimmed(item.text);
                }
                value = joined;
            }
        } else if (!r.prop_markup) {
            value = trimmed(r.prop_text);
        }
        // Stored even when there is no value: the empty entry makes parse_xmp prefer the element,
        // so an attribute of the same name does not stand in for it.
        r.elements[r.current] = value.value_or("");
        r.prop_depth = -1;
    } else if (n == "rdf:li") {
        r.in_item = false;
    }
    --r.depth;
}

// expat may split one run of text over several calls, at an entity or a line end for example, so
// the pieces are appended. Text of markup nested in a plain property is deeper than prop_depth and
// is dropped.
void XMLCALL on_text(void* data, const XML_Char* s, int len) {
    auto& r = *static_cast<Reader*>(data);
    if (r.prop_depth < 0) return;
    if (r.in_item) r.items.back().text.append(s, static_cast<std::size_t>(len));
    else if (r.depth == r.prop_depth) r.prop_text.append(s, static_cast<std::size_t>(len));
}

ParsedXmp parse_xmp(const std::string& packet) {
    Reader r;
    r.names = {"dc:title", "dc:creator", "dc:description", "xmp:CreatorTool", "pdf:Keywords",
               "pdf:Producer"};
    // Created without namespace processing, so names arrive as written ("dc:title") and can be
    // compared with the list above. The encoding given here overrides the one the packet declares.
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &r);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_text);
    ParsedXmp out;
    // The final 1 marks the input as complete, so a packet cut off in the middle is an error and
    // not a wait for more.
    out.well_formed =
        XML_Parse(p, packet.data(), static_cast<int>(packet.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    for (const auto& n : r.names) {
        std::string v;
        if (r.elements.contains(n)) v = r.elements[n];
        else if (r.attributes.contains(n)) v = r.attributes[n];
        // A blank value is left out, which matches the reader's nullopt.
        if (!trimmed(v).empty()) out.values[n] = v;
    }
    return out;
}

// Each of these has an XMP counterpart, so the tests below dereference property(key) without a
// check. "Trapped" has none and must not be added.
const char* const kKeys[] = {"Title", "Author", "Subject", "Creator", "Keywords", "Producer"};

// Corpus files whose catalog has a readable packet, with the packet as pdfinfo prints it.
struct CorpusPacket {
    std::string rel;
    Document doc;
    // Taken from read_packet, and the text that the edit test changes and compares.
    std::string text;
};

std::vector<CorpusPacket> corpus_packets() {
    std::vector<CorpusPacket> out;
    for (const auto& f : tk::corpus_files()) {
        if (f.source != "pdfjs" && f.source != "verapdf") continue;
        // Encrypted files and those that need a password are left out, as the open below is given
        // no password.
        if (!f.password.empty() || f.has_feature("enc:")) continue;
        const std::string bytes = tk::read_file(f.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!doc) continue;
        auto packet = xmp::read_packet(*doc);
        if (!packet) continue;
        out.push_back({f.rel, std::move(*doc), packet->text});
    }
    return out;
}

TEST(XmpCorpus, ReadsWhatAnXmlParserReadsFromPdfinfo) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    int compared = 0;
    for (const auto& f : corpus_packets()) {
        const auto shown = tk::run_tool({"pdfinfo", "-meta", (tk::corpus_dir() / f.rel).string()});
        if (shown.exit_code != 0) continue;
        // pdfinfo reads the same stream; an unparsable packet says nothing to compare with.
        const ParsedXmp parsed = parse_xmp(trimmed(shown.out));
        if (!parsed.well_formed) continue;
        ++compared;
        for (const char* key : kKeys) {
            const auto name = std::string(xmp::property(key)->name);
            const auto expected = parsed.values.contains(name)
                                      ? std::optional<std::string>(parsed.values.at(name))
                                      : std::nullopt;
            EXPECT_EQ(xmp::get_property(f.doc, key), expected) << f.rel << " " << key;
        }
    }
    // Files are skipped for several reasons above; this floor keeps the test from passing when
    // hardly any were compared.
    EXPECT_GT(compared, 10);
}

TEST(XmpCorpus, EditsKeepEveryOtherByteAndParse) {
    QV_REQUIRE_CORPUS();
    // Holds the characters that need escaping in text or in either kind of quotes, and a two-byte
    // UTF-8 character.
    const std::string value = "A&B<C\"D'E \xc3\xa9";
    int edited = 0;
    for (const auto& f : corpus_packets()) {
        const ParsedXmp before = parse_xmp(f.text);
        if (!before.well_formed) continue;
        for (const char* key : kKeys) {
            SCOPED_TRACE(f.rel + " " + key);
            const auto prop = *xmp::property(key);
            for (const std::string& v : {value, std::string()}) {
                // Each edit starts from the original packet, so a failure never comes from an
                // earlier edit.
                auto out = xmp::set_property(f.text, prop.name, prop.namespace_uri, prop.form, v);
                if (!out) {
                    // Only an absent property with an empty value, or no place to add one.
                    EXPECT_TRUE(v.empty() || f.text.find("</rdf:RDF>") == std::string::npos);
                    continue;
                }
                ++edited;
                // Only the property's own element or attribute, and the insertion point
                // before the last "</rdf:RDF>", may differ from the original.
                std::size_t lo = f.text.rfind("</rdf:RDF>");
                // lo and hi bound the part that may change: bytes before lo and from hi on must
                // survive. Equal values mean a pure insertion.
                std::size_t hi = lo;
                if (auto e = xmp::element_span(f.text, prop.name)) {
                    lo = e->start;
                    hi = e->end;
                } else if (auto a = xmp::attribute_span(f.text, prop.name)) {
                    lo = a->run_start;
                    // An Alt or Seq value moves from the attribute to a new element at the
                    // insertion point, so the range reaches from one to the other. The added 1
                    // takes in the closing quote.
                    hi = std::max(hi, a->value_end + 1);
                }
                // The kept head and tail must both fit without overlapping, and the subtraction
                // below must not wrap. For a packet of 1000 bytes with lo 400 and hi 450, the
                // result needs at least 950.
                ASSERT_GE(out->size(), lo + (f.text.size() - hi));
                EXPECT_EQ(out->substr(0, lo), f.text.substr(0, lo));
                EXPECT_EQ(out->substr(out->size() - (f.text.size() - hi)), f.text.substr(hi));
                const ParsedXmp after = parse_xmp(*out);
                EXPECT_TRUE(after.well_formed);
                const std::string name(prop.name);
                // One removal takes one form; a packet holding both keeps the other.
                const bool twice = xmp::element_span(f.text, prop.name) &&
                                   xmp::attribute_span(f.text, prop.name);
                if (v.empty()) {
                    if (!twice) {
                        EXPECT_FALSE(after.values.contains(name));
                    }
                } else {
                    // Holds for a packet with both forms too: the element is the one replaced, and
                    // parse_xmp prefers it to the attribute.
                    EXPECT_EQ(after.values.count(name) ? after.values.at(name) : "", value);
                }
                for (const char* other : kKeys) {
                    const std::string on(xmp::property(other)->name);
                    if (on == name) continue;
                    // Presence is compared before the value, so a property that vanished or
                    // appeared is reported as such.
                    EXPECT_EQ(after.values.count(on), before.values.count(on)) << on;
                    if (before.values.count(on) && after.values.count(on)) {
                        EXPECT_EQ(after.values.at(on), before.values.at(on)) << on;
                    }
                }
            }
        }
    }
    // Guards against a run in which nearly every edit was refused or every packet skipped.
    EXPECT_GT(edited, 10);
}

}  // namespace

}  // namespace xmp_test
