// Saves of hostile or damaged files: the result must stay readable, or the save must refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hostile_files.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/alloc_hooks.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_cos::writer {

namespace hostile_test {

namespace {

using document::Document;

// The heap watch: the most bytes in use at once while `watching`, and the bytes allocated.
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_allocated{0};

void watch_malloc(const volatile void*, std::size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    g_allocated.fetch_add(size, std::memory_order_relaxed);
    const std::size_t now = quorvant_testkit::allocated_bytes();
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
void ignore_free(const volatile void*) {}

bool can_watch_heap() {
    static const bool installed = quorvant_testkit::install_alloc_hooks(watch_malloc, ignore_free);
    return installed;
}

struct Watched {
    std::size_t peak = 0;       // above the bytes in use when it began
    std::size_t allocated = 0;  // every block counts, freed or not: the work done
};
template <class Fn>
Watched watch(Fn&& fn) {
    const std::size_t base = quorvant_testkit::allocated_bytes();
    g_peak = base;
    g_allocated = 0;
    g_watching = true;
    fn();
    g_watching = false;
    return {g_peak.load() - std::min(base, g_peak.load()), g_allocated.load()};
}

// Keeps the bytes written, or only counts them.
struct KeptSink final : ByteSink {
    std::string bytes;
    void write(std::span<const std::uint8_t> b) override { bytes.append(b.begin(), b.end()); }
};

Document open_str(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto r = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
}

TEST(HostileSave, ExhaustedSizeLeavesTheUpdateReadable) {
    // A trailer /Size of 4294967295 once numbered the update's cross-reference stream
    // 4294967295 with /Size 4294967296, and no reader opened the saved file.
    struct Row {
        const char* name;
        bool stream;
    };
    const Row rows[] = {{"stream", true}, {"table", false}};
    const bool have_qpdf = quorvant_testkit::tool_exists("qpdf");
    if (!have_qpdf && std::getenv("CI")) FAIL() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string file;
        if (row.stream) {
            hostile::XrefStreamFile f;
            f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
            f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
            f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
            file = f.finish("/Root 1 0 R", 4294967295ULL);
        } else {
            file = quorvant_testkit::build_pdf(
                "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
                "{{xref}}trailer << /Size 4294967295 /Root 1 0 R >>\nstartxref\n{{startxref}}\n"
                "%%EOF\n");
        }
        Document d = open_str(file);
        const ObjRef added = d.add(Object::string("added"));
        ASSERT_TRUE(d.update_dict(1, 0, [&](Dict& c) { c.set("Added", Object(added)); }));
        WriteOptions opts;
        opts.id_seed = kIdSeed;
        const auto out = write_incremental(d, opts);
        ASSERT_TRUE(out.has_value()) << out.error().message();

        const Document back = open_str(std::string(out->begin(), out->end()));
        EXPECT_EQ(back.get(added.num)->as_string()->bytes, "added");
        // The written /Size, and the number of the stream, come from the objects that exist.
        const auto size = back.trailer().integer("Size");
        ASSERT_TRUE(size.has_value());
        EXPECT_LE(*size, 16);
        if (row.stream) {
            const auto header = parser::indirect_header_at(back.file_bytes(),
                                                           back.revisions().back().xref_offset);
            ASSERT_TRUE(header.has_value());
            EXPECT_EQ(std::int64_t{header->num} + 1, *size);
        }
        if (have_qpdf) {
            const std::string path = dir.file(std::string(row.name) + ".pdf");
            quorvant_testkit::write_file(path, std::string(out->begin(), out->end()));
            const auto check = quorvant_testkit::run_tool({"qpdf", "--show-npages", path});
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            EXPECT_EQ(check.out, "1\n");
        }
    }
}

TEST(HostileSave, FullRewriteRefusesALostPageTree) {
    // The page tree root is nowhere to be found: opening keeps what it can (after a rebuild that
    // finds nothing more), but a full rewrite would write a document without pages, so it
    // refuses; so does a save of the rebuilt file, which can only be a full rewrite.
    const std::string file = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
        "{{xref}}trailer << /Size 4 /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const Document d = open_str(file);
    const auto full = write_full(d, WriteOptions{});
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().message(), "object 2 0 R is not a dictionary");
    ASSERT_TRUE(d.revisions().empty());
    EXPECT_EQ(write_incremental(d, WriteOptions{}).error(), full.error());

    // No /Pages at all.
    const Document bare = open_str(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n"
        "{{xref}}trailer << /Size 2 /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    const auto none = write_full(bare, WriteOptions{});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "syntax error at byte 0: the document catalog has no page tree");
}

// A large array, in a file of a few kilobytes, is copied to the new file from its bytes: the
// rewrite's memory stays a small part of what the array takes built (a value slot per item),
// and one with more items than an object may hold is dropped as unreadable, as the reader
// drops it, before its items are built.
TEST(HostileSave, LargeArraysAreCopiedWithoutBeingBuilt) {
    if (!can_watch_heap()) GTEST_SKIP() << "this build can't watch the heap";
    struct Row {
        std::size_t items;
        bool readable;
    };
    const Row rows[] = {{1'000'000, true}, {parser::kMaxObjects, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.items);
        hostile::XrefStreamFile f;
        f.object(1, "<< /Type /Catalog /Pages 2 0 R /Big 4 0 R >>");
        f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
        f.object(5, hostile::objstm({{4, 0}}, hostile::zero_array(row.items), true));
        f.member(4, 5, 0);
        const std::string file = f.finish("/Root 1 0 R");
        ASSERT_LT(file.size(), 64u << 10);
        const Document d = open_str(file);

        KeptSink sink;
        bool ok = false;
        const Watched w = watch([&] { ok = write_full_to(d, WriteOptions{}, sink).has_value(); });
        ASSERT_TRUE(ok);
        // Built, the array alone would take row.items value slots.
        EXPECT_LT(w.peak, row.items * sizeof(Object) / 4);

        const Document back = open_str(sink.bytes);
        const auto catalog = back.dict(Object(*back.root()));
        ASSERT_TRUE(catalog.has_value());
        if (row.readable) {
            const auto arr = back.resolve(*catalog->get("Big"));
            ASSERT_NE(arr->as_array(), nullptr);
            EXPECT_EQ(arr->as_array()->size(), row.items);
            EXPECT_EQ(arr->as_array()->back(), Object::integer(0));
        } else {
            EXPECT_TRUE(catalog->get("Big")->is_null());
        }
    }
}

// An object that does not read is read once by the rewrite, however many references name it:
// a large one named a thousand times once took a thousand reads.
TEST(HostileSave, AnUnreadableObjectIsReadOnce) {
    if (!can_watch_heap()) GTEST_SKIP() << "this build can't watch the heap";
    std::string never_closed = "[";
    for (int i = 0; i < 10'000; ++i) never_closed += "(a string too long to sit inline) ";
    std::string refs;
    for (int i = 0; i < 500; ++i) refs += " 4 0 R";
    struct Row {
        const char* name;
        bool packed;
    };
    for (const Row row : {Row{"object stream", true}, Row{"file", false}}) {
        SCOPED_TRACE(row.name);
        hostile::XrefStreamFile f;
        f.object(1, "<< /Type /Catalog /Pages 2 0 R /Many [" + refs + "] >>");
        f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
        if (row.packed) {
            f.object(5, hostile::objstm({{4, 0}}, never_closed, true));
            f.member(4, 5, 0);
        } else {
            f.object(4, never_closed);
        }
        const Document d = open_str(f.finish("/Root 1 0 R"));
        const Watched one = watch([&] { EXPECT_FALSE(d.try_get(4).has_value()); });
        ASSERT_GT(one.allocated, 10'000u * 32);

        std::vector<std::uint8_t> out;
        const Watched all = watch([&] {
            auto r = write_full(d, WriteOptions{});
            ASSERT_TRUE(r.has_value()) << r.error().message();
            out = std::move(*r);
        });
        // A few reads' worth (the reader may try more than one place in the file), not 500.
        EXPECT_LT(all.allocated, 20 * one.allocated);
        const Document back = open_str(std::string(out.begin(), out.end()));
        const auto catalog = back.dict(Object(*back.root()));
        ASSERT_TRUE(catalog.has_value());
        const auto* many = catalog->get("Many")->as_array();
        ASSERT_NE(many, nullptr);
        ASSERT_EQ(many->size(), 500u);
        EXPECT_TRUE(std::ranges::all_of(*many, [](const Object& o) { return o.is_null(); }));
    }
}

}  // namespace

}  // namespace hostile_test

}  // namespace quorvant_cos::writer
