// Registering copied optional-content groups in the destination's configuration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_organize/import/layers.hpp"
#include "support.hpp"

namespace layers_test {

namespace {

using namespace import_test;
using quorvant_organize::OrganizeError;
using quorvant_organize::import::register_layers;
using Layers = std::vector<std::pair<ObjRef, ObjRef>>;

// Groups 10 (off by default) and 11 and 12 (on: the configuration's BaseState does not count).
const char* kSource = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R 12 0 R] /D << /BaseState /OFF /OFF 3 0 R /ON [11 0 R] >> >> >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj [10 0 R] endobj
10 0 obj << /Type /OCG /Name (A) >> endobj
11 0 obj << /Type /OCG /Name (B) >> endobj
12 0 obj << /Type /OCG /Name (C) >> endobj
)";

// The destination's groups 20 and 21 play the copies of 10, 11 and 12.
const Layers kCopied{{{10, 0}, {20, 0}}, {{11, 0}, {21, 0}}, {{12, 0}, {22, 0}}};

// `catalog_extra` is pasted inside the catalog dictionary, while `more` holds whole objects, whose
// numbers must stay clear of 1, 2, 20 to 22 and 30. Group 30 belongs to the destination and counts
// as listed only if `catalog_extra` names it.
std::string dest_body(const std::string& catalog_extra, const std::string& more = {}) {
    return "1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog_extra + " >> endobj\n" +
           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n" + more +
           "20 0 obj << /Type /OCG /Name (A) >> endobj\n"
           "21 0 obj << /Type /OCG /Name (B) >> endobj\n"
           "22 0 obj << /Type /OCG /Name (C) >> endobj\n"
           "30 0 obj << /Type /OCG /Name (Own) >> endobj\n";
}

// The /OCProperties the catalog holds (directly, or behind a reference).
Dict properties(const Document& doc) {
    // The catalog copy needs a name of its own, because `p` points into it. An absent key or a
    // value of another type gives an empty dictionary.
    const Dict catalog = dict_at(doc, ObjRef{1, 0});
    const Object* p = catalog.get("OCProperties");
    if (!p) return {};
    if (auto r = p->as_ref()) return dict_at(doc, *r);
    return p->as_dict() ? *p->as_dict() : Dict();
}

// Generation 0 throughout, as in the fixtures. Callers give the numbers in the order the merge
// must leave them.
Object refs(std::vector<std::uint32_t> nums) {
    Array a;
    for (auto n : nums) a.emplace_back(ObjRef{n, 0});
    return Object(std::move(a));
}

// The source does have groups, but the mapping of copied ones is empty, so not even an empty
// /OCProperties may appear.
TEST(RegisterLayers, AnImportWithoutLayersTouchesNothing) {
    Document source = open_body(kSource);
    Document dest = open_body(dest_body(""));
    ASSERT_TRUE(register_layers(dest, source, {}));
    EXPECT_TRUE(dest.modified_objects().empty());
}

// The source's state decides where each copy goes: 10 is in its /OFF, so 20 joins OFF, while 21
// and 22 join ON, 22 without being named in the source's /ON.
TEST(RegisterLayers, MergesIntoTheDestinationConfiguration) {
    struct Row {
        const char* what;
        std::string catalog;
        std::string more;
        Object ocgs, on, off, order;
    };
    // New groups go after existing entries, at the top level of Order even when that nests. A
    // missing Order is created with the new groups alone, so 30 does not enter it. In the last row
    // 21 is already in OCGs, so it is added to neither ON nor Order, though both are empty.
    const Row rows[] = {
        {"no OCProperties", "", "", refs({20, 21, 22}), refs({21, 22}), refs({20}),
         refs({20, 21, 22})},
        {"own groups, nested Order kept",
         "/OCProperties << /OCGs [30 0 R] /D << /Order [(Label) [30 0 R]] /OFF [] >> >>", "",
         refs({30, 20, 21, 22}), refs({21, 22}), refs({20}),
         arr({str("Label"), refs({30}), ref(20), ref(21), ref(22)})},
        {"own groups without Order", "/OCProperties << /OCGs [30 0 R] /D << /ON [30 0 R] >> >>",
         "", refs({30, 20, 21, 22}), refs({30, 21, 22}), refs({20}), refs({20, 21, 22})},
        {"indirect arrays become direct", "/OCProperties << /OCGs 40 0 R /D 41 0 R >>",
         "40 0 obj [30 0 R] endobj\n41 0 obj << /Order 42 0 R >> endobj\n42 0 obj [30 0 R] endobj\n",
         refs({30, 20, 21, 22}), refs({21, 22}), refs({20}), refs({30, 20, 21, 22})},
        {"a group already listed is skipped",
         "/OCProperties << /OCGs [21 0 R] /D << /ON [] /OFF [] /Order [] >> >>", "",
         refs({21, 20, 22}), refs({22}), refs({20}), refs({20, 22})},
    };
    Document source = open_body(kSource);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs a fresh destination, since registering changes it.
        Document dest = open_body(dest_body(row.catalog, row.more));
        ASSERT_TRUE(register_layers(dest, source, kCopied));
        const Dict props = properties(dest);
        ASSERT_TRUE(props.get("OCGs"));
        // Nothing here follows a reference, so the arrays and D must sit directly in the
        // properties, which is what the row with objects 40 to 42 checks.
        EXPECT_EQ(*props.get("OCGs"), row.ocgs);
        const Object* d = props.get("D");
        ASSERT_TRUE(d && d->as_dict());
        const Dict& config = *d->as_dict();
        EXPECT_EQ(*config.get("ON"), row.on);
        EXPECT_EQ(*config.get("OFF"), row.off);
        EXPECT_EQ(*config.get("Order"), row.order);
    }
}

TEST(RegisterLayers, KeepsKeysInPlaceAndWritesBackWhereTheDictionaryLives) {
    Document source = open_body(kSource);
    Document dest = open_body(dest_body(
        "/OCProperties 50 0 R /Lang (en)",
        "50 0 obj << /D << /Name (Default) /Order [] /ON [30 0 R] >> /OCGs [30 0 R] /X 1 >> endobj\n"));
    // Only the pair 11 to 21 is passed, a group that is on.
    ASSERT_TRUE(register_layers(dest, source, {kCopied[1]}));
    // The catalog stays as it was; the object holding the properties changes.
    EXPECT_FALSE(dest.is_edited(1));
    const Dict props = dict_at(dest, ObjRef{50, 0});
    std::vector<std::string> keys;
    for (const auto& [k, v] : props) keys.push_back(k);
    // The unrelated key X survives and the order is that of object 50.
    EXPECT_EQ(keys, (std::vector<std::string>{"D", "OCGs", "X"}));
    std::vector<std::string> config_keys;
    for (const auto& [k, v] : *props.get("D")->as_dict()) config_keys.push_back(k);
    // OFF is written although no group is off, and as a new key it comes last.
    EXPECT_EQ(config_keys, (std::vector<std::string>{"Name", "Order", "ON", "OFF"}));
}

// Copies are told apart by object, not by name: 20 and 23 are both called A and both come from
// group 10.
TEST(RegisterLayers, ImportingOneFileTwiceKeepsBothSetsOfGroups) {
    Document source = open_body(kSource);
    Document dest = open_body(dest_body("", "23 0 obj << /Type /OCG /Name (A) >> endobj\n"));
    ASSERT_TRUE(register_layers(dest, source, {kCopied[0]}));
    // This call builds on the configuration the first one wrote, and 23 inherits the off state of
    // 10 as 20 did.
    ASSERT_TRUE(register_layers(dest, source, {{{10, 0}, {23, 0}}}));
    EXPECT_EQ(*properties(dest).get("OCGs"), refs({20, 23}));
    EXPECT_EQ(*properties(dest).get("D")->as_dict()->get("OFF"), refs({20, 23}));
}

TEST(RegisterLayers, ADestinationWithoutCatalogFails) {
    Document source = open_body(kSource);
    Document dest = Document::new_empty();
    dest.trailer_mut().remove("Root");
    // A snapshot is compared instead of an empty list, since a new document may already count its
    // objects as modified.
    const auto before = dest.modified_objects();
    auto r = register_layers(dest, source, kCopied);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, OrganizeError::Kind::NoPageTree);
    EXPECT_EQ(dest.modified_objects(), before);
    // Equal counts mean that the failed call left no new object behind.
    EXPECT_EQ(dest.object_numbers().size(), before.size());
}

}  // namespace

}  // namespace layers_test
