// The form readers on small documents built in the store: widget records, the page walk, the
// root of an unlisted widget, action name lists, option and value lists, chained actions, and
// the form error texts.

#include "quorvant_forms/actions.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace records_test {

namespace {

namespace read = quorvant_forms::read;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
using quorvant_forms::FieldKind;
using quorvant_forms::Widget;

using Entries = std::vector<std::pair<std::string, Object>>;

// The pairs go in one by one in the order written. The tables below lean on that order, since the
// reader takes the first fitting state of an appearance dictionary.
Dict dict(const Entries& entries) {
    Dict d;
    for (const auto& [key, value] : entries)
        d.set(key, value);
    return d;
}

Object name(std::string_view n) {
    return Object::name(n);
}
Object str(std::string s) {
    return Object::string(std::move(s));
}
Object real(double d) {
    return Object::real(d);
}
Object arr(Array a) {
    return Object(std::move(a));
}
// A whole value becomes an integer object and the rest reals, so one list can mix both kinds: 1
// gives integer 1, 20.5 gives real 20.5. A whole value must fit in 64 bits, and infinity must stay
// out because it equals its own floor and would reach the cast. NaN equals nothing, so it would
// come out as a real.
Object nums(std::initializer_list<double> v) {
    Array a;
    for (const double x : v)
        a.push_back(x == std::floor(x) ? Object::integer(static_cast<std::int64_t>(x)) : real(x));
    return arr(std::move(a));
}

// A state dictionary with the keys in the order given.
Object states(std::initializer_list<std::string_view> keys) {
    // The values are null because the state names are read from the keys alone. A row can thus put
    // "b" before "a" and expect "b" to be found first.
    Dict d;
    for (const auto k : keys)
        d.set(k, Object::null());
    return Object(std::move(d));
}

// The defaults are what a widget gives when the entry in question is absent or unusable, so a row
// names just the members that differ, and `{}` means that nothing was taken from the widget.
// Designated initializers must follow the order of declaration here.
struct Expect {
    std::array<double, 4> rect{};
    bool hidden = false;
    bool locked = false;
    bool read_only = false;
    std::optional<std::string> on_state;
    std::optional<std::string> state;
    std::optional<std::string> caption;
    bool round_shape = false;
    std::int64_t rotation = 0;
};

// Each row builds one field with one widget, reads it through widget_record and compares the whole
// record, not just the member the row is about. An entry that leaks into another member therefore
// fails too.
TEST(WidgetRecord, ReadsEachEntryWithItsDefaults) {
    struct Row {
        const char* what;
        FieldKind kind;
        std::uint32_t field_flags;
        Entries widget;
        Expect want;
        bool merged = false; // the field is its own widget
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Document store = Document::new_empty();
    // These objects serve as targets for the rows that write an entry as a reference. They are
    // added before the rows are built, as the rows hold their references.
    const ObjRef hundred = store.add(Object::integer(100));
    const ObjRef yes_name = store.add(name("Yes"));
    const ObjRef four = store.add(nums({1, 2, 30, 40}));
    const ObjRef stream =
        store.add(Object(quorvant_cos::Stream::from_raw(dict({{"BBox", nums({0, 0, 1, 1})}}), {})));
    // Some rows need working out. /F 34 is 32 + 2, the NoView and Hidden bits. /Ff (1 << 32) + 1
    // would become 1, read-only, if cut to 32 bits, so it must be dropped whole. The corners 100
    // 200 50 10 are sorted on each axis into 50 10 100 200. A NaN corner gives way to the other
    // one, so 5 0 NaN 10 becomes 5 0 5 10. /AS counts when written as a name in place, but not
    // through a reference.
    const std::vector<Row> rows = {
        {"four numbers",
         FieldKind::Text,
         0,
         {{"Rect", nums({1, 2, 30, 40})}},
         {.rect = {1, 2, 30, 40}}},
        {"three numbers", FieldKind::Text, 0, {{"Rect", nums({1, 2, 3})}}, {}},
        {"a string among four",
         FieldKind::Text,
         0,
         {{"Rect", arr({Object::integer(0), Object::integer(0), str("x"), Object::integer(10)})}},
         {}},
        {"corners in the other order",
         FieldKind::Text,
         0,
         {{"Rect", nums({100, 200, 50, 10})}},
         {.rect = {50, 10, 100, 200}}},
        {"numbers and the array through references",
         FieldKind::Text,
         0,
         {{"Rect", arr({Object(hundred), Object::integer(0), Object::integer(10), real(20.5)})}},
         {.rect = {10, 0, 100, 20.5}}},
        {"the whole /Rect a reference",
         FieldKind::Text,
         0,
         {{"Rect", Object(four)}},
         {.rect = {1, 2, 30, 40}}},
        {"a NaN second corner",
         FieldKind::Text,
         0,
         {{"Rect", arr({Object::integer(5), Object::integer(0), real(nan), Object::integer(10)})}},
         {.rect = {5, 0, 5, 10}}},
        {"/F 2.5 counts as 0", FieldKind::Text, 0, {{"F", real(2.5)}}, {}},
        {"/F 34 hides", FieldKind::Text, 0, {{"F", Object::integer(34)}}, {.hidden = true}},
        {"/F 32 (NoView) hides",
         FieldKind::Text,
         0,
         {{"F", Object::integer(32)}},
         {.hidden = true}},
        {"/F 2.0 is whole", FieldKind::Text, 0, {{"F", real(2.0)}}, {.hidden = true}},
        {"/F 128 locks", FieldKind::Text, 0, {{"F", Object::integer(128)}}, {.locked = true}},
        {"/F as a name", FieldKind::Text, 0, {{"F", name("Hidden")}}, {}},
        {"check box Off then Yes",
         FieldKind::CheckBox,
         0,
         {{"AP", Object(dict({{"N", states({"Off", "Yes"})}}))}},
         {.on_state = "Yes"}},
        {"radio states in the dictionary's order",
         FieldKind::Radio,
         0,
         {{"AP", Object(dict({{"N", states({"Off", "b", "a"})}, {"D", states({"a"})}}))}},
         {.on_state = "b", .round_shape = true}},
        {"radio with only Off",
         FieldKind::Radio,
         0,
         {{"AP", Object(dict({{"N", states({"Off"})}}))}},
         {.round_shape = true}},
        {"check box whose /N is one stream",
         FieldKind::CheckBox,
         0,
         {{"AP", Object(dict({{"N", Object(stream)}}))}},
         {}},
        {"push button with a state dictionary",
         FieldKind::PushButton,
         0,
         {{"AP", Object(dict({{"N", states({"Off", "Yes"})}}))},
          {"MK", Object(dict({{"CA", str("Send")}}))}},
         {.caption = "Send"}},
        {"text field: no caption",
         FieldKind::Text,
         0,
         {{"MK", Object(dict({{"CA", str("Send")}}))}},
         {}},
        {"/AS written as a name", FieldKind::Text, 0, {{"AS", name("On")}}, {.state = "On"}},
        {"/AS through a reference", FieldKind::CheckBox, 0, {{"AS", Object(yes_name)}}, {}},
        {"the widget's own /Ff",
         FieldKind::Text,
         0,
         {{"Ff", Object::integer(1)}},
         {.read_only = true}},
        {"the field's /Ff", FieldKind::Text, 1, {}, {.read_only = true}},
        {"own /Ff beyond 32 bits",
         FieldKind::Text,
         0,
         {{"Ff", Object::integer((1LL << 32) + 1)}},
         {}},
        {"own /Ff negative", FieldKind::Text, 0, {{"Ff", Object::integer(-1)}}, {}},
        {"own /Ff 1.5", FieldKind::Text, 0, {{"Ff", real(1.5)}}, {}},
        {"merged: only the field's flags count",
         FieldKind::Text,
         0,
         {{"Ff", Object::integer(1)}},
         {},
         true},
        {"radio round without the key", FieldKind::Radio, 0, {}, {.round_shape = true}},
        {"check box with /QVXfaRound true",
         FieldKind::CheckBox,
         0,
         {{"QVXfaRound", Object::boolean(true)}},
         {.round_shape = true}},
        {"check box without it", FieldKind::CheckBox, 0, {}, {}},
        {"check box with it not a boolean",
         FieldKind::CheckBox,
         0,
         {{"QVXfaRound", Object::integer(1)}},
         {}},
        {"text field with it", FieldKind::Text, 0, {{"QVXfaRound", Object::boolean(true)}}, {}},
        {"/MK /R 90",
         FieldKind::Text,
         0,
         {{"MK", Object(dict({{"R", Object::integer(90)}}))}},
         {.rotation = 90}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row works on its own copy, so the field and widget it adds do not pile up, while
        // the references made above still lead to the same objects.
        Document doc = store;
        Dict widget = dict(row.widget);
        Dict field = dict({{"FT", name("Tx")}, {"T", str("f")}});
        ObjRef field_ref;
        ObjRef widget_ref;
        // A merged field and widget are one dictionary under one reference. The field's entries go
        // into the widget first, and the result is then used as both, so `field` also carries the
        // widget's /Ff 1. The row expects read_only to stay false, as the flags passed in are 0
        // and the dictionary's own /Ff is not consulted a second time.
        if (row.merged) {
            for (const auto& [k, v] : field)
                widget.set(k, v);
            field = widget;
            field_ref = widget_ref = doc.add(Object(widget));
        } else {
            // The field is stored first because the widget needs its reference for /Parent. Here
            // the widget's own /Ff and the flags passed in can each make it read-only.
            field_ref = doc.add(Object(field));
            widget.set("Parent", Object(field_ref));
            widget_ref = doc.add(Object(widget));
        }
        // The page index comes from this map, not from the widget dictionary; the 3 must turn up
        // again in the record.
        const read::PageOfWidget pages{{widget_ref, 3}};
        const std::array refs{widget_ref};
        const auto got = read::widget_record(doc, field_ref, row.kind, row.field_flags,
                                             std::nullopt, field, pages, refs);
        // The assertion ends the test when no record came back, which keeps the access to got[0]
        // valid.
        ASSERT_EQ(got.size(), 1u);
        const Widget& w = got[0];
        EXPECT_EQ(w.reference, widget_ref);
        EXPECT_EQ(w.rect, row.want.rect);
        EXPECT_EQ(w.hidden, row.want.hidden);
        EXPECT_EQ(w.locked, row.want.locked);
        EXPECT_EQ(w.read_only, row.want.read_only);
        EXPECT_EQ(w.on_state, row.want.on_state);
        EXPECT_EQ(w.state, row.want.state);
        EXPECT_EQ(w.caption, row.want.caption);
        EXPECT_EQ(w.round_shape, row.want.round_shape);
        EXPECT_EQ(w.rotation, row.want.rotation);
        EXPECT_EQ(w.page, 3u);
        // The reader leaves tab_index at the largest value, whatever the row holds. No row here is
        // a list box, so list_rows has to stay empty; the next test covers the kind that fills it.
        EXPECT_EQ(w.tab_index, std::numeric_limits<std::size_t>::max());
        EXPECT_FALSE(w.list_rows.has_value());
    }
}

// Four references go in and two records come out: the integer and the absent object give nothing,
// while the stream counts through its dictionary. The stream was stored after `first` but is named
// before it, so the result shows that the order of the references decides.
TEST(WidgetRecord, PassesOverWhatIsNoDictionaryAndKeepsTheOrder) {
    Document doc = Document::new_empty();
    // /TI 2 is the first row shown, and must come back as top_index 2.
    const Dict field = dict({{"FT", name("Ch")}, {"TI", Object::integer(2)}});
    const ObjRef field_ref = doc.add(Object(field));
    const ObjRef first = doc.add(Object(dict({{"Rect", nums({0, 0, 10, 10})}})));
    const ObjRef number = doc.add(Object::integer(7));
    const ObjRef missing{9999, 0};
    const ObjRef stream =
        doc.add(Object(quorvant_cos::Stream::from_raw(dict({{"Rect", nums({0, 0, 5, 5})}}), {})));
    const std::array refs{stream, number, missing, first};
    // The empty page map leaves every record without a page, in contrast to the 3 of the table
    // above.
    const auto got =
        read::widget_record(doc, field_ref, FieldKind::List, 0, std::nullopt, field, {}, refs);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].reference, stream);
    EXPECT_EQ(got[0].rect, (std::array<double, 4>{0, 0, 5, 5}));
    EXPECT_EQ(got[1].reference, first);
    for (const auto& w : got) {
        EXPECT_FALSE(w.page.has_value());
        // A list box without /DA is laid out with the default appearance.
        ASSERT_TRUE(w.list_rows.has_value());
        // The two records belong to a plain dictionary and to a stream, so when the first look
        // gives null the object must be the stream, and its dictionary is used instead.
        const auto* widget = doc.get(w.reference.num)->as_dict();
        const Dict& widget_dict = widget ? *widget : doc.get(w.reference.num)->as_stream()->dict;
        // The expected rows are computed with the default appearance passed in directly, which
        // ties the reader's nullopt case to that constant rather than to numbers copied here.
        EXPECT_EQ(*w.list_rows, quorvant_forms::appearance::list_rows_of(doc, read::kDefaultDa,
                                                                         &field, widget_dict));
        EXPECT_EQ(w.list_rows->top_index, 2u);
    }
    // With a /DA of its own the field's size sets the rows.
    const auto sized = read::widget_record(doc, field_ref, FieldKind::List, 0, "/Helv 10 Tf 0 g",
                                           field, {}, std::array{first});
    ASSERT_EQ(sized.size(), 1u);
    ASSERT_TRUE(sized[0].list_rows.has_value());
    // The 10 is the size operand in front of Tf in the appearance string given above.
    EXPECT_DOUBLE_EQ(sized[0].list_rows->font_size, 10.0);
}

// A page tree of store objects: `nodes[i]` becomes object i + 1.
struct Tree {
    Document doc = Document::new_empty();
    std::vector<ObjRef> refs;
};

// Builds `count` objects that may refer to one another in any direction. The callback gets all
// references and the index of the object to make, and returns its content.
Tree tree(std::size_t count,
          const std::function<Object(const std::vector<ObjRef>&, std::size_t)>& node) {
    Tree t;
    // All numbers are allotted before the first object is built. A node can then name itself, an
    // ancestor or a later node, which the looping trees below need.
    for (std::size_t i = 0; i < count; ++i)
        t.refs.push_back(ObjRef{t.doc.allocate_num(), 0});
    for (std::size_t i = 0; i < count; ++i)
        t.doc.set(t.refs[i].num, 0, node(t.refs, i));
    return t;
}

// Turns the references the walk yields into indices of the tree, so a row can state its result as
// {1, 3}. The start goes in as the single entry of a /Kids array, which also lets the root itself
// be a page. A yielded reference from outside the tree would leave no trace in the result.
std::vector<std::size_t> walk(const Tree& t, ObjRef start) {
    std::vector<std::size_t> out;
    read::PageWalk pages(t.doc, Array{Object(start)});
    while (const auto ref = pages.next()) {
        for (std::size_t i = 0; i < t.refs.size(); ++i)
            if (t.refs[i] == *ref) out.push_back(i);
    }
    return out;
}

Object kids_node(std::initializer_list<Object> kids, std::string_view type = "Pages") {
    return Object(dict({{"Type", name(type)}, {"Kids", arr(Array(kids))}}));
}
Object page() {
    return Object(dict({{"Type", name("Page")}}));
}

// Each row describes a small tree by index, with 0 as the root, and lists the indices expected
// from the walk. Objects that are no page must neither appear nor stop the pages after them from
// coming.
TEST(PageWalk, YieldsEachPageOnceInDocumentOrder) {
    struct Row {
        const char* what;
        std::size_t count;
        std::function<Object(const std::vector<ObjRef>&, std::size_t)> node;
        std::vector<std::size_t> want;
    };
    const std::vector<Row> rows = {
        {"kids that refer back to an ancestor",
         4,
         [](const auto& r, std::size_t i) {
             // The walk gives page 1, enters 2 and gives page 3. The root and node 2 itself then
             // come up again inside node 2 and yield nothing, so the result is {1, 3}.
             if (i == 0) return kids_node({Object(r[1]), Object(r[2])});
             if (i == 2) return kids_node({Object(r[3]), Object(r[0]), Object(r[2])});
             return page();
         },
         {1, 3}},
        {"a node with /Kids and /Type /Page is a page",
         3,
         [](const auto& r, std::size_t i) {
             if (i == 0) return kids_node({Object(r[1])});
             // /Type /Page wins over /Kids: node 1 is given as a page and its kid 2 is not
             // entered.
             if (i == 1) return kids_node({Object(r[2])}, "Page");
             return page();
         },
         {1}},
        {"direct entries, missing objects and numbers passed over",
         3,
         [](const auto& r, std::size_t i) {
             // The walk yields references, so the page written directly in the array has none to
             // give. Object 999 does not exist and object 1 is an integer, which leaves 2.
             if (i == 0)
                 return kids_node({page(), Object(ObjRef{999, 0}), Object(r[1]), Object(r[2])});
             if (i == 1) return Object::integer(4);
             return page();
         },
         {2}},
        {"a page listed twice comes once",
         3,
         [](const auto& r, std::size_t i) {
             if (i == 0) return kids_node({Object(r[1]), Object(r[2]), Object(r[1])});
             return page();
         },
         {1, 2}},
        {"/Kids through a reference, and a node without /Type",
         4,
         [](const auto& r, std::size_t i) {
             // The root has no /Type but is entered because of its /Kids, and the array is object
             // 1. Objects 2 and 3 have neither key and still count as pages.
             if (i == 0) return Object(dict({{"Kids", Object(r[1])}}));
             if (i == 1) return arr({Object(r[2]), Object(r[3])});
             return Object(Dict{});
         },
         {2, 3}},
        {"kids that are no array end the level",
         3,
         [](const auto& r, std::size_t i) {
             if (i == 0) return kids_node({Object(r[1]), Object(r[2])});
             // Node 1 offers nothing to walk into, so it ends there, and the walk goes on with its
             // sibling 2.
             if (i == 1)
                 return Object(dict({{"Type", name("Pages")}, {"Kids", Object::integer(3)}}));
             return page();
         },
         {2}},
        {"the root itself a page", 1, [](const auto&, std::size_t) { return page(); }, {0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Tree t = tree(row.count, row.node);
        EXPECT_EQ(walk(t, t.refs[0]), row.want);
    }
}

// Even nodes are page tree nodes and odd ones are pages, so 5,000 objects hold 2,500 pages. Each
// inner node is reached through the one before it, which makes the tree about 2,500 levels deep on
// top of its loops.
TEST(PageWalk, EndsOnAHostileTree) {
    // Every node lists itself, the root and the next node; the last one lists the root again.
    constexpr std::size_t kNodes = 5000;
    const Tree t = tree(kNodes, [](const auto& r, std::size_t i) {
        if (i % 2 == 1) return page();
        // Node 0 lists 0, 0, 1 and 2. Node 4998 lists 4998, 0, 4999 and, as 5000 is past the end,
        // the root again.
        const ObjRef next = i + 1 < r.size() ? r[i + 1] : r[0];
        const ObjRef after = i + 2 < r.size() ? r[i + 2] : r[0];
        return kids_node({Object(r[i]), Object(r[0]), Object(next), Object(after)});
    });
    const auto pages = walk(t, t.refs[0]);
    // The sizes must agree before the loop compares entries: the pages come out as 1, 3, 5 and so
    // on up to 4999.
    ASSERT_EQ(pages.size(), kNodes / 2);
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], 2 * i + 1);
    // Asked again after the end, it stays ended.
    read::PageWalk again(t.doc, Array{Object(t.refs[0])});
    std::size_t n = 0;
    while (again.next())
        ++n;
    EXPECT_EQ(n, kNodes / 2);
    EXPECT_FALSE(again.next().has_value());
}

// A chain of `length` objects, each the /Parent of the one before; object 0 is the widget.
Tree chain(std::size_t length, bool loop_to_start = false) {
    return tree(length, [=](const auto& r, std::size_t i) {
        Dict d = dict({{"T", str("n" + std::to_string(i))}});
        // The last object gets no /Parent and is the top, unless the chain is to loop; then it
        // points back to the widget. A chain of 3 runs 0, 1, 2 and either stops or returns to 0.
        if (i + 1 < r.size())
            d.set("Parent", Object(r[i + 1]));
        else if (loop_to_start)
            d.set("Parent", Object(r[0]));
        return Object(std::move(d));
    });
}

// `want` is the index of the expected root, and nullopt means that the widget has none. The limit
// counts the widget itself: with 64 objects the top at index 63 is found, with 65 nothing is. A
// listed field anywhere above the widget also gives nothing, while the widget's own reference is
// not checked against the list.
TEST(UnlistedRoot, ClimbsToTheTopUnlessTheChainRepeatsOrIsTooLongOrMeetsAListedField) {
    struct Row {
        const char* what;
        std::size_t length;
        bool loop;
        std::vector<std::size_t> listed;
        std::optional<std::size_t> want;
    };
    const std::vector<Row> rows = {
        {"no /Parent: its own root", 1, false, {}, 0},
        {"a plain chain", 4, false, {}, 3},
        {"64 objects with the widget", 64, false, {}, 63},
        {"65 objects with the widget", 65, false, {}, std::nullopt},
        {"a chain of 10,000", 10000, false, {}, std::nullopt},
        {"a loop", 3, true, {}, std::nullopt},
        {"the parent is listed", 3, false, {1}, std::nullopt},
        {"the top is listed", 3, false, {2}, std::nullopt},
        {"the widget itself listed is not looked at", 2, false, {0}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Tree t = chain(row.length, row.loop);
        // The set holds references, so the indices of the row are translated through the tree just
        // built.
        read::Refs listed;
        for (const auto i : row.listed)
            listed.insert(t.refs[i]);
        const auto got = read::unlisted_root(t.doc, t.refs[0], listed);
        if (row.want) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, t.refs[*row.want]);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
    // A widget that is no dictionary at all is its own top.
    Document doc = Document::new_empty();
    const ObjRef number = doc.add(Object::integer(1));
    EXPECT_EQ(read::unlisted_root(doc, number, {}), number);
}

// The two readers differ in how a reference becomes a name. For a reset the object's own /T is
// taken, so `twelve` gives "total" although its parent is "form"; for a hide the callback decides
// and gives "form.total".
TEST(ActionNames, ResetNamesGivePartialNamesAndHideNamesTheReadersFullNames) {
    Document doc = Document::new_empty();
    const ObjRef parent = doc.add(Object(dict({{"T", str("form")}})));
    const ObjRef twelve = doc.add(Object(dict({{"T", str("total")}, {"Parent", Object(parent)}})));
    const ObjRef by_name = doc.add(Object(dict({{"T", name("A B")}})));
    const ObjRef untitled = doc.add(Object(dict({{"FT", name("Tx")}})));
    const ObjRef number = doc.add(Object::integer(3));
    // Four of the eight entries give a name. The integer 5, the dictionary without /T, the
    // reference to a number and the reference to nothing are left out without a gap, and a /T
    // written as a name object works like a string.
    const Array fields = {str("a"),           Object(twelve),         name("b"),
                          Object::integer(5), Object(by_name),        Object(untitled),
                          Object(number),     Object(ObjRef{9999, 0})};
    EXPECT_EQ(read::reset_names(doc, fields), (std::vector<std::string>{"a", "total", "b", "A B"}));

    const Array targets = {Object(twelve), str("x.y"), Object::integer(1)};
    // The callback stands in for the lookup of full names. Where it returns nullopt, as for the
    // integer, the entry is dropped from the list.
    const auto names =
        read::hide_names(targets, [](const Object& entry) -> std::optional<std::string> {
            if (entry.as_ref()) return "form.total";
            if (const auto* s = entry.as_string()) return s->to_text();
            return std::nullopt;
        });
    EXPECT_EQ(names, (std::vector<std::string>{"form.total", "x.y"}));
}

// The script comes from /A, or from /U under /AA when there is no /A. With both, /A wins. Another
// type of action, a widget without actions, a number and an absent object all give nullopt rather
// than an empty script.
TEST(PressScripts, AWidgetsOwnJavaScriptActionOnly) {
    Document doc = Document::new_empty();
    const auto js = [](const char* text) {
        return Object(dict({{"S", name("JavaScript")}, {"JS", str(text)}}));
    };
    const ObjRef a = doc.add(Object(dict({{"A", js("one();")}})));
    const ObjRef up = doc.add(Object(dict({{"AA", Object(dict({{"U", js("two();")}}))}})));
    const ObjRef both = doc.add(Object(dict({{"A", js("first();")}, {"AA", Object(dict({{"U", js("x();")}}))}})));
    const ObjRef uri = doc.add(Object(dict({{"A", Object(dict({{"S", name("URI")}, {"URI", str("x")}}))}})));
    const ObjRef none = doc.add(Object(dict({{"T", str("plain")}})));
    const ObjRef number = doc.add(Object::integer(3));
    EXPECT_EQ(read::press_script(doc, a), "one();");
    EXPECT_EQ(read::press_script(doc, up), "two();");
    EXPECT_EQ(read::press_script(doc, both), "first();");
    EXPECT_EQ(read::press_script(doc, uri), std::nullopt);
    EXPECT_EQ(read::press_script(doc, none), std::nullopt);
    EXPECT_EQ(read::press_script(doc, number), std::nullopt);
    EXPECT_EQ(read::press_script(doc, ObjRef{9999, 0}), std::nullopt);
}

TEST(OptionLists, PairsSinglesAndPassedOverEntries) {
    Document doc = Document::new_empty();
    const ObjRef pair = doc.add(arr({str("r"), str("Referenced")}));
    const ObjRef display = doc.add(str("Shown"));
    const Object opt = arr({
        arr({str("x")}),                             // one entry: passed over
        arr({str("x"), str("Ex")}),                  // export x, display Ex
        str("plain"),                                // both
        name("Named"),                               // both, as its name text
        arr({str("e"), Object::integer(5)}),         // a number inside: passed over
        Object::integer(7),                          // passed over
        Object(pair),                                // through a reference
        arr({name("n"), Object(display), str("z")}), // the first two, each resolved
        arr({}),                                     // empty: passed over
    });
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Five of the nine entries remain, in the order of the array, as pairs of export value and
    // display text. An entry that is a single text fills both halves.
    const Pairs want = {
        {"x", "Ex"}, {"plain", "plain"}, {"Named", "Named"}, {"r", "Referenced"}, {"n", "Shown"}};
    EXPECT_EQ(read::options_of(doc, opt), want);
    // The option list may itself sit behind a reference and must read the same. Anything other
    // than an array gives an empty list, as the string in the next check shows.
    EXPECT_EQ(read::options_of(doc, Object(doc.add(opt))), want);
    EXPECT_TRUE(read::options_of(doc, str("x")).empty());
    EXPECT_EQ(read::display_texts(want),
              (std::vector<std::string>{"Ex", "plain", "Named", "Referenced", "Shown"}));

    const ObjRef c = doc.add(str("c"));
    const Object values =
        arr({str("a"), name("b"), Object::integer(3), Object(c), arr({str("d")})});
    // Strings and names count, written in place or through a reference. The nested array is passed
    // over here, although the option reader accepts arrays of two, and a lone string is not taken
    // as a list of one.
    EXPECT_EQ(read::value_texts(doc, values), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(read::value_texts(doc, str("a")).empty());
}

// The names go out as PDF text strings and must come back unchanged. The empty name keeps its
// place, so the written array has as many entries as the input, and "Straße" shows that text
// beyond ASCII survives.
TEST(OptionLists, NamesWrittenAsTextStringsReadBack) {
    const std::vector<std::string> names = {"a", "Straße", "x.y", ""};
    const Array written = read::pdf_names(names);
    ASSERT_EQ(written.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // A null pointer ends the test here, before the next check dereferences it.
        ASSERT_NE(written[i].as_string(), nullptr);
        EXPECT_EQ(*written[i].as_string(), quorvant_cos::PdfString::text(names[i]));
        EXPECT_EQ(read::text_of(written[i]), names[i]);
    }
    // Read back through the reset-form reader they are the same names.
    Document doc = Document::new_empty();
    EXPECT_EQ(read::reset_names(doc, written), names);
}

using quorvant_forms::actions::Trigger;
using Chains = std::vector<std::pair<Trigger, std::uint64_t>>;

// The number reported for a trigger is how many different actions can be reached through /Next,
// without the first one. When that is zero the trigger is missing from the result instead of being
// listed with 0.
TEST(TriggerChains, CountsTheActionsAfterTheFirst) {
    Document doc = Document::new_empty();
    // Stores a JavaScript action, with /Next if one is given, and returns its reference. Chains
    // are therefore built from the end towards the front.
    auto action = [&](std::optional<Object> next) {
        Dict d = dict({{"S", name("JavaScript")}, {"JS", str("1")}});
        if (next) d.set("Next", *next);
        return doc.add(Object(std::move(d)));
    };
    // first -> [b, c], c -> first again: two follow it.
    const ObjRef first{doc.allocate_num(), 0};
    const ObjRef b = action(std::nullopt);
    const ObjRef c = action(Object(first));
    doc.set(first.num, 0,
            Object(dict({{"S", name("JavaScript")}, {"Next", arr({Object(b), Object(c)})}})));
    const ObjRef lone = action(std::nullopt);
    const ObjRef self{doc.allocate_num(), 0};
    // The one action reachable from here is the action itself, which is not counted as following,
    // so the count is zero.
    doc.set(self.num, 0, Object(dict({{"S", name("JavaScript")}, {"Next", Object(self)}})));
    // a -> d -> e, and a direct /Next dictionary after e.
    const ObjRef e = action(Object(dict({{"S", name("JavaScript")}})));
    const ObjRef d = action(Object(e));
    const ObjRef a = action(Object(d));
    // A chain of 1,500 actions counts 1,000.
    ObjRef tail = action(std::nullopt);
    // Every round puts a new action in front, so `tail` ends up as the head of 1,501 actions. Of
    // the 1,500 that follow it, 1,000 are counted.
    for (int i = 0; i < 1500; ++i)
        tail = action(Object(tail));

    struct Row {
        const char* what;
        Entries widget;
        Entries aa;
        Chains want;
    };
    // /A takes the MouseUp trigger even if it has nothing to report: with `lone` there, the 2 that
    // /U would give does not appear. The result has a fixed order from MouseUp to Blur, whatever
    // the order of keys in /AA. In the last row `b` is listed twice and counts once, and the first
    // action is followed although it is direct and has no /S.
    const std::vector<Row> rows = {
        {"an array with a back reference", {{"A", Object(first)}}, {}, {{Trigger::MouseUp, 2}}},
        {"no /Next: not reported", {{"A", Object(lone)}}, {}, {}},
        {"a /Next to itself: not reported", {}, {{"D", Object(self)}}, {}},
        {"a chain with a direct tail", {}, {{"E", Object(a)}}, {{Trigger::Enter, 3}}},
        {"/A before /AA /U", {{"A", Object(lone)}}, {{"U", Object(first)}}, {}},
        {"/AA /U without /A", {}, {{"U", Object(first)}}, {{Trigger::MouseUp, 2}}},
        {"at most 1,000", {}, {{"Bl", Object(tail)}}, {{Trigger::Blur, 1000}}},
        {"every trigger in order",
         {{"A", Object(a)}},
         {{"Bl", Object(first)},
          {"Fo", Object(a)},
          {"X", Object(first)},
          {"E", Object(a)},
          {"D", Object(first)}},
         {{Trigger::MouseUp, 3},
          {Trigger::MouseDown, 2},
          {Trigger::Enter, 3},
          {Trigger::Exit, 2},
          {Trigger::Focus, 3},
          {Trigger::Blur, 2}}},
        {"a direct first action",
         {{"A", Object(dict({{"Next", arr({Object(b), Object(b)})}}))}},
         {},
         {{Trigger::MouseUp, 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Dict widget = dict(row.widget);
        const Dict aa = dict(row.aa);
        // A row without additional actions passes a null pointer, not an empty dictionary, which
        // is how a widget without /AA is presented.
        EXPECT_EQ(
            quorvant_forms::actions::trigger_chains(doc, widget, row.aa.empty() ? nullptr : &aa),
            row.want);
    }
}

TEST(FormErrorText, QuotesNamesAndKeepsOtherTexts) {
    using FE = quorvant_forms::FormError;
    const auto cos = quorvant_cos::CosError::missing(12);
    struct Row {
        FE error;
        std::string want;
    };
    // Some literals are split because a hex escape in C++ takes every hex digit that follows:
    // "\x7f" joined to "del" would swallow the d and the e. The name with a zero byte needs its
    // length of 9 given, or it would end after "nul".
    const std::vector<Row> rows = {
        {FE::read_only("Total"), "\"Total\" is read-only"},
        {FE::no_fields(), "the document has no form fields"},
        {FE::no_such_field("a.b"), "there is no field named \"a.b\""},
        {FE::no_such_field("say \"hi\" \\ now"), R"(there is no field named "say \"hi\" \\ now")"},
        {FE::no_such_field("t\tr\rn\n"), R"(there is no field named "t\tr\rn\n")"},
        {FE::no_such_field(std::string("nul\0bell\a", 9)),
         R"(there is no field named "nul\u{0}bell\u{7}")"},
        {FE::no_such_field("\x7f"
                           "del"),
         R"(there is no field named "\u{7f}del")"},
        {FE::no_such_field("Stra\xc3\x9f"
                           "e \xc3\xa9t\xc3\xa9"),
         "there is no field named \"Straße été\""},
        {FE::no_such_field("next\xc2\x85line\xe2\x80\xa8"),
         R"(there is no field named "next\u{85}line\u{2028}")"},
        {FE::no_such_field("zero\xe2\x80\x8bwidth"),
         R"(there is no field named "zero\u{200b}width")"},
        {FE::no_such_field("bad \xff byte"), "there is no field named \"bad \xef\xbf\xbd byte\""},
        {FE::no_such_field(""), "there is no field named \"\""},
        {FE::message_of("a field's value is too long"), "a field's value is too long"},
        {FE::refused("The value entered does not match the format of the field [ n ]"),
         "The value entered does not match the format of the field [ n ]"},
        {FE::from_cos(cos), cos.message()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.want);
        EXPECT_EQ(row.error.message(), row.want);
    }
    EXPECT_EQ(quorvant_forms::quoted_name("x"), "\"x\"");
    EXPECT_TRUE(FE::unavailable().is_unavailable());
    EXPECT_FALSE(FE::refused("x").is_unavailable());
    // Both carry the text "x", so equality has to look at the kind of error as well as at its
    // message.
    EXPECT_NE(FE::refused("x"), FE::message_of("x"));
}

// The table pins the numeric value of each kind, from Text as 0 to Signature as 6, along with its
// name. Inserting or moving a kind in the enumeration makes this fail.
TEST(FieldKindNames, DebugNamesInOrder) {
    const std::vector<std::pair<FieldKind, std::string_view>> rows = {
        {FieldKind::Text, "Text"},           {FieldKind::CheckBox, "CheckBox"},
        {FieldKind::Radio, "Radio"},         {FieldKind::PushButton, "PushButton"},
        {FieldKind::Combo, "Combo"},         {FieldKind::List, "List"},
        {FieldKind::Signature, "Signature"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(rows[i].first), i);
        EXPECT_EQ(quorvant_forms::debug_name(rows[i].first), rows[i].second);
        // GoogleTest prints a kind by its name as well, so a failed comparison shows "Radio" and
        // not a bare number.
        EXPECT_EQ(::testing::PrintToString(rows[i].first), rows[i].second);
    }
}

} // namespace

}  // namespace records_test
