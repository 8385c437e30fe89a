// The certification level read from a signature dictionary, the resources of signed pages, and
// which updates of the document security store count as only grown.

#include "changes_support.hpp"

#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/validate.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace changes_walks_test {

namespace {

using namespace changes_test;
namespace changes = quorvant_sign::pdf::changes;
using changes::DssRole;
using changes::ResourceRole;
using quorvant_sign::pdf::validate::docmdp;

Document fixture(const std::string& objects) {
    return open_text(quorvant_testkit::build_pdf("%PDF-1.7\n" + objects +
                                                 "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                                 "startxref\n{{startxref}}\n%%EOF\n"));
}

TEST(DocMdp, Levels) {
    const Document doc = fixture(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj 3 endobj
4 0 obj << /P 1 >> endobj
5 0 obj [<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>] endobj
6 0 obj /DocMDP endobj
)");
    const struct {
        const char* sig;
        std::optional<std::uint8_t> level;
    } rows[] = {
        {"<< >>", std::nullopt},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 0 >> >>] >>", 1},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P -4 >> >>] >>", 1},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>] >>", 1},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 2 >> >>] >>", 2},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 7 >> >>] >>", 3},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 2.0 >> >>] >>", 2},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 2.5 >> >>] >>", 2},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 3.0 >> >>] >>", 3},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1.0e300 >> >>] >>", 3},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P (1) >> >>] >>", 2},
        // /P is taken as it stands: a reference is not followed.
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 3 0 R >> >>] >>", 2},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams << >> >>] >>", 2},
        {"<< /Reference [<< /TransformMethod /DocMDP >>] >>", 2},
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams 7 >>] >>", 2},
        // Indirect parameters and an indirect array are followed.
        {"<< /Reference [<< /TransformMethod /DocMDP /TransformParams 4 0 R >>] >>", 1},
        {"<< /Reference 5 0 R >>", 1},
        // The first entry that is a DocMDP one decides.
        {"<< /Reference [<< /TransformMethod /FieldMDP /TransformParams << /P 1 >> >> "
         "<< /TransformMethod /DocMDP /TransformParams << /P 3 >> >>] >>",
         3},
        {"<< /Reference [3 << /TransformMethod /DocMDP /TransformParams << /P 1 >> >>] >>", 1},
        // A single dictionary is no array; a method given by reference is not the name.
        {"<< /Reference << /TransformMethod /DocMDP /TransformParams << /P 1 >> >> >>",
         std::nullopt},
        {"<< /Reference [<< /TransformMethod 6 0 R /TransformParams << /P 1 >> >>] >>",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sig);
        EXPECT_EQ(docmdp(doc, parse_dict(row.sig)), row.level);
    }
}

// Objects 1-2: catalog and page tree; 3 and 4 pages sharing resources 5, whose font category
// 6 holds font 7; 8 a form XObject with the page's own resources; 9 a font descriptor that
// points back at page 3.
const char* kShared = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources 10 0 R >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Resources 5 0 R >> endobj
5 0 obj << /Font 6 0 R /XObject << /X1 8 0 R >> >> endobj
6 0 obj << /F1 7 0 R >> endobj
7 0 obj << /Type /Font /FontDescriptor 9 0 R >> endobj
8 0 obj << /Type /XObject /Subtype /Form /Resources 5 0 R /Length 0 >>
stream

endstream
endobj
9 0 obj << /Type /FontDescriptor /P 3 0 R /Root 1 0 R >> endobj
10 0 obj << /Font 11 0 R >> endobj
11 0 obj << /F9 12 0 R >> endobj
12 0 obj << /Type /Font >> endobj
13 0 obj << /Type /Page /Parent 14 0 R >> endobj
14 0 obj << /Type /Pages /Parent 13 0 R >> endobj
)";

TEST(SignedResources, Walk) {
    const Document doc = fixture(kShared);
    const changes::RefSet stop = {{3, 0}, {4, 0}, {1, 0}};
    changes::ResourceMap map;
    changes::signed_page_resources(doc, {3, 0}, stop, map);
    changes::signed_page_resources(doc, {4, 0}, stop, map);
    // The shared dictionary is entered once; being reachable from a form XObject's resources
    // makes it "reached", so adding a font to it is a change of page content.
    EXPECT_EQ(map.at({5, 0}), ResourceRole::Reached);
    EXPECT_EQ(map.at({6, 0}), ResourceRole::Container);
    EXPECT_EQ(map.at({7, 0}), ResourceRole::Reached);
    EXPECT_EQ(map.at({8, 0}), ResourceRole::Reached);
    EXPECT_EQ(map.at({9, 0}), ResourceRole::Reached);
    // The walk does not enter the pages or the catalog the descriptor refers to.
    EXPECT_FALSE(map.contains({3, 0}));
    EXPECT_FALSE(map.contains({1, 0}));
    // Nothing inherited: the pages have resources of their own.
    EXPECT_FALSE(map.contains({10, 0}));
    EXPECT_EQ(map.size(), 5u);
}

TEST(SignedResources, InheritedAndCycles) {
    const Document doc = fixture(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Resources 10 0 R >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
10 0 obj << /Font 11 0 R >> endobj
11 0 obj << /F9 12 0 R >> endobj
12 0 obj << /Type /Font >> endobj
13 0 obj << /Type /Page /Parent 14 0 R >> endobj
14 0 obj << /Type /Pages /Parent 13 0 R >> endobj
)");
    changes::ResourceMap map;
    changes::signed_page_resources(doc, {3, 0}, {}, map);
    EXPECT_EQ(map.at({10, 0}), ResourceRole::Container);
    EXPECT_EQ(map.at({11, 0}), ResourceRole::Container);
    EXPECT_EQ(map.at({12, 0}), ResourceRole::Reached);
    changes::ResourceMap none;
    changes::signed_page_resources(doc, {13, 0}, {}, none);
    EXPECT_TRUE(none.empty());
}

// A chain of references deeper than the walk goes stops quietly.
TEST(SignedResources, DepthBound) {
    std::string objects = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << /F 10 0 R >> >> >> endobj\n";
    for (int i = 10; i < 60; ++i)
        objects += std::to_string(i) + " 0 obj << /Next " + std::to_string(i + 1) + " 0 R >> endobj\n";
    const Document doc = fixture(objects);
    changes::ResourceMap map;
    changes::signed_page_resources(doc, {3, 0}, {}, map);
    EXPECT_TRUE(map.contains({10, 0}));
    EXPECT_TRUE(map.contains({42, 0}));
    EXPECT_FALSE(map.contains({43, 0}));
}

const char* kStore = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /DSS 3 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj << /Type /DSS /Certs 4 0 R /OCSPs 5 0 R /VRI 6 0 R >> endobj
4 0 obj [10 0 R] endobj
5 0 obj [11 0 R] endobj
6 0 obj << /AB 7 0 R >> endobj
7 0 obj << /Cert 4 0 R /TS 12 0 R >> endobj
10 0 obj << /Length 1 >>
stream
c
endstream
endobj
11 0 obj << /Length 1 >>
stream
o
endstream
endobj
12 0 obj << /Length 1 >>
stream
t
endstream
endobj
20 0 obj << /Kind /Other >> endobj
21 0 obj << /Length 1 >>
stream
n
endstream
endobj
)";

TEST(SecurityStore, Walk) {
    const Document doc = fixture(kStore);
    const auto walk = changes::dss_walk(doc);
    std::map<std::uint32_t, DssRole> roles;
    for (const auto& [ref, role] : walk) roles.emplace(ref.num, role);
    EXPECT_EQ(roles.at(3), DssRole::Store);
    EXPECT_EQ(roles.at(4), DssRole::List);
    EXPECT_EQ(roles.at(5), DssRole::List);
    EXPECT_EQ(roles.at(6), DssRole::Vri);
    EXPECT_EQ(roles.at(7), DssRole::VriEntry);
    EXPECT_EQ(roles.at(10), DssRole::Item);
    EXPECT_EQ(roles.at(11), DssRole::Item);
    EXPECT_EQ(roles.at(12), DssRole::Item);
    EXPECT_EQ(walk.front().first, (ObjRef{3, 0}));
}

// What an update of the store may do: grow (accepted), shrink or gain a foreign key or a
// foreign element (not accepted), or bring objects whose numbers were something else at signing
// (not accepted).
TEST(SecurityStore, Acceptance) {
    const Document signed_revision = fixture(kStore);
    const auto kept = [&](const std::function<void(Document&)>& change) {
        Document now = signed_revision.clone();
        change(now);
        auto k = changes::kept_security_store(now, signed_revision);
        return std::set<std::uint32_t>(k.begin(), k.end());
    };
    using Set = std::set<std::uint32_t>;
    // Unchanged objects are well formed and grew by nothing; evidence is never taken.
    EXPECT_EQ(kept([](Document&) {}), (Set{3, 4, 5, 6, 7}));
    // More responses, and a new CRL list.
    EXPECT_EQ(kept([](Document& d) {
                  d.set(5, 0, parse("[11 0 R 21 0 R]"));
                  const auto crls = d.add(parse("[21 0 R]"));
                  d.set(3, 0, parse("<< /Type /DSS /Certs 4 0 R /OCSPs 5 0 R /VRI 6 0 R /CRLs " +
                                    crls.to_string() + " >>"));
              }),
              (Set{3, 4, 5, 6, 7, 22}));
    // A response removed.
    EXPECT_EQ(kept([](Document& d) { d.set(5, 0, parse("[21 0 R]")); }), (Set{3, 4, 6, 7}));
    // A list holding a dictionary (direct, or by reference) is not a list of evidence.
    EXPECT_EQ(kept([](Document& d) { d.set(4, 0, parse("[10 0 R << /A 1 >>]")); }), (Set{3, 5, 6, 7}));
    EXPECT_EQ(kept([](Document& d) { d.set(4, 0, parse("[10 0 R 20 0 R]")); }), (Set{3, 5, 6, 7}));
    // A VRI entry that is a stream; a store with a key of its own.
    EXPECT_EQ(kept([](Document& d) { d.set(6, 0, parse("<< /AB 7 0 R /CD 21 0 R >>")); }),
              (Set{3, 4, 5, 7}));
    EXPECT_EQ(kept([](Document& d) {
                  d.set(3, 0, parse("<< /Type /DSS /Certs 4 0 R /OCSPs 5 0 R /VRI 6 0 R /Foo 1 >>"));
              }),
              (Set{4, 5, 6, 7}));
    // A store moved to numbers that held other things when signed.
    EXPECT_EQ(kept([](Document& d) {
                  d.set(20, 0, parse("<< /Type /DSS /Certs 4 0 R >>"));
                  d.set(1, 0, parse("<< /Type /Catalog /Pages 2 0 R /DSS 20 0 R >>"));
              }),
              (Set{4}));
}

TEST(SecurityStore, OnlyGrew) {
    const Document doc = fixture(kStore);
    const auto grew = [&](const char* old_value, const char* new_value) {
        return changes::only_grew(doc, doc, parse(old_value), parse(new_value), 0);
    };
    EXPECT_TRUE(grew("[1 0 R 2 0 R]", "[2 0 R 3 0 R 1 0 R]"));
    EXPECT_FALSE(grew("[1 0 R 2 0 R]", "[2 0 R 3 0 R 4 0 R]"));
    EXPECT_FALSE(grew("[1 0 R 2 0 R]", "[2 0 R]"));
    // Other arrays: order and repetition do not count.
    EXPECT_TRUE(grew("[1 1 2]", "[2 1 5]"));
    EXPECT_FALSE(grew("[1 3]", "[1 2 5]"));
    EXPECT_FALSE(grew("[1]", "(1)"));
    // Dictionaries keep every key; values that differ must have grown in turn.
    EXPECT_TRUE(grew("<< >>", "<< /A 1 >>"));
    EXPECT_TRUE(grew("<< /A [1] >>", "<< /A [1 2] /B 2 >>"));
    EXPECT_FALSE(grew("<< /A [1] /B 2 >>", "<< /A [1 2] >>"));
    EXPECT_FALSE(grew("<< /A 1 >>", "<< /A 2 >>"));
    // Grown values four dictionaries down pass; a value that differs below that fails.
    EXPECT_TRUE(grew("<< /A << /B << /C << /D [1] >> >> >> >>",
                     "<< /A << /B << /C << /D [1 2] >> >> >> >>"));
    EXPECT_FALSE(grew("<< /A << /B << /C << /D << /E [1] >> >> >> >> >>",
                      "<< /A << /B << /C << /D << /E [1 2] >> >> >> >> >>"));
    EXPECT_TRUE(grew("7", "7"));
    EXPECT_FALSE(grew("7", "8"));
}

} // namespace

}  // namespace changes_walks_test
