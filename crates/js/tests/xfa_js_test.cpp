// XFA JavaScript: SOM resolution, node objects, instance managers, the host globals, the run
// and the script session's worker.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "xfa/table.hpp"

#include "quorvant_js/xfa/globals.hpp"
#include "quorvant_js/xfa/host.hpp"
#include "quorvant_js/xfa/model.hpp"
#include "quorvant_js/xfa/nodes.hpp"
#include "quorvant_js/xfa_session.hpp"

namespace quorvant_js::xfa {

namespace xfa_js_test {

namespace {

using model::XfaEffect;
using model::XfaNode;
using model::XfaOutcome;
using xfa_session::Script;
using xfa_session::XfaSession;
namespace effect = model::effect;
using namespace std::chrono_literals;

// The tests build small form trees by value, give the nodes their SOMs and indices, and then take
// one of two routes. Some put the tree into an XHost and call the resolver or the instance code
// directly. The others wrap the tree in a Script and run it through an XfaSession, checking
// result, error, verdict and effects. The kind numbers here are what node() stores. The last tests
// watch the session's worker thread through /proc, and two of them first wait until no worker of
// an earlier test is left.
constexpr std::uint8_t kSubform = 1;
constexpr std::uint8_t kField = 2;
constexpr std::uint8_t kExcl = 3;

// Leaves som and index at their defaults, because neither can be known before the node has its
// place among its siblings. A tree built with this has to go through numbered() before a test can
// look nodes up by SOM.
XfaNode node(std::string name, std::uint8_t kind, std::vector<XfaNode> children = {},
             std::string value = {}) {
    XfaNode n;
    n.name = std::move(name);
    n.kind = kind;
    n.children = std::move(children);
    n.value = std::move(value);
    return n;
}

// Gives every node its SOM below `parent_som`, and instance indices to same-named siblings.
void number(XfaNode& n, const std::string& parent_som) {
    // The node's own SOM has to be set before the loop, since the children's SOMs are built on it.
    n.som = instances::child_som(parent_som, n.name, n.index);
    std::map<std::string, std::uint32_t> seen;
    for (auto& c : n.children) {
        // The index is set before the recursion because number() reads it for the child's SOM. The
        // counter belongs to one parent, so three children named items become items[0], items[1]
        // and items[2], while a qty below them starts at 0 again in every one.
        c.index = seen[c.name]++;
        number(c, n.som);
    }
}

// Takes the tree by value, so a fixture can be numbered without changing the caller's nodes. The
// empty parent SOM makes the top node form1[0].
XfaNode numbered(XfaNode root) {
    number(root, "");
    return root;
}

// form1 › items (three, repeatable, max 10) with qty and price, total, an exclusion group, a
// hidden subform.
XfaNode order_form() {
    std::vector<XfaNode> kids;
    for (int i = 0; i < 3; ++i) {
        // The quantities 1, 2 and 3 tell the instances apart. After the first one is removed, a
        // test expects the quantity 3 at index 1.
        XfaNode qty = node("qty", kField, {}, std::to_string(i + 1));
        qty.numeric = true;
        XfaNode price = node("price", kField, {}, "2.50");
        price.numeric = true;
        XfaNode item = node("items", kSubform, {qty, price});
        item.repeatable = true;
        // The bounds matter to the instance manager tests: a request for 5000 instances ends at
        // 10, and scripts read the pair back as min and max.
        item.max_occur = 10;
        item.min_occur = 1;
        kids.push_back(std::move(item));
    }
    XfaNode total = node("total", kField, {}, "0");
    total.numeric = true;
    kids.push_back(std::move(total));
    kids.push_back(node("pay", kExcl, {node("cash", kField), node("card", kField)}));
    XfaNode hidden = node("extra", kSubform, {node("note", kField)});
    hidden.presence = "hidden";
    kids.push_back(std::move(hidden));
    kids.push_back(node("button", kField));
    // Numbering comes last, when the sibling order is final. The items are built without an index
    // and get 0 to 2 from their order here.
    return numbered(node("form1", kSubform, std::move(kids)));
}

// The root given here should already be numbered, as som is looked up against it; the default form
// is. A test that needs FormCalc, script objects or another time limit sets those fields on the
// returned Script.
Script js(std::string source, std::string som = "form1[0].button[0]", XfaNode root = order_form()) {
    Script s;
    s.root = std::move(root);
    s.source = std::move(source);
    s.event.activity = "click";
    s.event.som = std::move(som);
    // The wall-clock limit of 3 s stands beside a loop and a recursion limit. Tests of a plain
    // endless loop expect the engine to stop it with an error before the wall clock makes the
    // session give the run up.
    s.limit = 3s;
    s.loop_limit = 1'000'000;
    s.recursion_limit = 256;
    return s;
}

// Counts the threads of this process by their kernel name, so workers of other sessions in the
// same process are counted too. Linux keeps at most 15 characters of a thread name, and the name
// compared below has exactly 15.
std::size_t session_threads() {
    std::size_t n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // A thread can end between the directory read and this open. The stream then fails, name
        // stays empty and the entry is not counted.
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "quorvant-xfa-se") ++n;
    }
    closedir(d);
    return n;
}

// Resident memory in KiB.
std::uint64_t resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The text after the six characters of the label looks like "   12345 kB". stoull skips
        // the leading blanks and stops at the unit, which gives 12345.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
}

// Polls, because a worker ends on its own time and nothing here can join it. The check after the
// loop catches a thread that ended during the last 20 ms sleep.
bool wait_for_threads(std::size_t at_most, std::chrono::seconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (session_threads() <= at_most) return true;
        std::this_thread::sleep_for(20ms);
    }
    return session_threads() <= at_most;
}

// Folds an outcome into one string, so that a table row can expect an error, a value or no value
// in the same way. Every call builds a fresh order form, so changes made by one script are not
// there for the next; effects and verdict are dropped.
std::string result_of(XfaSession& s, std::string source, std::string som = "form1[0].button[0]") {
    auto out = s.run(js(std::move(source), std::move(som)));
    if (out.error) return "error: " + *out.error;
    return out.result.value_or("<none>");
}

// --- SOM resolution --------------------------------------------------------------------------

struct Som {
    const char* from;  // SOM of the start node ("" = the form root)
    const char* text;
    std::vector<const char*> want;  // SOMs of the result
};

TEST(XfaSom, ResolvesTheGrammarsCases) {
    // The inner b sits below a node of the same name. The case "..b" expects just the outer one,
    // a[0].b[0].
    XfaNode a1 = node("a", kSubform, {node("b", kSubform, {node("b", kField)})});
    XfaNode a2 = node("a", kSubform, {node("c", kField)});
    XfaNode row = node("row", kSubform, {node("x", kField)});
    // The same row goes in twice by value, and numbering turns the copies into row[0] and row[1].
    XfaNode rows = node("rows", kSubform, {row, row});
    XfaNode sub = node("Sub", kSubform, {node("Total", kField)});
    XfaNode root = numbered(node("form1", kSubform,
                                 {a1, a2, rows, sub, node("Total", kField),
                                  node("item", kField), node("item", kField), node("item", kField),
                                  node("f", kField)}));
    // The host lays the tree out as a flat list. Entry 0 is an unnamed root with an empty SOM,
    // which is what "$form" resolves to, and form1 follows at entry 1.
    host::XHost h(std::move(root), "", {});
    // Turns a SOM into a position in that list. A misspelt start node is reported as a failure and
    // falls back to the root, so the remaining cases still run.
    auto som_of = [&](std::string_view s) -> std::size_t {
        if (s.empty()) return 0;
        for (std::size_t i = 0; i < h.nodes.size(); ++i)
            if (h.nodes[i].som == s) return i;
        ADD_FAILURE() << "no node " << s;
        return 0;
    };
    // One step plus 69 pairs makes 139 steps. Odd steps are form1 and even ones are parent, so
    // step 64 goes up from form1 to the unnamed root, and the expected SOM is empty. The string
    // has to outlive the table, which holds a pointer to its text.
    std::string deep = "form1";
    for (int i = 0; i < 69; ++i) deep += ".parent.form1";
    // A bare name is searched outward from the start node: Total is found from deep inside rows.
    // After "$form" the search is strict, so "$form.Total" finds nothing while "$form.form1.Total"
    // does. An index that is negative, empty, not a number or too large for 64 bits gives an empty
    // result. Two nodes with the same parent yield that parent once, as "a[*].parent" shows.
    const std::vector<Som> cases = {
        {"form1[0].f[0]", "", {"form1[0].f[0]"}},
        {"form1[0].f[0]", "   ", {"form1[0].f[0]"}},
        {"form1[0].f[0]", "$form", {""}},
        {"form1[0].f[0]", "xfa.form", {""}},
        {"form1[0].f[0]", "this", {"form1[0].f[0]"}},
        {"form1[0].f[0]", "this.parent", {"form1[0]"}},
        {"form1[0].f[0]", "$form.Total", {}},
        {"form1[0].f[0]", "$form.form1.Total", {"form1[0].Total[0]"}},
        {"form1[0].f[0]", "Total", {"form1[0].Total[0]"}},
        {"form1[0].rows[0].row[1].x[0]", "Total", {"form1[0].Total[0]"}},
        {"form1[0].f[0]", "Sub.Total", {"form1[0].Sub[0].Total[0]"}},
        {"form1[0].rows[0].row[0].x[0]", "Sub.Total", {"form1[0].Sub[0].Total[0]"}},
        {"form1[0].f[0]", "a.Total", {}},
        {"form1[0].f[0]", "item[*]", {"form1[0].item[0]", "form1[0].item[1]", "form1[0].item[2]"}},
        {"form1[0].f[0]", "item[1]", {"form1[0].item[1]"}},
        {"form1[0].f[0]", "item[+1]", {"form1[0].item[1]"}},
        {"form1[0].f[0]", "item[ 2 ]", {"form1[0].item[2]"}},
        {"form1[0].f[0]", "item[-1]", {}},
        {"form1[0].f[0]", "item[]", {}},
        {"form1[0].f[0]", "item[last]", {}},
        {"form1[0].f[0]", "item[99999999999999999999]", {}},
        {"form1[0].f[0]", "parent[3]", {"form1[0]"}},
        {"form1[0].f[0]", "a[*].parent", {"form1[0]"}},
        {"form1[0]", "..b", {"form1[0].a[0].b[0]"}},
        {"form1[0]", "rows.row[0", {"form1[0].rows[0].row[0]"}},
        {"form1[0]", "rows.row[0]x", {"form1[0].rows[0].row[0].x[0]"}},
        {"form1[0]", "rows.row[1].x", {"form1[0].rows[0].row[1].x[0]"}},
        {"form1[0]", "this[0]", {}},
        {"form1[0]", "$form[0]", {}},
        {"form1[0]", "$data.form1", {}},
        {"form1[0]", "$formula", {}},
        // 139 steps: the set after 64 (the last a "parent") is the result.
        {"form1[0].f[0]", deep.c_str(), {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (std::size_t i : nodes::resolve_som(h.nodes, som_of(c.from), c.text))
            got.push_back(h.nodes[i].som);
        // The vectors are compared whole, so the order of the nodes found counts as well as their
        // number.
        std::vector<std::string> want(c.want.begin(), c.want.end());
        EXPECT_EQ(got, want) << c.from << " / " << c.text;
    }
}

// Marks only the subform s as removed, not the x inside it. Both searches must still miss that x,
// so a removed node hides everything below it, by descent as well as by path.
TEST(XfaSom, RemovedNodesAreNeverFoundAndVisitsAreCounted) {
    XfaNode root = numbered(node("form1", kSubform,
                                 {node("s", kSubform, {node("x", kField)}), node("x", kField)}));
    host::XHost h(std::move(root), "", {});
    h.nodes[2].removed = true;  // form1.s
    std::uint64_t visited = 0;
    auto found = nodes::resolve_som(h.nodes, 1, "..x", &visited);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(h.nodes[found[0]].som, "form1[0].x[0]");
    EXPECT_GT(visited, 0u);
    EXPECT_TRUE(nodes::resolve_som(h.nodes, 1, "s.x").empty());
}

// --- instance copies ---------------------------------------------------------------------------

TEST(XfaInstances, ChildSomAndCloneSubtree) {
    EXPECT_EQ(instances::child_som("form1[0].table[0]", "row", 2), "form1[0].table[0].row[2]");
    EXPECT_EQ(instances::child_som("", "form1", 0), "form1[0]");
    // A name such as #subform, or an empty one, adds no step to the SOM. The node shares its
    // parent's SOM and the index 3 has no effect.
    EXPECT_EQ(instances::child_som("form1[0]", "#subform", 3), "form1[0]");
    EXPECT_EQ(instances::child_som("form1[0]", "", 3), "form1[0]");

    XfaNode r = node("row", kSubform, {node("c", kField, {}, "v")});
    r.repeatable = true;
    XfaNode inner = node("line", kSubform);
    inner.repeatable = true;
    // The section holds three children: one field with a value and two instances of a repeatable
    // line. This shows what a copy keeps and what it leaves out.
    XfaNode sec = node("sec", kSubform, {node("f", kField, {}, "x"), inner, inner});
    sec.repeatable = true;
    host::XHost h(numbered(node("form1", kSubform, {sec})), "", {});
    const std::size_t before = h.nodes.size();
    // The 1 is form1's position in the host's node list. The result may be empty, so it is checked
    // before it is used as the position of the new instance.
    auto added = h.add_instance(1, "sec");
    ASSERT_TRUE(added);
    EXPECT_EQ(h.nodes[*added].som, "form1[0].sec[1]");
    // The copy holds the field without its value and one of the two repeated lines.
    EXPECT_EQ(h.nodes.size(), before + 3);
    // Two children instead of the original's three: the field and a single line. This has to be an
    // ASSERT, because the next lines index into the list.
    ASSERT_EQ(h.nodes[*added].children.size(), 2u);
    EXPECT_EQ(h.nodes[h.nodes[*added].children[0]].value, "");
    EXPECT_EQ(h.nodes[h.nodes[*added].children[1]].som, "form1[0].sec[1].line[0]");
}

// --- host globals --------------------------------------------------------------------------

TEST(XfaGlobals, IsIdentifier) {
    // Return passes because JavaScript keywords are case-sensitive.
    for (const char* yes : {"_1", "$x", "Field1", "Return"})
        EXPECT_TRUE(globals::is_identifier(yes)) << yes;
    // The check is narrower than JavaScript's own rule. The name with the two UTF-8 bytes for an
    // accented e would be a legal identifier, and undefined is no reserved word, yet both are
    // refused. A hyphen would read as a subtraction.
    for (const char* no : {"", "1a", "my-field", "return", "caf\xC3\xA9", "undefined", "typeof"})
        EXPECT_FALSE(globals::is_identifier(no)) << no;
}

// --- runs through a session ----------------------------------------------------------------

class XfaRun : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so a session is shared by the runs of one
    // test only. The 2 is a zero-based page and the 5 a page count: scripts see layout.page as 3,
    // absPage as 2 and numPages as 5.
    XfaSession session{"Order", 2, 5};
};

TEST_F(XfaRun, CompletionValues) {
    struct Row {
        const char* source;
        const char* result;  // "<none>" for no result
        // Three states: only a boolean completion value gives a verdict here. The number 2 leaves
        // it empty, and so does null.
        std::optional<bool> verdict;
    };
    // null and undefined differ: null gives an empty result, undefined gives none. An object whose
    // toString throws still ends without an error, with empty text as its result.
    const std::vector<Row> rows = {
        {"1 + 1", "2", std::nullopt},
        {"3 > 2", "true", true},
        {"1 > 2", "false", false},
        {"null", "", std::nullopt},
        {"undefined", "<none>", std::nullopt},
        {"function f() {}", "<none>", std::nullopt},
        {"this.rawValue", "", std::nullopt},
        {"({toString: function () { throw 1; }})", "", std::nullopt},
    };
    for (const auto& r : rows) {
        auto out = session.run(js(r.source));
        EXPECT_FALSE(out.error) << r.source << ": " << out.error.value_or("");
        EXPECT_EQ(out.result.value_or("<none>"), r.result) << r.source;
        EXPECT_EQ(out.verdict, r.verdict) << r.source;
    }
}

// Script objects are set up anew for each run. The first row already calls validateAreaCode twice,
// yet the second row expects count to be 2, from its own two calls. A broken object throws when a
// script touches it and does not stop the run before that.
TEST_F(XfaRun, ScriptObjectsAreReachedByNameFromEveryScript) {
    const std::vector<model::ScriptObject> objects = {
        {"val", "var calls = 0;\n"
                "function validateAreaCode(s) { calls++; return /^[0-9]{3}$/.test(s); }\n"
                "function count() { return calls; }"},
        {"LOVUtils", "function twice(s) { return val.validateAreaCode(s) && "
                     "val.validateAreaCode(s); }\nvar label = 'lists';"},
        {"broken", "this is not JavaScript"},
        {"xfa", "var shadowed = 1;"},  // a reserved name is never replaced
        {"total", "var wins = 1;"},    // a script object's name goes before a node's
    };
    struct Row {
        const char* source;
        const char* result;
    };
    // Members are looked up by name and never evaluated as code, so keys such as '1 + 1' and
    // 'calls = 5' read as undefined.
    const std::vector<Row> rows = {
        {"val.validateAreaCode('613') + ',' + val.validateAreaCode('61')", "true,false"},
        {"LOVUtils.twice('416') + ':' + val.count()", "true:2"},
        {"LOVUtils.label = 'other'; LOVUtils.label", "other"},
        {"typeof val.missing + ',' + ('count' in val) + ',' + ('missing' in val)",
         "undefined,true,false"},
        {"typeof val['1 + 1'] + typeof val['calls = 5']", "undefinedundefined"},
        {"typeof xfa.host + ',' + typeof xfa.shadowed", "object,undefined"},
        {"total.wins", "1"},
        {"try { broken.x; 'no' } catch (e) { 'thrown' }", "thrown"},
    };
    for (const auto& r : rows) {
        Script s = js(r.source);
        // The list is copied because the Script is moved into the run, and the next row needs the
        // objects again.
        s.objects = objects;
        auto out = session.run(std::move(s));
        EXPECT_FALSE(out.error) << r.source << ": " << out.error.value_or("");
        EXPECT_EQ(out.result.value_or("<none>"), r.result) << r.source;
    }
    // Without the objects, the names are unknown, as before.
    auto out = session.run(js("val.validateAreaCode('613')"));
    ASSERT_TRUE(out.error);
    EXPECT_NE(out.error->find("val"), std::string::npos) << *out.error;
}

TEST_F(XfaRun, TheCaptionPropertyReadsItsPlacement) {
    XfaNode right = node("right", kField);
    right.caption_placement = "right";
    XfaNode top = node("top", kField);
    top.caption_placement = "top";
    const XfaNode root = numbered(node("form1", kSubform, {right, top, node("bare", kField)}));
    struct Row {
        const char* source;
        const char* result;
    };
    // A bracketed class name is matched after trimming blanks. Writing the placement is silently
    // ignored, so it still reads right afterwards. A field without a caption gives empty text, an
    // unknown class gives null, and resolveNodes finds no caption nodes.
    const Row rows[] = {
        {"right.resolveNode('#caption').placement", "right"},
        {"top.resolveNode(' #caption ').placement + ',' + top.caption.placement", "top,top"},
        {"this.resolveNode('#caption').placement", "right"},
        // Other properties, and a field without a caption, take what a script does with them.
        {"String(bare.resolveNode('#caption').placement) + '|' + (right.resolveNode('#font') !== null)",
         "|true"},
        {"right.resolveNode('#caption').placement = 'left'; right.resolveNode('#caption').placement",
         "right"},
        {"String(right.resolveNode('#nothing')) + ',' + right.resolveNodes('#caption').length",
         "null,0"},
    };
    for (const auto& r : rows) {
        // The form is copied for every row, so the row that assigns to the placement cannot affect
        // the ones after it.
        auto out = session.run(js(r.source, "form1[0].right[0]", root));
        EXPECT_FALSE(out.error) << r.source << ": " << out.error.value_or("");
        EXPECT_EQ(out.result.value_or("<none>"), r.result) << r.source;
    }
}

TEST_F(XfaRun, NodeValuesAndProperties) {
    XfaNode a = node("a", kField, {}, "0042");
    a.numeric = true;
    XfaNode b = node("b", kField, {}, "3.10");
    b.numeric = true;
    XfaNode c = node("c", kField, {}, "+5");
    c.numeric = true;
    XfaNode d = node("d", kField, {}, "12");  // text field
    XfaNode z = node("z", kField, {}, "0");
    z.numeric = true;
    // Date, util and value are field names that clash with names scripts already have. The checks
    // below pin down which meaning wins in each case.
    XfaNode form = numbered(node("form1", kSubform,
                                 {a, b, c, d, z, node("Date", kField), node("util", kField),
                                  node("value", kField), node("f", kField)}));
    // Works like result_of, but on this form and with f as the node that this stands for.
    auto run = [&](const std::string& src) {
        auto out = session.run(js(src, "form1[0].f[0]", form));
        return out.error ? "error: " + *out.error : out.result.value_or("<none>");
    };
    // A numeric field yields a number only if its text is a plain number. 3.10 becomes 3.1 and 0
    // stays a number, but a leading zero or a plus sign would be lost, so 0042 and +5 stay
    // strings. A text field stays a string even when it holds 12.
    EXPECT_EQ(run("typeof a.rawValue + ':' + a.rawValue"), "string:0042");
    EXPECT_EQ(run("typeof b.rawValue + ':' + b.rawValue"), "number:3.1");
    EXPECT_EQ(run("typeof c.rawValue + ':' + c.rawValue"), "string:+5");
    EXPECT_EQ(run("typeof d.rawValue"), "string");
    EXPECT_EQ(run("typeof z.rawValue + ':' + z.rawValue"), "number:0");
    EXPECT_EQ(run("f.rawValue === null && f.isNull"), "true");
    // Reserved and table names.
    EXPECT_EQ(run("typeof Date.now"), "function");
    EXPECT_EQ(run("typeof util.printf"), "function");
    // The property value of the node goes before the field of that name, which can still be
    // reached through resolveNode.
    EXPECT_EQ(run("this.value === null && xfa.resolveNode('value').name"), "value");
    EXPECT_EQ(run("('anything' in this) && this.length === undefined"), "true");
    // Each access makes a new object for the same node, so identity cannot be used to compare
    // nodes. The event target check below compares somExpression instead.
    EXPECT_EQ(run("this.parent.a === this.parent.a"), "false");
    // Outside strict mode a write to a read-only property does nothing. The strict-mode check
    // further down expects a TypeError for the same kind of write.
    EXPECT_EQ(run("this.name = 'x'; this.name"), "f");
    EXPECT_EQ(run("'[' + this.font.size + ']'"), "[]");
    EXPECT_EQ(run("this.caption.value"), "");
    EXPECT_EQ(run("String(a) + a.toString()"), "00420042");
    EXPECT_EQ(run("event.target.name + (event.target.somExpression == this.somExpression)"),
              "ftrue");
    // The parts in order are Acrobat, Exchange-Pro, 11, en, 24, ENU and UNIX. The version of
    // xfa.host and that of app differ, and so do their languages.
    EXPECT_EQ(run("xfa.host.name + xfa.host.appType + xfa.host.version + xfa.host.language + "
                  "app.viewerVersion + app.language + xfa.host.platform"),
              "AcrobatExchange-Pro11en24ENUUNIX");
    EXPECT_EQ(run("'use strict'; xfa.host.name = 'x'; 1"), "error: TypeError: not writable");
    // The pages come from the session's arguments and not from the call: page(7) still gives 3.
    // The height is 0.
    EXPECT_EQ(run("xfa.layout.page(7) + ':' + xfa.layout.absPage() + ':' + xfa.layout.h(1) + ':' "
                  "+ xfa.host.numPages"),
              "3:2:0:5");
    EXPECT_EQ(run("app.setTimeOut('x', 1)"), "<none>");
    EXPECT_EQ(run("this.className + this.parent.className + xfa.form.className"),
              "fieldsubformform");
}

TEST_F(XfaRun, Effects) {
    // Three effects are expected from four statements' worth of calls, because the presence value
    // Hidden with a capital letter records nothing. The two boxes return 1 each, which makes the
    // result 2. Only the message text reaches the effect, and a call without arguments gives empty
    // text.
    auto out = session.run(js("this.presence = 'Hidden'; this.access = 'readOnly';"
                              "xfa.host.messageBox('Done', 'Title', 3, 2) + app.alert()"));
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.result, "2");
    ASSERT_EQ(out.effects.size(), 3u);
    EXPECT_EQ(out.effects[0], XfaEffect(effect::SetAccess{"form1[0].button[0]", "readOnly"}));
    EXPECT_EQ(out.effects[1], XfaEffect(effect::MessageBox{"Done"}));
    EXPECT_EQ(out.effects[2], XfaEffect(effect::MessageBox{""}));

    // The menu item print leaves no effect, while SaveAs becomes a Save. The reset list is split
    // at commas, trimmed and freed of duplicates. A focus target that resolves is recorded by its
    // full SOM, whether given as node or name; one that does not is passed on as written. Console
    // output is kept apart from the effects.
    out = session.run(js("app.execMenuItem('print'); app.execMenuItem('SaveAs');"
                         "xfa.host.resetData('a, b,a'); xfa.host.setFocus('nosuch');"
                         "xfa.host.setFocus(total); xfa.host.setFocus('total');"
                         "console.println('hi')"));
    ASSERT_FALSE(out.error) << *out.error;
    ASSERT_EQ(out.effects.size(), 5u);
    EXPECT_EQ(out.effects[0], XfaEffect(effect::Save{}));
    EXPECT_EQ(out.effects[1], XfaEffect(effect::ResetData{{"a", "b"}}));
    EXPECT_EQ(out.effects[2], XfaEffect(effect::SetFocus{"nosuch"}));
    EXPECT_EQ(out.effects[3], XfaEffect(effect::SetFocus{"form1[0].total[0]"}));
    EXPECT_EQ(out.effects[4], XfaEffect(effect::SetFocus{"form1[0].total[0]"}));
    EXPECT_EQ(out.console_lines, std::vector<std::string>{"hi"});
}

TEST_F(XfaRun, OrderForm) {
    // The new instance is visible to the same script at once: the manager counts four and so does
    // the resolver. Its quantity is null, which join writes as nothing, hence the two bars side by
    // side.
    auto out = session.run(js("var n = _items.addInstance();"
                              "[n.somExpression, n.qty.rawValue, _items.count,"
                              " xfa.resolveNodes('items[*].qty').length].join('|')"));
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.result, "form1[0].items[3]||4|4");
    ASSERT_EQ(out.effects.size(), 1u);
    EXPECT_EQ(out.effects[0], XfaEffect(effect::AddInstance{"form1[0].items[3]"}));

    EXPECT_EQ(result_of(session, "xfa.resolveNodes('items[*].qty').length"), "3");
    // A write through a chain of unknown properties is swallowed and leaves no effect. The number
    // written to total is recorded as the text 5.
    out = session.run(js("this.border.fill.color.value = 'red'; total.rawValue = 5; "
                         "xfa.host.setFocus('nosuch'); total.rawValue"));
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.result, "5");
    ASSERT_EQ(out.effects.size(), 2u);
    EXPECT_EQ(out.effects[0], XfaEffect(effect::SetValue{"form1[0].total[0]", "5"}));
    EXPECT_EQ(out.effects[1], XfaEffect(effect::SetFocus{"nosuch"}));
    EXPECT_EQ(result_of(session, "extra.presence + pay.className"), "hiddenexclGroup");
}

TEST_F(XfaRun, InstanceManagers) {
    struct Row {
        const char* source;
        const char* result;
    };
    // Counts are truncated, so 2.9 becomes 2. Negative, missing and NaN counts leave the three
    // instances alone, and a numeric string is accepted. Removing an instance renumbers those
    // after it. A list taken from items.all is a snapshot: it keeps its length of 3 after an
    // addition, while a new one has 4. Removing index 3 of three instances changes nothing.
    const std::vector<Row> rows = {
        {"_items.setInstances(2.9); _items.count", "2"},
        {"_items.setInstances(5000); _items.count", "10"},  // the set's maximum
        {"_items.setInstances(-1); _items.setInstances(); _items.count = NaN; _items.count", "3"},
        {"_items.count = '5'; _items.count", "5"},
        {"var l = xfa.resolveNodes('items[*]'); [l.item(1.7).index, l.item(-1), l.item(),"
         " l.item(NaN), l.item(3)].join(',')",
         "1,,,,"},
        {"_items.removeInstance(0); var l = xfa.resolveNodes('items[*]');"
         "l.item(0).somExpression + ' ' + l.item(1).somExpression + ' ' + l.item(1).qty.rawValue",
         "form1[0].items[0] form1[0].items[1] 3"},
        {"var m = _items; [m.min, m.max, m.className, Object.keys(m).join()].join('|')",
         "1|10|instanceManager|addInstance,insertInstance,removeInstance,setInstances,"
         "moveInstance"},
        {"var m = _items; m.max = 99; m.moveInstance(0, 2); m.max", "10"},
        {"var l = items.all; _items.addInstance(); l.length + ':' + items.all.length", "3:4"},
        {"items.instanceManager.count + this._nosuch", "NaN"},
        {"_items.removeInstance(3); _items.count", "3"},
        {"total.instanceManager.addInstance()", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(result_of(session, r.source), r.result) << r.source;
}

TEST_F(XfaRun, Errors) {
    EXPECT_THAT(result_of(session, "util.setProvinceBasedOnCountry('x')"),
                ::testing::StartsWith("error: TypeError"));
    // The evaluated text is 2 + 262145 characters long, just above 256 KiB (262144), so the limit
    // on source size holds for eval as well.
    EXPECT_THAT(result_of(session, "eval('1;' + ' '.repeat(262145))"),
                ::testing::HasSubstr("too long"));
    // The engine itself stops this loop, so the run fails without being abandoned. Effects
    // recorded before the error are kept, here the two value changes.
    auto out = session.run(js("this.rawValue = 1; total.rawValue = 2; while (true) {}"));
    ASSERT_TRUE(out.error);
    EXPECT_THAT(*out.error, ::testing::HasSubstr("RangeError"));
    EXPECT_FALSE(out.abandoned);
    EXPECT_EQ(out.effects.size(), 2u);
}

// --- the worker ----------------------------------------------------------------------------

TEST(XfaSession, Texts) {
    EXPECT_EQ(xfa_session::start_text(10s), "the script engine took longer than 10 s to start");
    EXPECT_EQ(xfa_session::start_text(20s), "the script engine took longer than 20 s to start");
    // The start text shows whole seconds, the overrun text one decimal. Other tests compare
    // against the exact overrun wording.
    EXPECT_EQ(xfa_session::overrun_text(3s), "the script ran longer than 3.0 s and was abandoned");
    EXPECT_EQ(xfa_session::overrun_text(6s), "the script ran longer than 6.0 s and was abandoned");
    EXPECT_EQ(xfa_session::overrun_text(1s), "the script ran longer than 1.0 s and was abandoned");
}

TEST(XfaSession, WorkerLifetime) {
    // Workers of earlier tests' sessions end on their own, soon after.
    ASSERT_TRUE(wait_for_threads(0, 30s));
    const std::size_t before = 0;
    {
        XfaSession s("", 0, 1);
        EXPECT_EQ(result_of(s, "1"), "1");
        // The worker stays alive between runs, waiting for the next script, so it can still be
        // counted after the result has arrived.
        EXPECT_EQ(session_threads(), before + 1);
        EXPECT_EQ(result_of(s, "2"), "2");
        EXPECT_EQ(session_threads(), before + 1);  // the second run reuses it
    }
    // The session's end does not guarantee that its thread is already gone, so the test waits for
    // it instead of checking once.
    EXPECT_TRUE(wait_for_threads(before, 10s));
}

// The worker carries its short name while it runs a script, not only while it waits: a
// thread of that name is seen running while a long script is under way.
TEST(XfaSession, TheWorkersKernelNameShowsWhileAScriptRuns) {
    XfaSession s("", 0, 1);
    // A first short run makes sure the worker exists and has its name before the polling starts.
    ASSERT_EQ(result_of(s, "1"), "1");
    auto running_worker = [] {
        DIR* d = opendir("/proc/self/task");
        if (d == nullptr) return false;
        bool seen = false;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            // "pid (name) state ...": the name may hold spaces, the state follows the last ')'.
            std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
                continue;
            // For a line such as "123 (quorvant-xfa-se) R 1" the text between the brackets is the
            // name, and the state letter stands two characters after the last bracket. The
            // condition above has already made sure that this position lies inside the line. R
            // means running or ready to run.
            seen = seen || (line.substr(open + 1, close - open - 1) == "quorvant-xfa-se" &&
                            line[close + 2] == 'R');
        }
        closedir(d);
        return seen;
    };
    // The script runs from a second thread so that this one is free to watch. Its 900000 rounds
    // stay below the loop limit of 1000000 set by js(), so it lasts a while but still completes.
    auto run = std::async(std::launch::async, [&] {
        return result_of(s, "var t = 0; for (var i = 0; i < 900000; i++) { t += i % 7; } t > 0");
    });
    bool seen = false;
    while (run.wait_for(2ms) != std::future_status::ready) seen = seen || running_worker();
    EXPECT_EQ(run.get(), "true");
    EXPECT_TRUE(seen);
}

TEST(XfaSession, FormCalc) {
    XfaSession s("", 0, 1);
    Script f = js("1 + 2");
    f.formcalc = true;
    auto out = s.run(std::move(f));
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.result, "3");
    // Here a numeric result carries a verdict: 3 counts as true. In the JavaScript runs a number
    // gives none.
    EXPECT_EQ(out.verdict, true);
    // One byte over the limit of 256 * 1024 = 262144. The message shows the size in whole KiB,
    // which is why both figures read 256.
    Script big = js(std::string(262'145, ' '));
    big.formcalc = true;
    out = s.run(std::move(big));
    EXPECT_EQ(out.error, "the script is too long (256 KiB; the limit is 256 KiB)");
    // 262143 blanks and one digit make exactly 262144 characters, the longest source that is still
    // accepted.
    Script edge = js(std::string(262'143, ' ') + "1");
    edge.formcalc = true;
    out = s.run(std::move(edge));
    EXPECT_FALSE(out.error) << *out.error;
    Script bad = js("1 +");
    bad.formcalc = true;
    out = s.run(std::move(bad));
    ASSERT_TRUE(out.error);
    EXPECT_THAT(*out.error, ::testing::StartsWith("line 1: "));
}

TEST(XfaSession, FormCalcScriptObjectsAreReachedByName) {
    // Functions of FormCalc objects are found without regard to case, as FOUR and sum3 show.
    // Inside the object four calls its neighbour twice by its bare name.
    const std::vector<model::ScriptObject> objects = {
        {"calc", "func twice(n) do return 2 * n endfunc\n"
                 "func four(n) do return twice(twice(n)) endfunc"},
        {"Utils", "var x = 1\nfunc Sum3(a, b, c) do a + b + c endfunc"},
        {"broken", "func ("},
    };
    struct Row {
        const char* source;
        const char* result;  // or the error's start
        bool error;
    };
    // In the row with a second twice, calc.four(3) uses the object's own function and gives 12,
    // then twice(5) uses the script's and adds 0. A variable named calc hides the object. The
    // broken object reports its error when it is called, with its name in front.
    const Row rows[] = {
        {"calc.twice(21)", "42", false},
        {"calc.FOUR(3)", "12", false},
        {"Utils.sum3(1, 2, 3)", "6", false},
        // The object's neighbours go before the script's own function of the same name, which
        // is the script's again afterwards.
        {"func twice(n) do return 0 endfunc\ncalc.four(3) + twice(5)", "12", false},
        {"var calc = 1\ncalc.twice(2)", "1 has no method twice", true},
        {"calc.missing(1)", "script object calc has no function missing", true},
        {"broken.f()", "script object broken: line 1", true},
    };
    // One session serves the whole table, so the rows that end in an error must leave it usable
    // for those after them.
    XfaSession s("", 0, 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source);
        Script f = js(r.source);
        f.formcalc = true;
        f.objects = objects;
        auto out = s.run(std::move(f));
        if (r.error) {
            ASSERT_TRUE(out.error) << out.result.value_or("");
            EXPECT_THAT(*out.error, ::testing::StartsWith(r.result));
        } else {
            EXPECT_FALSE(out.error) << out.error.value_or("");
            EXPECT_EQ(out.result.value_or("<none>"), r.result);
        }
    }
    // Without the objects the name is unknown, as before.
    Script f = js("calc.twice(21)");
    f.formcalc = true;
    EXPECT_TRUE(s.run(std::move(f)).error);
}

// FormCalc reaches the form's JavaScript script objects: their functions are called and their
// variables read in one context of the run, values crossing as FormCalc holds them.
TEST(XfaSession, FormCalcReachesJavaScriptScriptObjects) {
    // The third member marks an object as JavaScript. calc leaves it out and is FormCalc, so the
    // rows also mix both languages in one script.
    const std::vector<model::ScriptObject> objects = {
        {"JsUtil",
         "var v = 7, label = 'seven', nothing = null, yes = true, no = false, calls = 0;\n"
         "function twice(n) { calls++; return 2 * n; }\n"
         "function kind(x) { return x === null ? 'null' : typeof x; }\n"
         "function join(a, b) { return a + '|' + b; }\n"
         "function odd() { return [1 / 0, NaN, undefined]; }\n"
         "function inf() { return -1 / 0; }\n"
         "function shown() { return { toString: function () { return 'shown'; } }; }\n"
         "function boom() { throw new Error('out of range'); }\n"
         "function spin() { for (;;) {} }\n"
         "function big() { var s = 'ab'; while (s.length < 2000000) s += s; return s; }\n"
         "function setTotal(n) { xfa.form.form1.total.rawValue = n; return 'set'; }",
         true},
        {"Note", "var value = 'hello';", true},
        {"broken", "this is not JavaScript", true},
        {"calc", "func twice(n) do return 2 * n endfunc"},
    };
    struct Row {
        const char* source;
        const char* result;  // or the error's start
        bool error;
    };
    // Booleans cross as 1 and 0. A missing variable, a function read as a variable and an infinite
    // number all arrive as null, while an array or object arrives as its text. A node passed as an
    // argument arrives as its value, so total is a number. The rows for spin and big expect an
    // empty prefix, which accepts whatever error text comes: big doubles its string to 2097152
    // characters before returning it.
    const Row rows[] = {
        {"JsUtil.twice(21)", "42", false},
        {"JsUtil.v + 1", "8", false},
        {"JsUtil.label", "seven", false},
        {"Concat(JsUtil.yes, JsUtil.no)", "10", false},
        {"Concat(JsUtil.kind(1.5), JsUtil.kind(\"a\"), JsUtil.kind(null), JsUtil.kind(total))",
         "numberstringnullnumber", false},
        {"JsUtil.join(1.5, \"x\")", "1.5|x", false},
        {"Concat(JsUtil.nothing == null, JsUtil.missing == null, JsUtil.twice == null, "
         "JsUtil.inf() == null, JsUtil.odd() == null)",
         "11110", false},
        {"JsUtil.odd()", "Infinity,NaN,", false},
        {"JsUtil.shown()", "shown", false},
        {"Note.value", "hello", false},
        {"calc.twice(2) + JsUtil.twice(3)", "10", false},
        // Within one run the object keeps its state.
        {"JsUtil.twice(1)\nJsUtil.twice(1)\nJsUtil.calls", "2", false},
        // What a function does to the form shows in the script that called it.
        {"JsUtil.setTotal(12)\ntotal + 1", "13", false},
        // A variable of the script goes before the object.
        {"var JsUtil = 5\nJsUtil + 1", "6", false},
        {"JsUtil.boom()", "Error: out of range", true},
        {"JsUtil.nothere(1)", "script object JsUtil has no function nothere", true},
        {"JsUtil.label(1)", "script object JsUtil has no function label", true},
        {"broken.f()", "SyntaxError", true},
        {"broken.x", "SyntaxError", true},
        {"JsUtil.spin()", "", true},
        {"JsUtil.big()", "", true},
    };
    // The same session also has to survive the endless loop in spin, because the check after the
    // table runs one more script on it and expects its effect.
    XfaSession s("", 0, 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source);
        Script f = js(r.source);
        f.formcalc = true;
        f.objects = objects;
        auto out = s.run(std::move(f));
        if (r.error) {
            ASSERT_TRUE(out.error) << out.result.value_or("");
            EXPECT_THAT(*out.error, ::testing::StartsWith(r.result));
        } else {
            EXPECT_FALSE(out.error) << out.error.value_or("");
            EXPECT_EQ(out.result.value_or("<none>"), r.result);
        }
    }
    // The effects of a function are the run's.
    Script f = js("JsUtil.setTotal(12)");
    f.formcalc = true;
    f.objects = objects;
    const auto out = s.run(std::move(f));
    ASSERT_EQ(out.effects.size(), 1u);
    EXPECT_EQ(out.effects[0].first(), "form1[0].total[0]");
}

TEST(XfaSession, AnOverrunIsAbandonedAndTheSessionStaysDead) {
    XfaSession s("", 0, 1);
    // The pattern backtracks exponentially on forty letters without a b, and the catch inside the
    // endless loop swallows errors thrown by the match. That leaves the wall-clock limit to end
    // the run.
    Script slow = js("var r = /(a+)+b/, t = 'a'.repeat(40), n = 0;"
                     "for (;;) { try { r.test(t); } catch (e) { n++; } }");
    slow.limit = 3s;
    auto out = s.run(std::move(slow));
    EXPECT_TRUE(out.abandoned);
    EXPECT_EQ(out.error, "the script ran longer than 3.0 s and was abandoned");
    // After an overrun the session runs nothing more. Even this trivial script gets the abandoned
    // flag and the earlier message back.
    out = s.run(js("1"));
    EXPECT_TRUE(out.abandoned);
    EXPECT_EQ(out.error, "the script ran longer than 3.0 s and was abandoned");
}

// Fan-out recursion and a doubling string end at the instruction budget or the heap cap, so an
// abandoned worker does not stay busy for the rest of the session.
TEST(XfaSession, AbandonedWorkersEnd) {
    ASSERT_TRUE(wait_for_threads(0, 30s));
    const std::size_t before = 0;
    // Taken before the two runs, as the baseline for the memory check at the end.
    const std::uint64_t rss = resident_kib();
    // The first script makes two calls per level. At depth 60 that is about 2 to the power of 61
    // calls, though the depth stays below the recursion limit of 256. The second doubles its
    // string without end.
    for (const char* src : {"function f(n) { if (n > 0) { f(n - 1); f(n - 1); } } f(60)",
                            "var s = 'ab'; for (;;) s += s"}) {
        XfaSession s("", 0, 1);
        Script run = js(src);
        // With so short a limit either the session gives up or the engine fails first, depending
        // on the machine. Both outcomes are accepted below; what counts is that the workers end.
        run.limit = 100ms;
        auto out = s.run(std::move(run));
        if (out.abandoned) {
            EXPECT_THAT(*out.error, ::testing::HasSubstr("abandoned"));
        } else {
            EXPECT_TRUE(out.error);
        }
    }
    EXPECT_TRUE(wait_for_threads(before, 30s));
    // The figures are in KiB, so the process may grow by less than 400 MiB over the baseline.
    EXPECT_LT(resident_kib(), rss + 400 * 1024);
}

TEST(XfaSession, ResolveLoopOverAHugeFormEnds) {
    std::vector<XfaNode> kids;
    kids.reserve(1000);
    // A thousand subforms with 99 fields each make 100000 nodes below form1. Only the root gets a
    // SOM, set by hand, as the script needs none of the others.
    for (int i = 0; i < 1000; ++i) {
        std::vector<XfaNode> leaves(99, node("y", kField));
        kids.push_back(node("s", kSubform, std::move(leaves)));
    }
    XfaNode root = node("form1", kSubform, std::move(kids));
    root.som = "form1[0]";
    XfaSession s("", 0, 1);
    // No node is named x, so a search has no match to stop at. A million searches over some 100000
    // nodes would be about 10 to the power of 11 visits.
    Script run = js("for (var i = 0; i < 1000000; i++) xfa.resolveNode('$form..x');", "",
                    std::move(root));
    // The limit is raised far above the default so that the engine's own timeout ends the run. The
    // exact error text below tells this apart from an abandoned run.
    run.limit = 120s;
    auto out = s.run(std::move(run));
    EXPECT_EQ(out.error, "RangeError: execution timeout");
}

TEST(XfaSession, EightSessionsAtOnce) {
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, and each thread writes only its own
    // slot, so no lock is needed.
    std::vector<std::string> results(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // Every thread has its own session and so its own worker. Of the three runs the last
            // result stays, and as each run starts from a fresh form the count is 4 every time,
            // not rising.
            XfaSession s("", 0, 1);
            for (int k = 0; k < 3; ++k) results[static_cast<std::size_t>(i)] =
                result_of(s, "_items.addInstance(); total.rawValue = " + std::to_string(i) +
                                 "; _items.count + total.rawValue");
        });
    }
    // The results may be read only after the join. For thread 7 the expected sum is 4 + 7 = 11;
    // another value would mean that the sessions share form state.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)], std::to_string(4 + i));
}

}  // namespace

}  // namespace xfa_js_test

}  // namespace quorvant_js::xfa
