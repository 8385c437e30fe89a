// The JavaScript scripts of the corpus's XFA forms, each run through a script session over a live
// form built from the template's subforms, fields, groups and draws.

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

#include "xfa/table.hpp"

#include "quorvant_js/xfa/model.hpp"
#include "quorvant_js/xfa_session.hpp"

namespace quorvant_js::xfa {

namespace xfa_js_corpus_test {

namespace {

using Doc = quorvant_cos::document::Document;
namespace xml = quorvant_platform::xml;
using model::XfaNode;
using namespace std::chrono_literals;

// Follows catalog, AcroForm and XFA, and returns nullopt as soon as one of them is missing. The
// XFA entry may be a single stream, whose whole text is then returned, or an array of packets,
// from which the one named "template" is taken.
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
    // The array alternates names and packets, so i steps by two and a name left without a partner
    // at the end is ignored. Clearing packet first makes an array without a "template" name end in
    // nullopt. If the name occurs twice, the last one wins.
    if (const auto* parts = entry->as_array()) {
        packet = nullptr;
        for (std::size_t i = 0; i + 1 < parts->size(); i += 2) {
            const auto* name = (*parts)[i].as_string();
            if (name != nullptr && name->to_text() == "template")
                packet = doc.resolve((*parts)[i + 1]);
        }
    }
    if (packet == nullptr || packet->as_stream() == nullptr) return std::nullopt;
    auto bytes = packet->as_stream()->decoded_within(64 << 20);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The numbers are the node kinds that XfaNode::kind holds. nullopt marks an element that gets no
// node of its own, which is how containers() tells what to collect.
std::optional<std::uint8_t> kind_of(std::string_view element) {
    if (element == "subform") return 1;
    if (element == "field") return 2;
    if (element == "exclGroup") return 3;
    if (element == "draw") return 4;
    if (element == "area") return 5;
    return std::nullopt;
}

// A live form of the template: its containers with their names, instance indices and SOMs.
struct Live {
    // Only a reference: the tree has to outlive this object and stay where it is.
    const xml::Tree& tree;
    // Filled by build() and read by javascript(), so build() has to run first.
    std::map<xml::Index, std::string> som;

    // The container children of `el`, looking through the elements that only group them.
    void containers(xml::Index el, std::vector<xml::Index>& out) {
        // Appends in document order. The children of a subformSet land in the same list as its
        // siblings, so build() numbers equal names across both.
        for (xml::Index c : tree.elements(el)) {
            if (kind_of(tree.name(c))) out.push_back(c);
            else if (tree.name(c) == "subformSet" || tree.name(c) == "area") containers(c, out);
        }
    }

    // Builds the node and, recursively, those below it. The element must be one that kind_of()
    // knows, because its result is dereferenced unchecked; containers() returns only such
    // elements, and load() starts from a subform.
    XfaNode build(xml::Index el, const std::string& parent_som, std::uint32_t index) {
        XfaNode n;
        n.name = std::string(tree.attribute(el, "name").value_or(""));
        n.kind = *kind_of(tree.name(el));
        n.index = index;
        n.som = instances::child_som(parent_som, n.name, index);
        if (auto p = tree.attribute(el, "presence")) n.presence = std::string(*p);
        // A max of "5" gives a repeatable node with max_occur 5; "-1" gives a repeatable node
        // whose max_occur keeps its default; "1" or no max changes neither. The minimum is read
        // independently of max.
        for (xml::Index c : tree.elements(el)) {
            if (tree.name(c) != "occur") continue;
            auto max = tree.attribute(c, "max");
            if (max && *max != "1") n.repeatable = true;
            if (max && *max != "-1" && *max != "1") n.max_occur = static_cast<std::uint32_t>(std::stoul(std::string(*max)));
            if (auto min = tree.attribute(c, "min")) n.min_occur = static_cast<std::uint32_t>(std::stoul(std::string(*min)));
        }
        som[el] = n.som;
        std::vector<xml::Index> kids;
        containers(el, kids);
        // Counts siblings by name, and the post-increment hands out the index before counting.
        // Children a, b, a get the indices 0, 0, 1. Children without a name share the count of the
        // empty name.
        std::map<std::string, std::uint32_t> seen;
        for (xml::Index c : kids) {
            std::string name(tree.attribute(c, "name").value_or(""));
            n.children.push_back(build(c, n.som, seen[name]++));
        }
        return n;
    }
};

struct Found {
    std::string source;
    std::string activity;
    // Stays empty when no ancestor of the script has a node in the live form.
    std::string som;
};

// Scans the whole tree by index rather than walking the live form, so scripts outside the chosen
// top subform are found too.
std::vector<Found> javascript(const xml::Tree& tree, const Live& live) {
    std::vector<Found> out;
    for (xml::Index i = 0; i < tree.size(); ++i) {
        if (tree.kind(i) != xml::Kind::Element || tree.name(i) != "script") continue;
        if (tree.attribute(i, "contentType") != "application/x-javascript") continue;
        std::string text = tree.all_text(i);
        // Scripts of nothing but white space are dropped, so the counts in the tests cover only
        // scripts with text.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        // Scripts of events, calculations and validations; script objects of a subform's
        // variables are no activity's.
        const xml::Index p = tree.parent(i);
        if (p == xml::kNone) continue;
        Found f;
        if (tree.name(p) == "event") {
            f.activity = std::string(tree.attribute(p, "activity").value_or(""));
        } else if (tree.name(p) == "calculate" || tree.name(p) == "validate") {
            f.activity = std::string(tree.name(p));
        } else {
            continue;
        }
        f.source = std::move(text);
        // Climbs to the nearest element that build() recorded. For a script in a field's event,
        // the event itself has no SOM, and the next step up finds the field's.
        for (xml::Index up = p; up != xml::kNone; up = tree.parent(up)) {
            if (auto it = live.som.find(up); it != live.som.end()) {
                f.som = it->second;
                break;
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

xfa_session::Script script_for(const Found& f, const XfaNode& root) {
    xfa_session::Script s;
    s.root = root;
    s.source = f.source;
    s.event.activity = f.activity;
    s.event.som = f.som;
    // These four activities get the larger limits: 3 seconds, 1,000,000 loops and a recursion
    // depth of 256. Others, such as "validate" or "ready", get 1 second, 100,000 and 64.
    const bool user = f.activity == "click" || f.activity == "change" || f.activity == "exit" ||
                      f.activity == "enter";
    s.limit = user ? 3s : 1s;
    s.loop_limit = user ? 1'000'000 : 100'000;
    s.recursion_limit = user ? 256 : 64;
    return s;
}

struct Form {
    std::optional<xml::Tree> tree;
    XfaNode root;
    std::vector<Found> scripts;
};

// A failed step returns the form as far as it got, with no scripts; the tests notice this by their
// script counts.
Form load(const std::string& rel) {
    Form form;
    const std::string raw =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    auto doc = Doc::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()), {},
        Doc::kMaxDecodeLimit);
    if (!doc) return form;
    auto text = template_text(*doc);
    if (!text) return form;
    auto tree = xml::parse(*text, {});
    if (!tree) return form;
    form.tree.emplace(std::move(*tree));
    // Bound to the tree inside form, after the move; the local one has been moved from by now.
    Live live{*form.tree, {}};
    xml::Index top = xml::kNone;
    for (xml::Index c : form.tree->elements(form.tree->root())) {
        if (form.tree->name(c) == "subform") {
            top = c;
            break;
        }
    }
    if (top == xml::kNone) return form;
    form.root = live.build(top, "", 0);
    form.scripts = javascript(*form.tree, live);
    return form;
}

TEST(XfaJsCorpus, EveryScriptOfImm1344eEndsWithAResultOrAScriptError) {
    QV_REQUIRE_CORPUS();
    Form form = load("pdfjs/xfa_filled_imm1344e.pdf");
    ASSERT_EQ(form.scripts.size(), 341u);
    std::map<std::string, std::size_t> by_activity;
    for (const auto& f : form.scripts) ++by_activity[f.activity];
    // These ten counts add up to 341, so no script has another activity or an empty one.
    EXPECT_EQ(by_activity["validate"], 183u);
    EXPECT_EQ(by_activity["click"], 57u);
    EXPECT_EQ(by_activity["change"], 45u);
    EXPECT_EQ(by_activity["exit"], 27u);
    EXPECT_EQ(by_activity["calculate"], 12u);
    EXPECT_EQ(by_activity["ready"], 8u);
    EXPECT_EQ(by_activity["initialize"], 5u);
    EXPECT_EQ(by_activity["preSave"], 2u);
    EXPECT_EQ(by_activity["prePrint"], 1u);
    EXPECT_EQ(by_activity["docReady"], 1u);

    auto session = std::make_unique<xfa_session::XfaSession>("imm1344e", 0, 1);
    std::size_t province_errors = 0;
    bool message_hidden = false;
    for (const auto& f : form.scripts) {
        SCOPED_TRACE(f.som + " " + f.activity + ": " + f.source.substr(0, 200));
        auto out = session->run(script_for(f, form.root));
        EXPECT_FALSE(out.abandoned);
        // The expectation above doesn't end the test, so the remaining scripts need a fresh
        // session.
        if (out.abandoned) session = std::make_unique<xfa_session::XfaSession>("imm1344e", 0, 1);
        // An empty error compares unequal to the text, so runs without an error pass.
        EXPECT_NE(out.error, "the script stopped with an internal error");
        EXPECT_NE(out.error, "the script engine stopped with an internal error");
        if (f.activity != "initialize") continue;
        if (f.source.find("util.setProvinceBasedOnCountry") != std::string::npos) {
            ASSERT_TRUE(out.error);
            EXPECT_THAT(*out.error, ::testing::StartsWith("TypeError"));
            ++province_errors;
        }
        if (f.som.ends_with("JavaScriptMessage[0]")) {
            ASSERT_EQ(out.effects.size(), 1u);
            EXPECT_EQ(out.effects[0],
                      model::XfaEffect(model::effect::SetPresence{f.som, "hidden"}));
            message_hidden = true;
        }
    }
    // Checked after the loop, since the expectations inside it would pass unnoticed if no script
    // matched.
    EXPECT_EQ(province_errors, 2u);
    EXPECT_TRUE(message_hidden);
}

TEST(XfaJsCorpus, Bug1815476sClickScriptPrints) {
    QV_REQUIRE_CORPUS();
    Form form = load("pdfjs/bug1815476.pdf");
    std::size_t clicks = 0;
    xfa_session::XfaSession session("", 0, 1);
    for (const auto& f : form.scripts) {
        if (f.activity != "click") continue;
        ++clicks;
        auto out = session.run(script_for(f, form.root));
        // The message is evaluated only on failure, when error holds a value.
        EXPECT_FALSE(out.error) << *out.error;
        ASSERT_EQ(out.effects.size(), 1u);
        EXPECT_EQ(out.effects[0], model::XfaEffect(model::effect::Print{}));
    }
    EXPECT_EQ(clicks, 1u);
}

}  // namespace

}  // namespace xfa_js_corpus_test

}  // namespace quorvant_js::xfa
