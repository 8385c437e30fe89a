// Small hostile files that once made the document store use gigabytes of memory or minutes of
// work: memory is measured through the test kit's heap watch, work as bytes allocated.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "hostile_files.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/alloc_hooks.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace hostile_test {

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocated{0};

void count_malloc(const volatile void*, std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocated.fetch_add(size, std::memory_order_relaxed);
}
void ignore_free(const volatile void*) {}

// Whether this build can watch the heap; the tests that measure it skip where it can't.
bool can_watch_heap() {
    static const bool installed = quorvant_testkit::install_alloc_hooks(count_malloc, ignore_free);
    return installed;
}

// The bytes allocated (not freed: every block counts) while `fn` runs: a measure of the work
// done, independent of the machine's speed.
template <class Fn>
std::size_t bytes_allocated(Fn&& fn) {
    g_allocated = 0;
    g_counting = true;
    fn();
    g_counting = false;
    return g_allocated;
}

std::size_t live_bytes() { return quorvant_testkit::allocated_bytes(); }

using quorvant_cos::CosError;
using quorvant_cos::Object;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_cos::document::XrefEntry;

Document open_ok(const std::string& s, std::uint64_t limit = Document::kMaxDecodeLimit) {
    auto d = Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
                               Credentials{}, limit);
    if (!d) throw std::runtime_error(d.error().message());
    return std::move(*d);
}

constexpr std::size_t kElements = 200'000;
// What one parsed array of kElements numbers holds, at the least.
constexpr std::size_t kArrayBytes = kElements * sizeof(Object);

TEST(Hostile, ArraysOfNumbersCountAgainstTheCacheBudget) {
    if (!can_watch_heap()) GTEST_SKIP() << "this build can't watch the heap";
    // One object stream whose 16 rows all point at one array of 200,000 numbers: a file of a
    // few kilobytes, 16 large objects once read. The cache must not keep them all.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> rows;
    std::string kids;
    for (std::uint32_t n = 10; n < 26; ++n) {
        rows.emplace_back(n, 0);
        kids += fmt::format("{} 0 R ", n);
    }
    hostile::XrefStreamFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 16 >>");
    f.object(3, hostile::objstm(rows, hostile::zero_array(kElements), true));
    for (std::uint32_t i = 0; i < rows.size(); ++i) f.member(rows[i].first, 3, i);
    const std::string file = f.finish("/Root 1 0 R");
    ASSERT_LT(file.size(), 8000u);

    const Document d = open_ok(file);
    const std::size_t base = live_bytes();
    std::size_t peak = 0;
    for (const auto& [n, off] : rows) {
        {
            const auto o = d.get(n);
            ASSERT_NE(o->as_array(), nullptr);
            ASSERT_EQ(o->as_array()->size(), kElements);
        }
        peak = std::max(peak, live_bytes() - std::min(base, live_bytes()));
    }
    // The budget holds a few such arrays; keeping all would be 16 of them.
    EXPECT_LT(peak, 8 * kArrayBytes);
}

TEST(Hostile, WrongOffsetsAreRefusedByTheirHeader) {
    if (!can_watch_heap()) GTEST_SKIP() << "this build can't watch the heap";
    // 100 rows point at the offset of object 3, a large array: each read of them gives nothing,
    // and must not parse that array to find out.
    hostile::XrefStreamFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::uint64_t big = f.object(3, hostile::zero_array(kElements));
    for (std::uint32_t n = 4; n < 104; ++n) f.in_use_at(n, big);
    const Document d = open_ok(f.finish("/Root 1 0 R"));
    const std::size_t work = bytes_allocated([&] {
        for (std::uint32_t n = 4; n < 104; ++n) {
            const auto r = d.try_get(n);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().kind, CosError::Kind::Missing);
            EXPECT_FALSE(d.xref_entry_is_exact(n));
        }
    });
    // Once parsed, the array alone is kArrayBytes; 200 parses would be 200 times that.
    EXPECT_LT(work, kArrayBytes);
    // The object the offset belongs to still reads.
    EXPECT_EQ(d.get(3)->as_array()->size(), kElements);
    EXPECT_TRUE(d.xref_entry_is_exact(3));
}

TEST(Hostile, FailedObjectStreamDecodeIsRemembered) {
    if (!can_watch_heap()) GTEST_SKIP() << "this build can't watch the heap";
    // An object stream of 20 members that inflates to 8 MiB, read with a 1 MiB decode limit:
    // every member fails, with one error, and the stream is inflated once.
    constexpr std::uint64_t kLimit = 1u << 20;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> rows;
    for (std::uint32_t i = 0; i < 20; ++i) rows.emplace_back(10 + i, i);
    std::string objects(8u << 20, ' ');
    for (std::uint32_t i = 0; i < 20; ++i) objects[i] = '0';
    hostile::XrefStreamFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    f.object(3, hostile::objstm(rows, objects, true));
    for (std::uint32_t i = 0; i < rows.size(); ++i) f.member(rows[i].first, 3, i);
    const Document d = open_ok(f.finish("/Root 1 0 R"), kLimit);
    std::vector<std::string> errors;
    const std::size_t work = bytes_allocated([&] {
        for (const auto& [n, off] : rows) {
            const auto r = d.try_get(n);
            ASSERT_FALSE(r.has_value());
            errors.push_back(r.error().message());
        }
    });
    EXPECT_EQ(errors.front().rfind("stream data could not be decoded", 0), 0u) << errors.front();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), errors.front()), 20);
    // One inflation allocates a few times the limit as its buffer grows; one per member would
    // be 20 times that.
    EXPECT_LT(work, 8 * kLimit);
}

// Objects 3 .. 3 + count - 1, alternating: an odd number is a top-level object, an even one a
// member of an object stream of up to 100 members written after them. No cross-reference data
// and no startxref, as in a truncated download. Two traps: object 4 also has a header of its
// own (the header wins), and the members of the first stream are listed again in a second
// stream written later (the first stream wins).
struct Generated {
    std::string file;
    std::map<std::uint32_t, XrefEntry> expected;
};

Generated generate_without_xref(std::uint32_t count) {
    Generated g;
    std::string& out = g.file;
    out = "%PDF-1.7\n";
    const auto top = [&](std::uint32_t n, const std::string& body) {
        g.expected.insert_or_assign(n, XrefEntry::InUse{0, out.size()});
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    };
    top(1, "<< /Type /Catalog /Pages 2 0 R >>");
    top(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::vector<std::uint32_t> pending;
    std::uint32_t next_stream = 3 + count;
    std::vector<std::uint32_t> first_members;
    const auto flush = [&] {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> rows;
        std::string objects;
        for (std::uint32_t i = 0; i < pending.size(); ++i) {
            rows.emplace_back(pending[i], objects.size());
            objects += fmt::format("<< /M {} >> ", pending[i]);
            if (!g.expected.contains(pending[i]))
                g.expected.insert_or_assign(pending[i],
                                            XrefEntry::Compressed{next_stream, i});
        }
        if (first_members.empty()) first_members = pending;
        top(next_stream++, hostile::objstm(rows, objects, true));
        pending.clear();
    };
    for (std::uint32_t n = 3; n < 3 + count; ++n) {
        if (n % 2 == 1) {
            top(n, fmt::format("<< /T {} >>", n));
        } else {
            pending.push_back(n);
            if (pending.size() == 100) flush();
        }
    }
    if (!pending.empty()) flush();
    pending = first_members;
    flush();
    top(4, "(a header of its own)");
    out += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return g;
}

TEST(Hostile, LargeFileWithoutCrossReferenceRebuilds) {
    const Generated g = generate_without_xref(400'000);
    const Document d = open_ok(g.file);
    ASSERT_FALSE(d.repair_notes().empty());
    EXPECT_EQ(d.repair_notes().back(), fmt::format("rebuilt cross-reference index from {} object "
                                                   "headers",
                                                   g.expected.size()));
    ASSERT_TRUE(d.xref().is_map());
    const auto& items =
        std::get<quorvant_cos::document::XrefIndex::Map>(d.xref().value).entries->items();
    ASSERT_EQ(items.size(), g.expected.size());
    std::size_t differ = 0;
    for (const auto& [n, e] : items) {
        const auto it = g.expected.find(n);
        if (it == g.expected.end() || !(it->second == e)) {
            if (++differ < 5) ADD_FAILURE() << "object " << n;
        }
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(d.get(4)->as_string()->bytes, "a header of its own");
}

TEST(Hostile, SupplementLocatesManyObjectsByTheirHeaders) {
    // A table whose rows for the odd objects 3 .. 50,001 say "in use at offset 0": each such
    // number is doubted, and the supplement finds every one by its header, between the
    // entries the table has right.
    constexpr std::uint32_t kCount = 50'000;
    std::string out = "%PDF-1.7\n";
    std::vector<std::uint64_t> offsets(kCount + 3);
    const auto obj = [&](std::uint32_t n, const std::string& body) {
        offsets[n] = out.size();
        out += fmt::format("{} 0 obj {} endobj\n", n, body);
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n < kCount + 3; ++n) obj(n, std::to_string(n));
    const std::size_t x = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", kCount + 3);
    for (std::uint32_t n = 1; n < kCount + 3; ++n)
        out += fmt::format("{:010} 00000 n \n", n < 3 || n % 2 == 0 ? offsets[n] : 0);
    out += fmt::format("trailer << /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", kCount + 3,
                       x);
    const Document d = open_ok(out);
    EXPECT_EQ(d.repair_notes().back(),
              fmt::format("the cross-reference data leaves out {} objects the file contains; "
                          "located them by their object headers",
                          kCount / 2));
    std::size_t differ = 0;
    for (std::uint32_t n = 3; n < kCount + 3; ++n) {
        const auto e = d.xref().lookup(n, d.file_bytes());
        if (!e || !e->in_use() || e->in_use()->offset != offsets[n]) ++differ;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(d.get(kCount + 2)->as_int(), kCount + 2);
}

TEST(Hostile, ManyUpdateSectionsReadAsOneTable) {
    // 300 updates, each changing object 3 and adding one object: a lookup must not walk every
    // section, and the newest value of each object wins.
    std::string t = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                    "3 0 obj (v0) endobj\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                    "startxref\n{{startxref}}\n%%EOF\n";
    constexpr int kUpdates = 300;
    for (int k = 1; k <= kUpdates; ++k) {
        t += fmt::format("3 0 obj (v{}) endobj\n{} 0 obj {} endobj\n", k, 3 + k, k);
        t += "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Prev {{prev}} >>\n"
             "startxref\n{{startxref}}\n%%EOF\n";
    }
    const Document d = open_ok(quorvant_testkit::build_pdf(t));
    EXPECT_EQ(d.revisions().size(), static_cast<std::size_t>(kUpdates + 1));
    EXPECT_TRUE(d.xref().is_map());
    EXPECT_EQ(d.get(3)->as_string()->bytes, fmt::format("v{}", kUpdates));
    const auto nums = d.object_numbers();
    ASSERT_EQ(nums.size(), static_cast<std::size_t>(3 + kUpdates));
    for (std::uint32_t i = 0; i < nums.size(); ++i) EXPECT_EQ(nums[i], i + 1);
    EXPECT_EQ(d.get(3 + kUpdates)->as_int(), kUpdates);
    EXPECT_TRUE(d.repair_notes().empty());
}

TEST(Hostile, CatalogWithoutPageTreeRebuilds) {
    // The table leaves out the page tree root (2), which lives in an object stream the table
    // does not list as holding it: the catalog reads, its /Pages does not, so the index is
    // rebuilt from the headers and finds it.
    const std::string t = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n" +
                          ("3 0 obj " +
                           hostile::objstm({{2, 0}},
                                           "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", false) +
                           " endobj\n") +
                          "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> "
                          "endobj\n"
                          "{{xref}}trailer << /Size 5 /Root 1 0 R >>\nstartxref\n{{startxref}}\n"
                          "%%EOF\n";
    const Document d = open_ok(quorvant_testkit::build_pdf(t));
    const auto pages = d.dict(*d.dict(*d.get(1))->get("Pages"));
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(pages->integer("Count"), 1);
    ASSERT_GE(d.repair_notes().size(), 2u);
    EXPECT_EQ(d.repair_notes()[0],
              "cross-reference data does not lead to a valid catalog; rebuilding from object "
              "headers");
}

}  // namespace

}  // namespace hostile_test
