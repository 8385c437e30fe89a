#include "quorvant_platform/xml.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xml_test {

namespace {

namespace xml = quorvant_platform::xml;

xml::Tree parse_ok(std::string_view text, xml::Limits limits = {}) {
    auto tree = xml::parse(text, limits);
    EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error());
    return tree ? std::move(*tree) : xml::Tree{};
}

std::string parse_error(std::string_view text, xml::Limits limits = {}) {
    auto tree = xml::parse(text, limits);
    EXPECT_FALSE(tree.has_value());
    return tree ? std::string() : tree.error();
}

TEST(XmlReader, ElementsCarryNamesNamespacesAttributesAndChildrenInOrder) {
    const auto tree = parse_ok(
        "<?xml version=\"1.0\"?>\n<!-- before -->\n"
        "<f:fields xmlns:f=\"urn:f\" xmlns=\"urn:d\" a=\"1\" f:b=\"2\" c=\"x&amp;y\">"
        "<field name=\"n\"><value>t&lt;1&#x3A9;</value><?pi data?><!--c--></field>"
        "<f:field/>text<![CDATA[<raw>]]>&#65;</f:fields>");
    const xml::Index root = tree.root();
    ASSERT_NE(root, xml::kNone);
    EXPECT_EQ(tree.name(root), "fields");
    EXPECT_EQ(tree.ns(root), "urn:f");
    EXPECT_EQ(tree.prefix(root), "f");

    ASSERT_EQ(tree.attribute_count(root), 3u);
    const auto a0 = tree.attribute(root, 0), a1 = tree.attribute(root, 1),
               a2 = tree.attribute(root, 2);
    EXPECT_EQ(a0.name, "a");
    EXPECT_EQ(a0.ns, "");
    EXPECT_EQ(a1.name, "b");
    EXPECT_EQ(a1.ns, "urn:f");
    EXPECT_EQ(a1.prefix, "f");
    EXPECT_EQ(a2.value, "x&y");
    EXPECT_EQ(tree.attribute(root, "b"), "2");  // by local name, whatever the namespace
    EXPECT_FALSE(tree.attribute(root, "f:b").has_value());

    const auto kids = tree.elements(root);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(tree.name(kids[0]), "field");
    EXPECT_EQ(tree.ns(kids[0]), "urn:d");  // the default namespace
    EXPECT_EQ(tree.prefix(kids[0]), "");
    EXPECT_EQ(tree.attribute(kids[0], "name"), "n");
    EXPECT_EQ(tree.ns(kids[1]), "urn:f");

    // Character data, a CDATA section and a reference in a row make one text node.
    const xml::Index text = tree.next_sibling(kids[1]);
    ASSERT_NE(text, xml::kNone);
    EXPECT_EQ(tree.kind(text), xml::Kind::Text);
    EXPECT_EQ(tree.text(text), "text<raw>A");
    EXPECT_EQ(tree.next_sibling(text), xml::kNone);

    const xml::Index value = tree.first_child(kids[0]);
    EXPECT_EQ(tree.direct_text(value), "t<1\u03A9");
    const xml::Index pi = tree.next_sibling(value);
    ASSERT_EQ(tree.kind(pi), xml::Kind::Instruction);
    EXPECT_EQ(tree.name(pi), "pi");
    EXPECT_EQ(tree.text(pi), "data");
    EXPECT_EQ(tree.kind(tree.next_sibling(pi)), xml::Kind::Comment);
    EXPECT_EQ(tree.text(tree.next_sibling(pi)), "c");

    // The comment before the root stays a top-level node.
    EXPECT_EQ(tree.kind(tree.first_child(0)), xml::Kind::Comment);
    EXPECT_EQ(tree.parent(root), 0u);
}

TEST(XmlReader, TextOfAnElementDirectAndWhole) {
    const auto tree = parse_ok("<d><f1>x</f1><f2>a<b>y<i>!</i></b>z<!--no--></f2><e/></d>");
    const auto kids = tree.elements(tree.root());
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(tree.all_text(kids[0]), "x");
    EXPECT_EQ(tree.direct_text(kids[1]), "az");
    EXPECT_EQ(tree.all_text(kids[1]), "ay!z");
    EXPECT_EQ(tree.all_text(kids[2]), "");
    EXPECT_EQ(tree.all_text(tree.root()), "xay!z");
}

// The verdicts of `xmllint --noout` on the same texts: well-formed or not. Namespace
// processing is on here, where xmllint only warns about an undeclared prefix or an attribute
// given twice through two prefixes, so no row has those.
TEST(XmlReader, AcceptsAndRefusesWhatXmllintDoes) {
    if (!quorvant_testkit::tool_exists("xmllint")) GTEST_SKIP() << "xmllint is missing";
    const std::vector<std::string> texts = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b='1' c=\"2\">t</a>",
        "<a><b><c/></b></a>",
        "<a>&lt;&gt;&amp;&quot;&apos;&#x10FFFF;</a>",
        "<!-- c --><a/><?pi x?>",
        "<a><![CDATA[ ]]> ]]&gt; </a>",
        "<x:a xmlns:x=\"u\" x:b=\"1\"/>",
        "\xEF\xBB\xBF<a>\xC3\xA9</a>",
        "<a>",
        "<a></b>",
        "<a b=\"1\" b=\"2\"/>",
        "<a>&foo;</a>",
        "<a>&#0;</a>",
        "<a/><b/>",
        "",
        "text",
        "<a><b></a></b>",
        "<a b=1/>",
        "<a>\xC3</a>",
        "<a>]]></a>",
        "<1a/>",
        "<a><!-- -- --></a>",
        "<a b=\"<\"/>",
        "<a>\x01</a>",
    };
    quorvant_testkit::TempDir dir;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const std::string path = dir.file("t" + std::to_string(i) + ".xml");
        quorvant_testkit::write_file(path, texts[i]);
        const auto lint = quorvant_testkit::run_tool({"xmllint", "--noout", path});
        ASSERT_GE(lint.exit_code, 0);
        EXPECT_EQ(xml::parse(texts[i], {}).has_value(), lint.exit_code == 0) << lint.err;
    }
}

TEST(XmlReader, ParserErrorsNameLineAndColumn) {
    EXPECT_EQ(parse_error("<a>\n  <b></c>\n</a>"), "mismatched tag at line 2, column 8");
    EXPECT_EQ(parse_error("<a>"), "no element found at line 1, column 4");
    EXPECT_EQ(parse_error("<a><x:b/></a>"), "unbound prefix at line 1, column 4");
}

TEST(XmlReader, RefusesDocumentTypeDeclarationsBeforeAnyEntityExpands) {
    // Nested entities that would grow to gigabytes: refused at the declaration's start.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"xxxxxxxxxx\">\n";
    for (int i = 1; i < 12; ++i) {
        bomb += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&e" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<r>&e11;</r>";
    EXPECT_EQ(parse_error(bomb), "document type declarations are not allowed");
    EXPECT_EQ(parse_error("<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"),
              "document type declarations are not allowed");

    // Allowed, the declaration is read, an entity of its own expands, and the same bomb is
    // still stopped by the parser's amplification limit.
    const auto tree = parse_ok("<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>",
                               {.max_nodes = 10, .refuse_doctype = false});
    EXPECT_EQ(tree.all_text(tree.root()), "v");
    EXPECT_FALSE(xml::parse(bomb, {.max_nodes = 2'000'000, .refuse_doctype = false}));
}

TEST(XmlReader, StopsPastTheNodeLimit) {
    auto elements = [](std::size_t n) {
        std::string s = "<r>";
        s.reserve(n * 4 + 8);
        for (std::size_t i = 1; i < n; ++i) s += "<a/>";
        return s + "</r>";
    };
    const auto tree = parse_ok(elements(2'000'000));
    EXPECT_EQ(tree.size(), 2'000'001u);  // the document node besides
    EXPECT_EQ(parse_error(elements(2'000'001)), "more than 2000000 XML nodes");
    // Text, comments and instructions count as nodes too.
    EXPECT_EQ(parse_error("<r>a<b/>c<!--d--></r>", {.max_nodes = 4}), "more than 4 XML nodes");
    parse_ok("<r>a<b/>c<?d?></r>", {.max_nodes = 5});
}

TEST(XmlReader, ReadsUtf8WhateverTheDeclarationSays) {
    const auto tree =
        parse_ok("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"\xC3\xA9\">\xC3\xA9</a>");
    EXPECT_EQ(tree.direct_text(tree.root()), "\u00E9");
    EXPECT_EQ(tree.attribute(tree.root(), "n"), "\u00E9");
    // A lone Latin-1 byte is not UTF-8.
    EXPECT_FALSE(xml::parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", {}));
}

TEST(XmlReader, DeepNestingNeverExhaustsTheStack) {
    constexpr std::size_t kDepth = 1'000'000;
    std::string s;
    s.reserve(kDepth * 7 + 4);
    for (std::size_t i = 0; i < kDepth; ++i) s += "<a>";
    s += "x";
    for (std::size_t i = 0; i < kDepth; ++i) s += "</a>";
    auto tree = xml::parse(s, {});
    if (tree) {
        EXPECT_EQ(tree->size(), kDepth + 2);
        EXPECT_EQ(tree->all_text(tree->root()), "x");
    }
    // Destroying the tree, or the failure, returns here without recursion.
}

}  // namespace


namespace byte_ranges {

namespace {

namespace xml = quorvant_platform::xml;

// The range of each element, named by where its text begins and ends in the source.
struct Range {
    std::string_view name;
    std::string_view from; // the element's first bytes, unique in the text
    std::string_view to;   // its last bytes, unique in the text
};

xml::Index find_element(const xml::Tree& tree, std::string_view name) {
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto at = static_cast<xml::Index>(i);
        if (tree.kind(at) == xml::Kind::Element && tree.name(at) == name) return at;
    }
    return xml::kNone;
}

TEST(XmlReaderRanges, ElementsSpanFromTheirLessThanToTheEndOfTheirLastTag) {
    // CDATA holding tags, comments, empty-element tags with and without attributes, multi-byte
    // characters before and inside elements, a ">" inside an attribute value.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!-- <fake/> -->\n"
        "<r:root xmlns:r=\"urn:r\">\xC3\xA9t\xC3\xA9\n"
        "  <a x=\"1 > 0\">Stra\xC3\x9F" "e<![CDATA[<b>not</b>]]></a>\n"
        "  <e/><f  g='h' /><r:p><q>\xE2\x82\xAC</q><!--c--></r:p\n>"
        "</r:root >";
    const auto tree = parse_ok(text);
    const Range cases[] = {
        {"root", "<r:root", "</r:root >"},
        {"a", "<a x", "]]></a>"},
        {"e", "<e/>", "<e/>"},
        {"f", "<f  g", "'h' />"},
        {"p", "<r:p>", "</r:p\n>"},
        {"q", "<q>", "\xE2\x82\xAC</q>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto i = find_element(tree, c.name);
        ASSERT_NE(i, xml::kNone);
        EXPECT_EQ(tree.start(i), text.find(c.from));
        EXPECT_EQ(tree.end(i), text.find(c.to) + c.to.size());
    }
    // Other nodes carry no range.
    const auto a = find_element(tree, "a");
    EXPECT_EQ(tree.kind(tree.first_child(a)), xml::Kind::Text);
    EXPECT_EQ(tree.end(tree.first_child(a)), 0u);
}

TEST(XmlReaderRanges, NamespacesInScopeComeFromTheElementAndItsAncestors) {
    const std::string text = "<x:doc xmlns:x=\"urn:x\" xmlns=\"urn:d\" xmlns:y=\"urn:y1\">"
                             "<y:mid xmlns:y=\"urn:y2\" xmlns:z=\"urn:z\">"
                             "<leaf xmlns=\"\"/><x:other/></y:mid></x:doc>";
    const auto tree = parse_ok(text);
    using Decl = std::pair<std::string, std::string>;
    const auto decls = [&](std::vector<xml::Namespace> list) {
        std::vector<Decl> out;
        for (const auto& n : list) out.emplace_back(n.prefix, n.uri);
        return out;
    };
    const auto doc = find_element(tree, "doc");
    const auto mid = find_element(tree, "mid");
    const auto leaf = find_element(tree, "leaf");
    const auto other = find_element(tree, "other");
    // Start-tag order on the element itself.
    EXPECT_EQ(decls(tree.declarations(doc)),
              (std::vector<Decl>{{"x", "urn:x"}, {"", "urn:d"}, {"y", "urn:y1"}}));
    EXPECT_EQ(decls(tree.declarations(mid)),
              (std::vector<Decl>{{"y", "urn:y2"}, {"z", "urn:z"}}));
    EXPECT_TRUE(tree.declarations(other).empty());
    // In scope, outermost first; the inner y hides the outer one.
    EXPECT_EQ(decls(tree.namespaces(mid)),
              (std::vector<Decl>{{"x", "urn:x"}, {"", "urn:d"}, {"y", "urn:y2"}, {"z", "urn:z"}}));
    EXPECT_EQ(decls(tree.namespaces(other)), decls(tree.namespaces(mid)));
    // xmlns="" takes the default namespace out of scope.
    EXPECT_EQ(decls(tree.namespaces(leaf)),
              (std::vector<Decl>{{"x", "urn:x"}, {"y", "urn:y2"}, {"z", "urn:z"}}));
    EXPECT_EQ(tree.ns(leaf), "");
}

// A second opinion on the ranges: Python's binding of the same parser, reporting its byte
// index at each start and end event, over a text with every kind of node.
TEST(XmlReaderRanges, MatchPythonsExpatBinding) {
    if (!quorvant_testkit::tool_exists("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string text =
        "<?xml version=\"1.0\"?><d xmlns:p=\"urn:p\"><!-- x --><p:a k=\"&lt;\">\xC3\xA9</p:a>"
        "<b/><c><![CDATA[]]>\xE2\x82\xAC<?pi data?></c><b\t/></d>";
    const auto tree = parse_ok(text);
    // At an end tag Python reports where that tag begins, and the tag runs to its ">"; after an
    // empty-element tag (no event since its start) it reports where the tag ended.
    const std::string script =
        "import sys, xml.parsers.expat as e\n"
        "t = sys.argv[1].encode()\n"
        "p = e.ParserCreate(namespace_separator=' ')\n"
        "n = [0]; st = []; out = []\n"
        "def tick(*a): n[0] += 1\n"
        "def s(name, a):\n"
        "    n[0] += 1; st.append((p.CurrentByteIndex, n[0]))\n"
        "def f(name):\n"
        "    a, seen = st.pop(); b = p.CurrentByteIndex\n"
        "    empty = seen == n[0] and t[b-2:b] == b'/>'\n"
        "    out.append((a, b if empty else t.index(b'>', b) + 1)); n[0] += 1\n"
        "p.StartElementHandler = s\n"
        "p.EndElementHandler = f\n"
        "p.CharacterDataHandler = tick\n"
        "p.CommentHandler = tick\n"
        "p.ProcessingInstructionHandler = tick\n"
        "p.StartCdataSectionHandler = tick\n"
        "p.Parse(t, True)\n"
        "for a, b in sorted(out): print(a, b)\n";
    const auto r = quorvant_testkit::run_tool({"python3", "-c", script, text});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string expected = r.out;
    std::string ours;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto at = static_cast<xml::Index>(i);
        if (tree.kind(at) == xml::Kind::Element)
            ours += std::to_string(tree.start(at)) + " " + std::to_string(tree.end(at)) + "\n";
    }
    EXPECT_EQ(ours, expected);
}

} // namespace

} // namespace byte_ranges

}  // namespace xml_test
