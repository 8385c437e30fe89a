// The XFA script host: its node table, the recording of effects with merging, barriers and
// limits, the notes about them, and how a JavaScript context finds it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "glue.hpp"
#include "run_frame.hpp"
#include "script.hpp"
#include "xfa/js_host.hpp"

#include "quorvant_js/run.hpp"
#include "quorvant_js/xfa/host.hpp"
#include "quorvant_js/xfa/nodes.hpp"
#include "quorvant_js/xfa/model.hpp"

namespace quorvant_js::xfa {

namespace xfa_host_test {

namespace {

using host::XHost;
using model::XfaEffect;
using model::XfaNode;
namespace effect = model::effect;

XfaNode node(std::string name, std::string som, std::uint8_t kind,
             std::vector<XfaNode> children = {}) {
    XfaNode n;
    n.name = std::move(name);
    n.som = std::move(som);
    n.kind = kind;
    n.children = std::move(children);
    return n;
}

constexpr std::uint8_t kSubform = 1;
constexpr std::uint8_t kField = 2;
constexpr std::uint8_t kExclGroup = 3;
constexpr std::uint8_t kDraw = 4;

// form1 › (total, group, label, sub › (qty))
XfaNode order_form() {
    return node("form1", "form1[0]", kSubform,
                {node("total", "form1[0].total[0]", kField),
                 node("group", "form1[0].group[0]", kExclGroup),
                 node("label", "form1[0].label[0]", kDraw),
                 node("sub", "form1[0].sub[0]", kSubform,
                      {node("qty", "form1[0].sub[0].qty[0]", kField)})});
}

TEST(XfaHost, TableAndCurrentNode) {
    XfaNode root = order_form();
    root.children[0].presence = "hidden";
    root.children[3].kind = model::kUnknownKind;
    XHost h(root, "form1[0].sub[0].qty[0]", {"Title", 2, 5});
    ASSERT_EQ(h.nodes.size(), 7u);
    EXPECT_EQ(h.nodes[0].name, "form");
    EXPECT_EQ(h.nodes[0].kind, 0);
    EXPECT_FALSE(h.nodes[0].parent);
    EXPECT_EQ(h.nodes[0].children, std::vector<std::size_t>{1});
    EXPECT_EQ(h.nodes[1].name, "form1");
    EXPECT_EQ(h.nodes[1].children, (std::vector<std::size_t>{2, 3, 4, 5}));
    EXPECT_EQ(h.nodes[2].presence, "hidden");
    EXPECT_EQ(h.nodes[3].presence, "visible");
    EXPECT_EQ(h.nodes[3].access, "open");
    EXPECT_EQ(h.nodes[5].kind, 1);  // no known class: a subform
    EXPECT_EQ(h.nodes[6].parent, std::optional<std::size_t>{5});
    EXPECT_EQ(h.current, 6u);
    EXPECT_EQ(h.title, "Title");
    EXPECT_EQ(h.page, 2u);
    EXPECT_EQ(h.page_count, 5u);

    EXPECT_EQ(XHost(order_form(), "nosuch", {}).current, 1u);
    // The synthetic root's empty SOM is never the current node's.
    EXPECT_EQ(XHost(node("", "", kSubform), "", {}).current, 1u);
    EXPECT_EQ(XHost(order_form(), "form1[0]", {}).current, 1u);
}

TEST(XfaHost, DeepAndWideFormsAreCut) {
    // 70 levels below the root: the table keeps those up to 64 below the synthetic root.
    XfaNode deep = node("n", "n", kSubform);
    for (int i = 0; i < 69; ++i) deep = node("n", "n", kSubform, {std::move(deep)});
    XHost h(std::move(deep), "", {});
    EXPECT_EQ(h.nodes.size(), 65u);
    EXPECT_TRUE(h.nodes.back().children.empty());

    XfaNode wide = node("w", "w", kSubform);
    wide.children.resize(200'005, node("c", "c", kField));
    XHost w(std::move(wide), "", {});
    EXPECT_EQ(w.nodes.size(), host::kMaxNodes);
    EXPECT_EQ(w.nodes[1].children.size(), host::kMaxNodes - 2);
}

TEST(XfaHost, ValuesMergeUntilABarrier) {
    XHost h(order_form(), "", {});
    // Three sets of one value: one effect, at the first set's position, with the last value.
    h.push(effect::Beep{});
    EXPECT_TRUE(h.set_value(2, "1"));
    h.push(effect::Print{});
    EXPECT_TRUE(h.set_value(2, "2"));
    EXPECT_TRUE(h.set_value(2, "3"));
    ASSERT_EQ(h.effects.size(), 3u);
    EXPECT_EQ(h.effects[1], XfaEffect(effect::SetValue{"form1[0].total[0]", "3"}));
    EXPECT_EQ(h.nodes[2].value, "3");

    // A barrier between two sets of the same field keeps both.
    XHost b(order_form(), "", {});
    EXPECT_TRUE(b.set_value(2, "a"));
    b.push(effect::AddInstance{"form1[0].sub[1]"});
    EXPECT_TRUE(b.set_value(2, "b"));
    EXPECT_TRUE(b.set_value(2, "c"));
    ASSERT_EQ(b.effects.size(), 3u);
    EXPECT_EQ(b.effects[0].second(), "a");
    EXPECT_EQ(b.effects[1].code(), XfaEffect::Code::add_instance);
    EXPECT_EQ(b.effects[2].second(), "c");
    EXPECT_EQ(b.barrier, 2u);
    // Reset and removal are barriers too; the keys of presence, access and value differ.
    b.push(effect::ResetData{{"x"}});
    b.set_state(3, effect::SetPresence{"form1[0].group[0]", "hidden"});
    b.set_state(3, effect::SetAccess{"form1[0].group[0]", "readOnly"});
    b.set_state(3, effect::SetPresence{"form1[0].group[0]", "invisible"});
    ASSERT_EQ(b.effects.size(), 6u);
    EXPECT_EQ(b.effects[4], XfaEffect(effect::SetPresence{"form1[0].group[0]", "invisible"}));
    EXPECT_EQ(b.effects[5], XfaEffect(effect::SetAccess{"form1[0].group[0]", "readOnly"}));
    EXPECT_EQ(b.nodes[3].presence, "invisible");
    EXPECT_EQ(b.nodes[3].access, "readOnly");
    // An effect of another kind changes no state.
    b.set_state(3, effect::Beep{});
    EXPECT_EQ(b.effects.size(), 6u);
}

TEST(XfaHost, ValuesOnlyOnFieldsAndGroups) {
    XHost h(order_form(), "", {});
    h.nodes[6].removed = true;
    h.nodes[2].formatted = "$1.00";
    for (std::size_t n : {0u, 1u, 4u, 5u, 6u, 99u}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(h.set_value(n, "x"));
    }
    EXPECT_TRUE(h.effects.empty());
    EXPECT_TRUE(h.set_value(3, "on"));
    EXPECT_TRUE(h.set_value(2, "5"));
    EXPECT_FALSE(h.nodes[2].formatted);  // later reads of the formatted value give the raw one

    // 70,000 characters (two bytes each): the first 65,536 are stored and recorded.
    std::string value;
    for (int i = 0; i < 70'000; ++i) value += "\xC3\xA9";
    EXPECT_TRUE(h.set_value(2, value));
    EXPECT_EQ(h.nodes[2].value.size(), 65'536u * 2);
    EXPECT_EQ(h.effects[1].second().size(), 65'536u * 2);
    EXPECT_THAT(h.notes(), ::testing::ElementsAre(
                               "the script set 1 value(s) longer than 65536 characters; they were cut"));
}

TEST(XfaHost, MessagesAndTextLimits) {
    XHost h(order_form(), "", {});
    for (int i = 0; i < 101; ++i) h.push(effect::MessageBox{"m"});
    EXPECT_EQ(h.effects.size(), 100u);
    EXPECT_EQ(h.messages_dropped, 1u);
    EXPECT_THAT(h.notes(), ::testing::ElementsAre(
                               "the script showed more than 100 messages; 1 more were left out"));

    XHost m(order_form(), "", {});
    m.push(effect::MessageBox{std::string(5'000, 'a')});
    m.push(effect::OpenUrl{std::string(4'096, 'u')});
    m.push(effect::SetFocus{std::string(4'097, 'f')});
    ASSERT_EQ(m.effects.size(), 3u);
    EXPECT_EQ(m.effects[0].first(), std::string(4'096, 'a') + "\xE2\x80\xA6");
    EXPECT_EQ(m.effects[1].first(), std::string(4'096, 'u'));
    EXPECT_EQ(m.effects[2].first(), std::string(4'096, 'f') + "\xE2\x80\xA6");
    EXPECT_EQ(m.text_bytes, 4'099u + 4'096u + 4'099u);

    // The effect limit: the 10,001st is dropped; a message past 100 is counted as a message.
    XHost e(order_form(), "", {});
    for (int i = 0; i < 10'001; ++i) e.push(effect::Beep{});
    e.push(effect::MessageBox{"late"});
    EXPECT_EQ(e.effects.size(), 10'000u);
    EXPECT_EQ(e.changes_dropped, 2u);
    EXPECT_EQ(e.messages, 1u);

    // One 32 MiB budget for effect texts and console lines.
    XHost t(order_form(), "", {});
    const std::string url(4'096, 'u');
    for (int i = 0; i < 8'192; ++i) t.push(effect::OpenUrl{url});
    EXPECT_EQ(t.text_bytes, host::kTextBudget);
    t.push(effect::OpenUrl{"x"});
    t.console_line("c");
    t.push(effect::Print{});  // sized 0: still fits
    EXPECT_TRUE(t.set_value(2, "v"));  // refused, yet the node takes values: true
    EXPECT_EQ(t.nodes[2].value, "");
    EXPECT_EQ(t.effects.size(), 8'193u);
    EXPECT_TRUE(t.console_lines.empty());
    EXPECT_EQ(t.text_refused, 3u);

    // Console lines: 1,000 at most, each clipped.
    XHost c(order_form(), "", {});
    for (int i = 0; i < 1'002; ++i) c.console_line(i == 0 ? std::string(4'100, 'l') : "x");
    EXPECT_EQ(c.console_lines.size(), 1'000u);
    EXPECT_EQ(c.console_lines[0].size(), 4'096u + 3);
    EXPECT_EQ(c.console_dropped, 2u);

    // Every note, in order.
    XHost all(order_form(), "", {});
    all.changes_dropped = 3;
    all.messages_dropped = 4;
    all.console_dropped = 5;
    all.text_refused = 6;
    all.values_cut = 7;
    EXPECT_THAT(all.notes(),
                ::testing::ElementsAre(
                    "the script made more than 10000 changes; 3 more were left out",
                    "the script showed more than 100 messages; 4 more were left out",
                    "the script printed more than 1000 console lines; 5 more were left out",
                    "the script's changes and output passed 32 MiB of text; 6 more were left out",
                    "the script set 7 value(s) longer than 65536 characters; they were cut"));
    EXPECT_TRUE(XHost(order_form(), "", {}).notes().empty());
}

TEST(XfaHost, ResetDataSizes) {
    XHost h(order_form(), "", {});
    h.push(effect::ResetData{{"a", std::string(5'000, 'n')}});
    ASSERT_EQ(h.effects.size(), 1u);
    const auto& names = std::get<effect::ResetData>(h.effects[0].payload).names;
    EXPECT_EQ(names[1].size(), 4'096u + 3);
    EXPECT_EQ(h.text_bytes, 1u + 24 + 4'099 + 24);
}

TEST(XfaHost, InstanceOperations) {
    XfaNode root = order_form();
    root.children[3].repeatable = true;
    root.children[3].min_occur = 1;
    root.children[3].children[0].value = "7";
    XHost h(std::move(root), "", {});
    const auto before = h.nodes.size();
    auto added = h.add_instance(1, "sub");
    ASSERT_TRUE(added);
    EXPECT_EQ(h.nodes[*added].som, "form1[0].sub[1]");
    EXPECT_EQ(h.nodes.size(), before + 2);  // the instance and its field, without its value
    EXPECT_EQ(h.nodes[h.nodes[*added].children[0]].value, "");
    EXPECT_EQ(h.nodes[h.nodes[*added].children[0]].som, "form1[0].sub[1].qty[0]");
    h.set_instances(1, "sub", 3);
    EXPECT_EQ(h.instances_added, 2u);
    h.remove_instance(1, "sub", 0);
    EXPECT_TRUE(h.nodes[5].removed);
    EXPECT_EQ(h.nodes[*added].som, "form1[0].sub[0]");
    EXPECT_EQ(h.nodes[h.nodes[*added].children[0]].som, "form1[0].sub[0].qty[0]");
    h.set_instances(1, "sub", 0);  // never below the minimum
    EXPECT_EQ(nodes::instances(h.nodes, 1, "sub").size(), 1u);
    ASSERT_EQ(h.effects.size(), 4u);
    EXPECT_EQ(h.effects[0], XfaEffect(effect::AddInstance{"form1[0].sub[1]"}));
    EXPECT_EQ(h.effects[2], XfaEffect(effect::RemoveInstance{"form1[0].sub[0]"}));
    // A set that is not repeatable does not grow.
    EXPECT_FALSE(h.add_instance(1, "total"));
}

TEST(XfaModel, TextFunctions) {
    EXPECT_THAT(model::reset_names(" a, b,, a "), ::testing::ElementsAre("a", "b"));
    EXPECT_TRUE(model::reset_names("").empty());
    EXPECT_TRUE(model::reset_names(" ,\t, ").empty());
    EXPECT_THAT(model::reset_names("x\xE2\x80\x83,\xC2\xA0y"), ::testing::ElementsAre("x", "y"));
    const auto clipped = model::reset_names(std::string(4'100, 'n') + "," + std::string(4'200, 'n'));
    EXPECT_EQ(clipped.size(), 1u);  // the same name once clipped
    std::string many;
    for (int i = 0; i < 200'001; ++i) many += std::to_string(i) + ",";
    const auto names = model::reset_names(many);
    EXPECT_EQ(names.size(), 200'000u);
    EXPECT_EQ(names.back(), "199999");

    // Characters, not bytes, and no mark when a value is cut.
    const std::string e4096 = [] {
        std::string s;
        for (int i = 0; i < 4'096; ++i) s += "\xC3\xA9";
        return s;
    }();
    EXPECT_EQ(model::clip(e4096), e4096);
    EXPECT_EQ(model::clip(e4096 + "x"), e4096 + "\xE2\x80\xA6");
    auto [v, cut] = model::clip_value(std::string(65'537, 'v'));
    EXPECT_TRUE(cut);
    EXPECT_EQ(v.size(), 65'536u);
    EXPECT_FALSE(model::clip_value(std::string(65'536, 'v')).second);

    model::XfaOutcome o;
    o.notes.push_back("first");
    model::clip_result(o);
    EXPECT_FALSE(o.result);
    o.result = std::string(70'000, 'r');
    model::clip_result(o);
    EXPECT_EQ(o.result->size(), 65'536u);
    EXPECT_THAT(o.notes, ::testing::ElementsAre(
                             "first", "the script's result was longer than 65536 characters; it was cut"));

    // The effect codes the runner dispatches on.
    EXPECT_EQ(XfaEffect(effect::SetValue{}).code(), XfaEffect::Code::set_value);
    EXPECT_EQ(static_cast<int>(XfaEffect(effect::ResetData{}).code()), 6);
    EXPECT_EQ(static_cast<int>(XfaEffect(effect::Relayout{}).code()), 14);
    EXPECT_TRUE(XfaEffect(effect::SetAccess{}).keyed());
    EXPECT_FALSE(XfaEffect(effect::AddInstance{}).keyed());
    EXPECT_TRUE(XfaEffect(effect::RemoveInstance{}).barrier());
    EXPECT_FALSE(XfaEffect(effect::MessageBox{}).barrier());
}

// A native function that reads the XFA host's node count.
duk_ret_t node_count(duk_context* ctx) {
    auto& cell = host::host(ctx);
    const auto shared = cell.shared();
    duk_push_number(ctx, static_cast<double>(shared->nodes.size()));
    return 1;
}

std::string call_node_count(duk_context* ctx) {
    duk_push_c_function(ctx, node_count, 0);
    duk_put_global_string(ctx, "nodeCount");
    if (duk_peval_string(ctx, "nodeCount()") != 0) {
        std::string e = duk::display_text(ctx, -1);
        duk_pop(ctx);
        return e;
    }
    std::string v = duk::display_text(ctx, -1);
    duk_pop(ctx);
    return v;
}

TEST(XfaHost, FoundFromAJavaScriptContext) {
    duk::Heap heap({1'000, 64, kInstructionBudget}, &frame::NoCodeFromStrings::check, nullptr);
    std::string why;
    duk_context* ctx = heap.open(why);
    ASSERT_NE(ctx, nullptr) << why;
    EXPECT_EQ(call_node_count(ctx), "TypeError: the XFA script host is not set up");

    XHost xhost(order_form(), "", {});
    host::Cell cell(xhost);
    {
        const host::Registration registered(heap, cell);
        EXPECT_EQ(call_node_count(ctx), "7");
        // The document host's lookup does not take an XFA host for its own.
        EXPECT_EQ(heap.host(duk::HostKind::document), nullptr);
    }
    EXPECT_EQ(call_node_count(ctx), "TypeError: the XFA script host is not set up");

    // A document run's host is not an XFA host either.
    int document_host = 0;
    heap.set_host(&document_host, duk::HostKind::document);
    EXPECT_EQ(call_node_count(ctx), "TypeError: the XFA script host is not set up");
    heap.set_host(nullptr, duk::HostKind::none);

    // Reads share the host; a recording operation has it alone.
    {
        const auto a = cell.shared();
        const auto b = cell.shared();
        EXPECT_THROW((void)cell.exclusive(), std::logic_error);
    }
    {
        const auto w = cell.exclusive();
        EXPECT_THROW((void)cell.shared(), std::logic_error);
        EXPECT_THROW((void)cell.exclusive(), std::logic_error);
    }
    EXPECT_NO_THROW((void)cell.exclusive());
}

}  // namespace

}  // namespace xfa_host_test

}  // namespace quorvant_js::xfa
