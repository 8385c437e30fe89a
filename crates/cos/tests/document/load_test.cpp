// Loading objects: fallbacks, the per-thread load state, object streams, caches and budgets,
// and the access operations of a document copy.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/parallel_read.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_filters/flate.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace load_test {

namespace {

using namespace std::string_literals;
using quorvant_cos::CosError;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_testkit::build_pdf;

Document open_ok(const std::string& s) {
    auto d = Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
                               Credentials{}, Document::kMaxDecodeLimit);
    if (!d) throw std::runtime_error(d.error().message());
    return std::move(*d);
}

std::string with_objects(const std::string& objects) {
    return build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n" +
                     objects +
                     "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n"
                     "{{startxref}}\n%%EOF\n");
}

std::string data_of(const Object& o) {
    const auto v = o.as_stream()->data.view();
    return std::string(v.begin(), v.end());
}

TEST(Load, IndirectLengths) {
    // 3's /Length points at itself; 4 -> 5 -> 4 through /Length references.
    const auto d = open_ok(with_objects(
        "3 0 obj << /Length 3 0 R >>\nstream\nself\nendstream\nendobj\n"
        "4 0 obj << /Length 5 0 R >>\nstream\nfour\nendstream\nendobj\n"
        "5 0 obj << /Length 4 0 R >>\nstream\nfive!\nendstream\nendobj\n"
        "6 0 obj << /Length 7 0 R >>\nstream\nsix and more\nendstream\nendobj\n"
        "7 0 obj 3 endobj\n"));
    struct Row {
        std::uint32_t num;
        std::string data;
    };
    for (const Row& r : {Row{3, "self"}, Row{4, "four"}, Row{5, "five!"}, Row{6, "six and more"}}) {
        SCOPED_TRACE(r.num);
        auto o = d.try_get(r.num);
        ASSERT_TRUE(o.has_value()) << o.error().message();
        ASSERT_NE((*o)->as_stream(), nullptr);
        EXPECT_EQ(data_of(**o), r.data);
    }
}

TEST(Load, ReferenceChainDepthIsBounded) {
    // Object n's /Length points at n + 1 ... a chain of 40 nested loads; the loads past 32
    // fail with the cycle message and count as no length, so every stream still loads.
    std::string objs;
    for (int n = 3; n < 43; ++n)
        objs += fmt::format("{} 0 obj << /Length {} 0 R >>\nstream\nx{}\nendstream\nendobj\n", n,
                            n + 1, n);
    objs += "43 0 obj 2 endobj\n";
    const auto d = open_ok(with_objects(objs));
    auto o = d.try_get(3);
    ASSERT_TRUE(o.has_value()) << o.error().message();
    EXPECT_EQ(data_of(**o), "x3");
}

TEST(Load, FreeAndUnknownNumbersReadAsNull) {
    const auto d = open_ok(with_objects(""));
    for (std::uint32_t n : {0u, 9u, 4000000000u}) {
        SCOPED_TRACE(n);
        auto o = d.try_get(n);
        ASSERT_TRUE(o.has_value());
        EXPECT_TRUE((*o)->is_null());
    }
}

TEST(Load, InUseEntryThatNothingLoadsIsMissingAndNotCached) {
    std::string s = with_objects("3 0 obj (three) endobj\n");
    // Break object 3's header in the body: the entry stays, the object is gone.
    const auto p = s.find("3 0 obj (three)");
    s.replace(p, 7, "x x xxx");
    const auto d = open_ok(s);
    const std::size_t before = d.cached_objects();
    auto o = d.try_get(3);
    ASSERT_FALSE(o.has_value());
    EXPECT_EQ(o.error().message(), "object 3 is missing");
    EXPECT_EQ(d.cached_objects(), before);
    EXPECT_TRUE(d.get(3)->is_null());
}

TEST(Load, WrongOffsetFoundByScanLastDefinitionWins) {
    // The entry for 3 points at object 8's header; the file defines 3 twice; 112's header
    // is not 12's.
    std::string s = with_objects(
        "3 0 obj (old) endobj\n4 0 obj (four) endobj\n3 0 obj (new) endobj\n"
        "112 0 obj (one-twelve) endobj\n");
    s.replace(s.find("3 0 obj (old)"), 1, "8");
    auto d = open_ok(s);
    auto o = d.try_get(3);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ((*o)->as_string()->bytes, "new");
    auto twelve = d.scan_for(12);
    EXPECT_FALSE(twelve.has_value());
    auto found = d.scan_for(112);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->second.as_string()->bytes, "one-twelve");
}

TEST(Load, ShiftedOffsetsLoadEveryObjectFromOneScan) {
    // Every offset shifted: each load falls back to the shared map of definitions.
    std::string objs;
    for (int n = 3; n < 200; ++n) objs += fmt::format("{} 0 obj ({}) endobj\n", n, n);
    std::string s = with_objects(objs);
    s.insert(9, "%% padding\n");
    const auto k = s.rfind("startxref\n") + 10;
    const auto sx = std::stoull(s.substr(k));
    s.replace(k, s.find('\n', k) - k, std::to_string(sx + 11));
    const auto d = open_ok(s);
    EXPECT_TRUE(d.repair_notes().empty());
    for (std::uint32_t n = 3; n < 200; ++n) {
        auto o = d.try_get(n);
        ASSERT_TRUE(o.has_value()) << n;
        EXPECT_EQ((*o)->as_string()->bytes, std::to_string(n));
    }
}

TEST(Load, CompressedObjectsAndRowChoice) {
    // Members sit at /First + offset; the header pairs are read from the start.
    const std::string header = "10 0 11 6 12 12 ";
    const std::string objs = "(ten) (elf) (twelve)";
    const std::string content = header + objs;
    const auto packed = quorvant_filters::flate::encode(
        {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    std::string stm(packed.begin(), packed.end());
    // Cross-reference stream: W [1 2 1]; rows for 0..3 (3 is the object stream), 10..12.
    auto row = [](int type, int f2, int f3) {
        return std::string{static_cast<char>(type), static_cast<char>((f2 >> 8) & 0xff),
                           static_cast<char>(f2 & 0xff), static_cast<char>(f3)};
    };
    std::string pre = "%PDF-1.7\n";
    std::string o1 = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    std::string o2 = "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    std::string o3 = fmt::format("3 0 obj << /Type /ObjStm /N 3 /First {} /Filter /FlateDecode "
                                 "/Length {} >>\nstream\n",
                                 header.size(), stm.size()) +
                     stm + "\nendstream\nendobj\n";
    const int off1 = static_cast<int>(pre.size());
    const int off2 = off1 + static_cast<int>(o1.size());
    const int off3 = off2 + static_cast<int>(o2.size());
    const int off4 = off3 + static_cast<int>(o3.size());
    // Object 11's row index is wrong (7): it is found by its number among the rows.
    std::string rows = row(0, 0, 255) + row(1, off1, 0) + row(1, off2, 0) + row(1, off3, 0) +
                       row(1, off4, 0) + row(2, 3, 0) + row(2, 3, 7) + row(2, 3, 2);
    std::string o4 = fmt::format("4 0 obj << /Type /XRef /W [1 2 1] /Size 13 /Index [0 5 10 3] "
                                 "/Root 1 0 R /Length {} >>\nstream\n",
                                 rows.size()) +
                     rows + "\nendstream\nendobj\n";
    const std::string file =
        pre + o1 + o2 + o3 + o4 + fmt::format("startxref\n{}\n%%EOF\n", off4);
    const auto d = open_ok(file);
    EXPECT_TRUE(d.repair_notes().empty()) << d.repair_notes().front();
    EXPECT_FALSE(d.xref().is_map());
    for (auto [n, text] : {std::pair{10u, "ten"}, std::pair{11u, "elf"}, std::pair{12u, "twelve"}}) {
        SCOPED_TRACE(n);
        auto o = d.try_get(n);
        ASSERT_TRUE(o.has_value()) << o.error().message();
        EXPECT_EQ((*o)->as_string()->bytes, text);
    }
    EXPECT_TRUE(d.xref_entry_is_exact(10));
    EXPECT_FALSE(d.xref_entry_is_exact(11));
    EXPECT_TRUE(d.xref_entry_is_exact(4));
    EXPECT_TRUE(d.xref_entry_is_exact(99));
    auto os = d.objstm(3);
    ASSERT_TRUE(os.has_value());
    EXPECT_EQ(d.objstm(3)->get(), os->get());  // cached, not parsed again

    // The same file forced into a rebuild finds the members through the object stream.
    std::string broken = file;
    broken.replace(broken.rfind("startxref\n") + 10, std::to_string(off4).size(), "1");
    const auto r = open_ok(broken);
    ASSERT_FALSE(r.repair_notes().empty());
    EXPECT_EQ(r.repair_notes().back(), "rebuilt cross-reference index from 7 object headers");
    EXPECT_EQ(r.get(12)->as_string()->bytes, "twelve");
}

TEST(Document, EditsAndAccess) {
    auto d = open_ok(with_objects("3 0 obj (three) endobj\n4 0 obj [1 2] endobj\n"));
    const auto copy = d.clone();
    auto obj = std::make_shared<const Object>(Object::integer(42));
    d.set(3, 0, Object::integer(42));
    EXPECT_EQ(d.get(3)->as_int(), 42);
    EXPECT_EQ(copy.get(3)->as_string()->bytes, "three");  // the copy is unchanged
    EXPECT_EQ(d.get(3).get(), d.get(3).get());            // the very object that was set
    d.free(4, 7);
    EXPECT_TRUE(d.get(4)->is_null());
    EXPECT_EQ(d.generation(4), 8);
    d.free(4, 65535);
    EXPECT_EQ(d.generation(4), 65535);
    EXPECT_EQ(d.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(d.modified_objects(), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(copy.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4}));

    auto bad = d.update_dict(7, 0, [](Dict&) {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "object 7 0 R is not a dictionary");
    ASSERT_TRUE(d.update_dict(1, 0, [](Dict& x) { x.set("Lang", Object::string("en")); }));
    EXPECT_NE(d.get(1)->as_dict()->get("Lang"), nullptr);
    EXPECT_EQ(copy.get(1)->as_dict()->get("Lang"), nullptr);

    // A reference of another generation than the object's resolves to nothing.
    EXPECT_TRUE(copy.resolve(Object(ObjRef{3, 9}))->is_null());
    EXPECT_EQ(copy.resolve(Object(ObjRef{3, copy.generation(3)}))->as_string()->bytes, "three");
    EXPECT_EQ(d.dict(Object(ObjRef{1, 0}))->name("Type"), "Catalog");
}

TEST(Document, AllocateNumbers) {
    auto e = Document::new_empty();
    EXPECT_EQ(e.root()->num, 2u);
    EXPECT_EQ(e.add(Object::integer(1)).num, 3u);
    e.set(4294967295u, 0, Object::integer(1));
    EXPECT_EQ(e.next_num(), 4294967295u);
    EXPECT_EQ(e.allocate_num(), 4u);  // wraps to 1 and skips the taken numbers

    // A number the cross-reference data names free is never handed out.
    auto d = open_ok(build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "{{xref}}3 1\n0000000000 00001 f\r\ntrailer << /Size 3 /Root 1 0 R >>\nstartxref\n"
        "{{startxref}}\n%%EOF\n"));
    EXPECT_EQ(d.add(Object::integer(1)).num, 4u);
}

TEST(Document, ReadStateMatches) {
    auto d = open_ok(with_objects("3 0 obj 3 endobj\n"));
    const auto key = d.read_state();
    auto copy = d.clone();
    EXPECT_TRUE(key.matches(copy));
    copy.set(3, 0, Object::integer(3));  // equal value, new object
    EXPECT_FALSE(key.matches(copy));
    const auto again = open_ok(with_objects("3 0 obj 3 endobj\n"));
    EXPECT_FALSE(key.matches(again));
}

TEST(Document, ReadStateNamesTheObjectsThatChanged) {
    const auto d = open_ok(with_objects("3 0 obj 3 endobj\n4 0 obj 4 endobj\n"));
    struct Case {
        const char* what;
        std::function<void(Document&)> change;
        std::optional<std::vector<std::uint32_t>> changed;
    };
    const std::vector<Case> cases{
        {"nothing", [](Document&) {}, std::vector<std::uint32_t>{}},
        {"an equal value stored", [](Document& c) { c.set(3, 0, Object::integer(3)); },
         std::vector<std::uint32_t>{3}},
        {"one added, one freed",
         [](Document& c) {
             (void)c.add(Object::integer(9));
             c.free(4, 0);
         },
         std::vector<std::uint32_t>{4, 5}},
        {"back to the object the file holds", [&d](Document& c) { c = d.clone(); },
         std::vector<std::uint32_t>{4}},
        {"the trailer changed", [](Document& c) { c.trailer_mut().set("Info", Object::integer(1)); },
         std::nullopt},
        {"another document", [](Document& c) { c = open_ok(with_objects("3 0 obj 3 endobj\n")); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken of a copy that had changed 4 already.
        auto before = d.clone();
        before.set(4, 0, Object::integer(40));
        const auto key = before.read_state();
        auto copy = before.clone();
        c.change(copy);
        EXPECT_EQ(key.changed_in(copy), c.changed);
        EXPECT_EQ(key.matches(copy), c.changed && c.changed->empty());
    }
    const auto key = d.read_state();
    EXPECT_EQ(key.changed_in(d.clone()), std::vector<std::uint32_t>{});
}

TEST(Document, AReadTraceRecordsWhatItsThreadAsksFor) {
    const auto d = open_ok(with_objects("3 0 obj 3 endobj\n4 0 obj [3 0 R] endobj\n"));
    quorvant_cos::document::ReadTrace outer;
    (void)d.get(3);
    {
        quorvant_cos::document::ReadTrace inner;
        // A reference resolved is recorded whatever its generation says.
        (void)d.resolve(Object(ObjRef{4, 7}));
        {
            const quorvant_cos::document::ReadTrace::Pause pause;
            (void)d.get(4);
        }
        quorvant_cos::document::ReadTrace::note(8);
        EXPECT_EQ(inner.numbers(), (std::vector<std::uint32_t>{4, 8}));
    }
    std::vector<std::uint32_t> elsewhere;
    std::thread([&] {
        quorvant_cos::document::ReadTrace own;
        (void)d.get(4);
        elsewhere = own.numbers();
    }).join();
    EXPECT_EQ(elsewhere, std::vector<std::uint32_t>{4});
    EXPECT_EQ(outer.numbers(), (std::vector<std::uint32_t>{3, 4, 8}));
}

TEST(Cache, AWalkOverManySmallObjectsKeepsThemAll) {
    // Past a thousand objects, far below the byte budget: a second walk parses nothing again.
    std::string objs;
    for (int n = 3; n < 1030; ++n) objs += fmt::format("{} 0 obj [{}] endobj\n", n, n);
    const auto d = open_ok(with_objects(objs));
    std::vector<quorvant_cos::document::ObjectPtr> first;
    for (std::uint32_t n = 3; n < 1030; ++n) first.push_back(d.get(n));
    EXPECT_GE(d.cached_objects(), 1027u);
    for (std::uint32_t n = 3; n < 1030; ++n) EXPECT_EQ(d.get(n), first[n - 3]) << n;
}

TEST(Cache, PastItsByteBudgetTheLeastRecentlyReadGoFirst) {
    // 12 strings of 128 KB: past the document's megabyte. The object just read stays, and so
    // does the one read just before it.
    const std::string big(128u << 10, 'x');
    std::string objs;
    for (int n = 3; n < 15; ++n) objs += fmt::format("{} 0 obj ({}{}) endobj\n", n, n, big);
    const auto d = open_ok(with_objects(objs));
    const auto three = d.get(3);
    for (std::uint32_t n = 4; n < 15; ++n) {
        (void)d.get(n);
        (void)d.get(3);  // read again each time: the most recently read of all but the newest
    }
    EXPECT_LT(d.cached_objects(), 12u);
    EXPECT_GE(d.cached_objects(), 2u);
    EXPECT_EQ(d.get(3), three);
    EXPECT_EQ(d.get(14), d.get(14));
    // Object 4 was dropped: read again, it is parsed anew, with the same value.
    const auto four = d.get(4);
    ASSERT_NE(four->as_string(), nullptr);
    EXPECT_TRUE(four->as_string()->bytes.starts_with("4x"));
    EXPECT_EQ(four->as_string()->bytes.size(), big.size() + 1);
}

TEST(Cache, AReaderDropsTheLeastRecentlyReadFirst) {
    std::string objs;
    for (int n = 3; n < 300; ++n) objs += fmt::format("{} 0 obj [{}] endobj\n", n, n);
    const auto d = open_ok(with_objects(objs));
    const auto reader = d.object_reader();
    // Held here, so that no object read anew can take the place in memory of one dropped.
    std::map<std::uint32_t, quorvant_cos::document::ObjectPtr> seen;
    for (std::uint32_t n = 3; n < 130; ++n) seen[n] = reader.get(n);
    EXPECT_EQ(reader.get(3), seen[3]);  // now the most recently read
    (void)reader.get(130);              // one past the reader's room: 4 goes, not 3
    EXPECT_EQ(reader.get(3), seen[3]);
    EXPECT_EQ(reader.get(129), seen[129]);
    const auto four = reader.get(4);
    EXPECT_NE(four, seen[4]);
    ASSERT_NE(four->as_array(), nullptr);
    EXPECT_EQ((*four->as_array())[0].as_int(), 4);
}

// Reads every object through a reader twice (the second round after it has dropped objects,
// and object streams too when its stream budget is one) and through a fresh open of the same
// bytes: each read equals the others.
void expect_reads_survive_eviction(const Document& d, const Document& fresh,
                                   const std::map<std::uint32_t, Object>& edited,
                                   const quorvant_cos::document::ReaderBudgets& budgets = {}) {
    const auto numbers = d.object_numbers();
    const quorvant_cos::document::ObjectReader reader(d, budgets);
    std::map<std::uint32_t, Object> first;
    for (std::uint32_t n : numbers) first.emplace(n, *reader.get(n));
    for (std::uint32_t n : numbers) {
        SCOPED_TRACE(n);
        const auto again = reader.get(n);
        EXPECT_EQ(*again, first.at(n));
        EXPECT_EQ(*d.get(n), first.at(n));
        if (auto it = edited.find(n); it != edited.end()) {
            EXPECT_EQ(*again, it->second);
        } else {
            EXPECT_EQ(*again, *fresh.get(n));
        }
    }
}

TEST(Cache, EvictionNeverChangesWhatAReadReturns) {
    std::string objs;
    for (int n = 3; n < 300; ++n) objs += fmt::format("{} 0 obj << /N {} >> endobj\n", n, n);
    const std::string plain = with_objects(objs);
    {
        SCOPED_TRACE("an edited object");
        auto d = open_ok(plain);
        (void)d.get(7);  // cached as read from the file before the edit
        std::map<std::uint32_t, Object> edited{{7, Object::integer(77)}, {250, Object::name("E")}};
        for (const auto& [n, v] : edited) d.set(n, 0, v);
        expect_reads_survive_eviction(d, open_ok(plain), edited);
        EXPECT_EQ(d.get(7)->as_int(), 77);
        ASSERT_NE(open_ok(plain).get(7)->as_dict(), nullptr);
    }
    {
        SCOPED_TRACE("a repaired file");
        std::string broken = plain;
        broken.replace(broken.rfind("startxref"), 9, "startxrex");
        const auto d = open_ok(broken);
        ASSERT_FALSE(d.repair_notes().empty());
        expect_reads_survive_eviction(d, open_ok(broken), {});
    }
}

TEST(Cache, EvictionNeverChangesWhatAnEncryptedFileReads) {
    QV_REQUIRE_CORPUS();
    // More objects than a reader keeps; members of encrypted object streams, each stream
    // dropped after every read.
    struct Row {
        const char* file;
        quorvant_cos::document::ReaderBudgets budgets;
    };
    const Row rows[] = {{"pdfjs/issue9972-1.pdf", {}},
                        {"pdfjs/issue17069.pdf", {.objstm_entries = 1, .objstm_bytes = 8u << 20}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const auto path = quorvant_testkit::corpus_dir() / row.file;
        const std::string bytes = quorvant_testkit::read_file(path.string());
        auto open = [&] {
            Credentials cred;
            cred.password = "";
            auto d = Document::open_as(
                std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                cred, Document::kMaxDecodeLimit);
            if (!d) throw std::runtime_error(d.error().message());
            return std::move(*d);
        };
        const auto d = open();
        ASSERT_NE(d.read_handler(), nullptr);
        expect_reads_survive_eviction(d, open(), {}, row.budgets);
    }
}

TEST(Cache, PageTreeNodesOutlastAWalkPastTheByteBudget) {
    // Three /Pages nodes, then pages of 100 KB each, 2 MB in all: a walk of the pages pushes
    // every earlier object out of the ordinary order, but the nodes are still those first read.
    const std::string big(100'000, 'x');
    std::string objs = "3 0 obj << /Type /Pages /Kids [4 0 R 5 0 R] /Count 20 >> endobj\n"
                       "4 0 obj << /Type /Pages /Parent 3 0 R /Count 10 >> endobj\n"
                       "5 0 obj << /Type /Pages /Parent 3 0 R /Count 10 >> endobj\n";
    for (int n = 10; n < 30; ++n)
        objs += fmt::format("{} 0 obj << /Type /Page /Pad ({}) >> endobj\n", n, big);
    const auto d = open_ok(with_objects(objs));
    const auto root = d.get(3), left = d.get(4), right = d.get(5);
    const auto first_page = d.get(10);
    for (std::uint32_t n = 10; n < 30; ++n) (void)d.get(n);
    EXPECT_EQ(d.get(3), root);
    EXPECT_EQ(d.get(4), left);
    EXPECT_EQ(d.get(5), right);
    EXPECT_NE(d.get(10), first_page);  // an ordinary object past the budget is parsed anew
    // A copy shares the caches: a node changed in it reads as the change there and as the file
    // in the original.
    auto edited = d.clone();
    edited.set(4, 0, Object::integer(1));
    EXPECT_EQ(edited.get(4)->as_int(), 1);
    EXPECT_EQ(d.get(4), left);
}

TEST(Cache, PageTreeNodesHeldApartStayWithinTheirOwnBudget) {
    // 100 hostile /Pages nodes of 100 KB each (10 MB): the nodes held apart stop at their
    // byte budget and the rest go through the ordinary order, so memory stays bounded.
    const std::string big(100'000, 'x');
    std::string objs;
    for (int n = 3; n < 103; ++n)
        objs += fmt::format("{} 0 obj << /Type /Pages /Pad ({}) >> endobj\n", n, big);
    const auto d = open_ok(with_objects(objs));
    for (std::uint32_t n = 3; n < 103; ++n) {
        const auto o = d.get(n);
        ASSERT_NE(o->as_dict(), nullptr);
    }
    EXPECT_LE(d.cached_objects(), 41u + 11u);
    EXPECT_GE(d.cached_objects(), 30u);
}

TEST(Cache, ObjectReaderKeepsItsOwnCaches) {
    std::string objs;
    for (int n = 3; n < 300; ++n) objs += fmt::format("{} 0 obj {} endobj\n", n, n);
    const auto d = open_ok(with_objects(objs));
    const std::size_t before = d.cached_objects();
    const auto reader = d.object_reader();
    for (std::uint32_t n = 3; n < 300; ++n) EXPECT_EQ(reader.get(n)->as_int(), n);
    EXPECT_EQ(d.cached_objects(), before);
    EXPECT_LT(reader.document().cached_objects(), 128u);
}

TEST(Cache, ObjectReaderBoundsTheBytesItKeeps) {
    // 100 strings of 100 KB: 10 MB, past the reader's 8 MB though under its entry limit.
    const std::string big(100'000, 'x');
    std::string objs;
    for (int n = 3; n < 103; ++n) objs += fmt::format("{} 0 obj ({}{}) endobj\n", n, n, big);
    const auto d = open_ok(with_objects(objs));
    const auto reader = d.object_reader();
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t n = 3; n < 103; ++n) {
            const auto o = reader.get(n);
            ASSERT_NE(o->as_string(), nullptr);
            EXPECT_TRUE(o->as_string()->bytes.starts_with(std::to_string(n) + "x"));
            EXPECT_LE(reader.document().cached_objects(), 84u) << "after object " << n;
        }
    }
}

// A file whose objects first + i live alone in object stream 10 + i (i < streams, which stays
// below first - 10), indexed by an uncompressed cross-reference stream.
std::string objstm_file(std::uint32_t streams, std::uint32_t first = 1000) {
    std::string out = "%PDF-1.7\n";
    struct Row {
        std::uint8_t type;
        std::uint64_t f2;
        std::uint16_t f3;
    };
    std::map<std::uint32_t, Row> rows;
    const auto obj = [&](std::uint32_t n, const std::string& body) {
        rows[n] = {1, out.size(), 0};
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t i = 0; i < streams; ++i) {
        const std::string head = fmt::format("{} 0 ", first + i);
        const std::string data = head + fmt::format("({})", i);
        obj(10 + i, fmt::format("<< /Type /ObjStm /N 1 /First {} /Length {} >>\nstream\n{}\n"
                                "endstream",
                                head.size(), data.size(), data));
        rows[first + i] = {2, 10 + i, 0};
    }
    const std::uint32_t x = first + streams;
    rows[x] = {1, out.size(), 0};
    std::string data;
    for (std::uint32_t n = 0; n <= x; ++n) {
        const auto it = rows.find(n);
        const Row r = it == rows.end() ? Row{0, 0, 0} : it->second;
        data.push_back(static_cast<char>(r.type));
        for (int b = 3; b >= 0; --b) data.push_back(static_cast<char>((r.f2 >> (8 * b)) & 0xff));
        for (int b = 1; b >= 0; --b) data.push_back(static_cast<char>((r.f3 >> (8 * b)) & 0xff));
    }
    const std::size_t at = out.size();
    out += fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Root 1 0 R /Length {} >>\n"
                       "stream\n",
                       x, x + 1, data.size());
    out += data + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return out;
}

TEST(Cache, ReaderBudgetsForObjectStreams) {
    // 300 streams: past the default reader limit (128) and the document's own limit (256).
    constexpr std::uint32_t kStreams = 300;
    const auto d = open_ok(objstm_file(kStreams));
    struct Case {
        const char* name;
        quorvant_cos::document::ReaderBudgets budgets;
        bool keeps_all;
    } cases[] = {
        {"default", {}, false},
        {"room for every stream", {.objstm_entries = 1024, .objstm_bytes = 64u << 20}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quorvant_cos::document::ObjectReader reader(d, c.budgets);
        // Twice over, striding across the streams, as a rewrite's two passes may.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::uint32_t k = 0; k < kStreams; ++k) {
                const std::uint32_t i = (k * 7) % kStreams;
                const auto o = reader.try_get(1000 + i);
                ASSERT_TRUE(o.has_value()) << o.error().message();
                ASSERT_NE((*o)->as_string(), nullptr);
                EXPECT_EQ((*o)->as_string()->bytes, std::to_string(i));
            }
        }
        if (c.keeps_all) {
            EXPECT_EQ(reader.document().cached_objstms(), kStreams);
        } else {
            EXPECT_LT(reader.document().cached_objstms(), 128u);
        }
    }
}

// A reader starts with the object streams its document has decoded (a save right after the
// open inflates none of them again), as many as its own budget allows, and none that the
// document has replaced since: the reader reads the replacement.
TEST(Cache, AReaderStartsWithTheStreamsItsDocumentDecoded) {
    constexpr std::uint32_t kStreams = 200;
    auto d = open_ok(objstm_file(kStreams));
    for (std::uint32_t i = 0; i < kStreams; ++i) {
        ASSERT_EQ(d.get(1000 + i)->as_string()->bytes, std::to_string(i));
    }
    ASSERT_EQ(d.cached_objstms(), kStreams);
    struct Case {
        const char* name;
        quorvant_cos::document::ReaderBudgets budgets;
        std::size_t taken_at_most;
        std::size_t taken_at_least;
    } cases[] = {
        {"room for all", {.objstm_entries = 1024, .objstm_bytes = 64u << 20}, kStreams, kStreams},
        {"default", {}, 127, 100},
        {"no room", {.objstm_entries = 1024, .objstm_bytes = 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quorvant_cos::document::ObjectReader reader(d, c.budgets);
        EXPECT_LE(reader.document().cached_objstms(), c.taken_at_most);
        EXPECT_GE(reader.document().cached_objstms(), c.taken_at_least);
        for (std::uint32_t i = 0; i < kStreams; i += 13) {
            EXPECT_EQ(reader.get(1000 + i)->as_string()->bytes, std::to_string(i)) << i;
        }
    }

    // Stream 15 (holding object 1005) replaced in the document after it was decoded.
    const std::string head = "1005 0 ";
    Dict dict;
    dict.set("Type", Object::name("ObjStm"));
    dict.set("N", Object::integer(1));
    dict.set("First", Object::integer(static_cast<std::int64_t>(head.size())));
    const std::string data = head + "(replaced)";
    d.set(15, 0,
          Object(quorvant_cos::Stream::from_raw(
              std::move(dict), std::vector<std::uint8_t>(data.begin(), data.end()))));
    const quorvant_cos::document::ObjectReader reader(
        d, {.objstm_entries = 1024, .objstm_bytes = 64u << 20});
    EXPECT_EQ(reader.document().cached_objstms(), kStreams - 1);
    EXPECT_EQ(reader.get(1005)->as_string()->bytes, "replaced");
    EXPECT_EQ(reader.get(1006)->as_string()->bytes, "6");
}

TEST(Cache, DocumentKeepsOverAThousandObjectStreams) {
    // A long manual holds over a thousand small object streams; a walk over every object,
    // as a save or the optimizer makes several times, must not drop them all and inflate
    // each again whenever one more is read.
    constexpr std::uint32_t kStreams = 1500;
    const auto d = open_ok(objstm_file(kStreams, 2000));
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t k = 0; k < kStreams; ++k) {
            const std::uint32_t i = (k * 7) % kStreams;
            const auto o = d.try_get(2000 + i);
            ASSERT_TRUE(o.has_value()) << o.error().message();
            ASSERT_NE((*o)->as_string(), nullptr);
            EXPECT_EQ((*o)->as_string()->bytes, std::to_string(i));
        }
    }
    EXPECT_EQ(d.cached_objstms(), kStreams);
}

TEST(Threads, ClonesReadWhileCachesEvict) {
    std::string objs;
    for (int n = 3; n < 2100; ++n)
        objs += fmt::format("{} 0 obj << /Length {} 0 R /N {} >>\nstream\n{}\nendstream\nendobj\n",
                            n, n + 5000, n, n);
    for (int n = 3; n < 2100; ++n) objs += fmt::format("{} 0 obj {} endobj\n", n + 5000,
                                                       std::to_string(n).size());
    const auto d = open_ok(with_objects(objs));
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t, copy = d.clone()] {
            for (int round = 0; round < 2; ++round) {
                for (std::uint32_t n = 3; n < 2100; ++n) {
                    const std::uint32_t k = 3 + (n * 7 + static_cast<std::uint32_t>(t) * 131) % 2097;
                    auto o = copy.try_get(k);
                    if (!o || !(*o)->as_stream() || data_of(**o) != std::to_string(k))
                        ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace

namespace {

TEST(DecodeContents, StreamsInOrderSkippingOthers) {
    const auto d = open_ok(with_objects(
        "5 0 obj << /Length 2 >>\nstream\nq \nendstream\nendobj\n"
        "6 0 obj << /Type /NotAStream >> endobj\n"
        "7 0 obj << /Length 2 >>\nstream\nQ \nendstream\nendobj\n"));
    struct Row {
        const char* contents;
        std::vector<std::string> parts;
    };
    const Row rows[] = {
        {"[5 0 R 6 0 R 7 0 R]", {"q ", "Q "}},
        {"[5 0 R 66 0 R 7 0 R]", {"q ", "Q "}},
        {"7 0 R", {"Q "}},
        {"(text)", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.contents);
        quorvant_cos::parser::Lexer lx(std::string_view(r.contents), 0);
        const auto value = lx.object();
        ASSERT_TRUE(value.has_value());
        quorvant_cos::budget::DecodeBudget budget;
        const auto results = budget.decode_contents(d, *value);
        std::vector<std::string> got;
        for (const auto& res : results) {
            ASSERT_TRUE(res.has_value()) << res.error().message();
            got.emplace_back(res->begin(), res->end());
        }
        EXPECT_EQ(got, r.parts);
    }
}

TEST(DecodeContents, EntriesKeepItemsDamageAndFailures) {
    using quorvant_cos::Array;
    using quorvant_cos::Stream;
    using quorvant_cos::budget::ContentEntry;
    using Kind = ContentEntry::Kind;
    auto d = open_ok(with_objects(""));
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = fmt::format("BT ({}) Tj ET\n", i);
        text.insert(text.end(), line.begin(), line.end());
    }
    const ObjRef whole = d.add(Object(Stream::flate(Dict{}, text)));
    Stream cut = Stream::flate(Dict{}, text);
    auto raw = std::vector<std::uint8_t>(cut.data.view().begin(), cut.data.view().end());
    raw.resize(raw.size() / 2);
    const ObjRef truncated = d.add(Object(Stream::from_raw(cut.dict, raw)));

    // What each item should read as: its kind, and for a stream the decoded size (0 for the
    // full text), the damage flag, or a failure.
    struct Expect {
        Kind kind;
        bool ok = true;
        bool damaged = false;
        std::size_t at_most = 0;  // 0: the whole text
    };
    struct Row {
        const char* name;
        std::optional<Object> contents;
        std::size_t cap;
        std::size_t allowance;
        std::vector<Expect> items;
        std::size_t remaining_after;
    };
    Array mixed;
    mixed.emplace_back(ObjRef{99, 0});  // a reference to no object
    mixed.emplace_back(Object(Dict{}));
    mixed.emplace_back(whole);
    const Row rows[] = {
        {"none", std::nullopt, SIZE_MAX, 1 << 20, {}, 1 << 20},
        {"one stream", Object(whole), SIZE_MAX, 1 << 20, {{Kind::Stream}}, (1 << 20) - text.size()},
        {"null reference and dictionary", Object(mixed), SIZE_MAX, 1 << 20,
         {{Kind::Null}, {Kind::Other}, {Kind::Stream}}, (1 << 20) - text.size()},
        {"truncated flate", Object(truncated), SIZE_MAX, 1 << 20,
         {{Kind::Stream, true, true, text.size() - 1}}, 0},
        {"over the budget", Object(whole), SIZE_MAX, 100, {{Kind::Stream, false}}, 0},
        {"over its cap", Object(whole), 100, 1 << 20, {{Kind::Stream, false}}, (1 << 20) - 100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        quorvant_cos::budget::DecodeBudget budget;
        budget.limit = budget.remaining = r.allowance;
        const auto entries =
            budget.content_entries(d, r.contents ? &*r.contents : nullptr, r.cap);
        ASSERT_EQ(entries.size(), r.items.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& e = entries[i];
            const auto& x = r.items[i];
            EXPECT_EQ(e.kind, x.kind);
            // The item is kept as stored: references stay references.
            if (const auto* a = r.contents->as_array()) {
                EXPECT_EQ(e.item, (*a)[i]);
            } else {
                EXPECT_EQ(e.item, *r.contents);
            }
            if (x.kind != Kind::Stream) {
                EXPECT_FALSE(e.data.has_value());
                continue;
            }
            ASSERT_TRUE(e.data.has_value());
            ASSERT_EQ(e.data->has_value(), x.ok);
            if (!x.ok) continue;
            const auto& got = **e.data;
            EXPECT_EQ(got.damaged, x.damaged);
            if (x.at_most == 0) {
                EXPECT_EQ(got.bytes, text);
            } else {
                EXPECT_GT(got.bytes.size(), 0u);
                EXPECT_LE(got.bytes.size(), x.at_most);
                EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), text.begin()));
            }
        }
        if (r.remaining_after != 0) {
            EXPECT_EQ(budget.remaining, r.remaining_after);
        }
    }
}

// Many objects read at once: each object once, what `get` gives, objects of one stream on one
// lane, and each lane's calls in the order asked (an edit and a missing number included).
TEST(Threads, ReadingManyObjectsAtOnceVisitsEachOnceAsGetReadsIt) {
    constexpr std::uint32_t kStreams = 300;
    auto d = open_ok(objstm_file(kStreams));
    d.set(1005, 0, Object::name("Edited"));
    std::vector<std::uint32_t> nums;
    for (std::uint32_t i = 0; i < kStreams; ++i) nums.push_back(1000 + (i * 7) % kStreams);
    nums.push_back(999'999);  // no such object
    namespace cd = quorvant_cos::document;
    for (unsigned lanes : {1u, 4u, 99u}) {
        SCOPED_TRACE(lanes);
        std::vector<int> seen(nums.size(), 0);
        std::vector<cd::ObjectPtr> got(nums.size());
        std::vector<std::vector<std::size_t>> order(cd::kMostReadLanes);
        std::vector<unsigned> lane_of(nums.size(), 0);
        ASSERT_TRUE(cd::read_in_parallel(d, nums, lanes,
                                         [&](unsigned lane, std::size_t i, const cd::ObjectPtr& o) {
                                             ++seen[i];
                                             got[i] = o;
                                             lane_of[i] = lane;
                                             order[lane].push_back(i);
                                         }));
        EXPECT_EQ(seen, std::vector<int>(nums.size(), 1));
        for (std::size_t i = 0; i < nums.size(); ++i) {
            SCOPED_TRACE(nums[i]);
            const auto want = d.get(nums[i]);
            ASSERT_EQ(got[i] == nullptr, want == nullptr);
            if (want) {
                EXPECT_EQ(*got[i], *want);
            }
            EXPECT_EQ(lane_of[i], cd::read_lane(d, nums[i], std::min(lanes, cd::kMostReadLanes)));
        }
        for (const auto& o : order) EXPECT_TRUE(std::is_sorted(o.begin(), o.end()));
        const auto edited = static_cast<std::size_t>(std::find(nums.begin(), nums.end(), 1005u) - nums.begin());
        ASSERT_NE(got[edited], nullptr);
        EXPECT_EQ(got[edited]->as_name(), "Edited");
    }
}

}  // namespace

}  // namespace load_test
