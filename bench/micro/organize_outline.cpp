// Bookmarks on a large outline: 1,000 top-level items of 99 children each (100,000 items), every
// one pointing at a named destination of a name tree of 2,000 leaves, written as a file and
// reopened so that objects are parsed as a real file's are.
//
//   bench_organize_outline [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/outline.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
namespace outline = quorvant_organize::outline;

// The counts fix the shape of everything build() makes. Each chapter and its 99 children take 100
// consecutive numbers, so kItems is 1,000 × 100 = 100,000, and the same numbers pick the
// destination names. Keep kItems a multiple of kPerMiddle × kPerLeaf (2,500), or the last middle
// node will hold names that no item uses.
constexpr std::uint32_t kTop = 1000;
constexpr std::uint32_t kChildren = 99;
constexpr std::uint32_t kItems = kTop * (kChildren + 1);
constexpr std::uint32_t kPages = 10;
constexpr std::uint32_t kPerLeaf = 50;
constexpr std::uint32_t kPerMiddle = 50;
constexpr auto kAll = std::numeric_limits<std::uint64_t>::max();

// Zero padding makes byte order equal numeric order, which the sorted keys of a name tree rely on:
// d000099 comes before d000100, while d99 would come after d100. Six digits cover the highest
// index, 99,999, and the buffer has room for the ten digits of any 32-bit number.
std::string dest_name(std::uint32_t i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "d%06u", i);
    return buf;
}

// Builds in the order the references need: pages first, since destinations point at them, then the
// name tree, then the outline. The catalog dictionary is held in cat throughout and stored once at
// the end, when both Names and Outlines are in it.
Document build() {
    Document doc = Document::new_empty();
    const ObjRef catalog = *doc.root();
    Dict cat = *doc.get(catalog.num)->as_dict();
    const ObjRef pages = *cat.reference("Pages");
    Array kids;
    for (std::uint32_t p = 0; p < kPages; ++p) {
        Dict page;
        page.set("Type", Object::name("Page"));
        page.set("Parent", Object(pages));
        page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
        kids.push_back(Object(doc.add(Object(std::move(page)))));
    }
    Dict tree = *doc.get(pages.num)->as_dict();
    // kids is copied here and not moved, because the destinations below still take their page
    // references from it.
    tree.set("Kids", Object(kids));
    tree.set("Count", Object(static_cast<std::int64_t>(kPages)));
    doc.set(pages.num, pages.generation, Object(std::move(tree)));

    // The name tree as writers make it: small leaves of 50 names under 40 middle nodes.
    Array middles;
    // Runs while the first name of the middle node is below kItems: m × 2,500 < 100,000 gives m
    // from 0 to 39.
    for (std::uint32_t m = 0; m * kPerMiddle * kPerLeaf < kItems; ++m) {
        Array leaves;
        for (std::uint32_t l = 0; l < kPerMiddle; ++l) {
            // Leaves are numbered across all middle nodes, so the names run on without gaps. For m
            // = 1 and l = 2 the start is (50 + 2) × 50 = 2,600, and the leaf holds d002600 to
            // d002649.
            const std::uint32_t start = (m * kPerMiddle + l) * kPerLeaf;
            Array names;
            for (std::uint32_t i = start; i < start + kPerLeaf; ++i) {
                names.push_back(Object::string(dest_name(i)));
                // Destinations take the pages in turn, so name 2,603 lands on page index 3. The
                // null at the end leaves the zoom as it is.
                names.push_back(Object(Array{kids[i % kPages], Object::name("XYZ"), Object(0),
                                             Object(700), Object::null()}));
            }
            Dict leaf;
            // Limits must name the first and last key really in the leaf, both inclusive, because
            // a lookup uses them to decide which branch to enter. A wrong bound would hide names
            // that are there.
            leaf.set("Limits", Object(Array{Object::string(dest_name(start)),
                                            Object::string(dest_name(start + kPerLeaf - 1))}));
            leaf.set("Names", Object(std::move(names)));
            leaves.push_back(Object(doc.add(Object(std::move(leaf)))));
        }
        // The limits of a middle node span all its leaves: for m = 1 they are d002500 to d004999.
        const std::uint32_t first_name = m * kPerMiddle * kPerLeaf;
        Dict middle;
        middle.set(
            "Limits",
            Object(Array{Object::string(dest_name(first_name)),
                         Object::string(dest_name(first_name + kPerMiddle * kPerLeaf - 1))}));
        middle.set("Kids", Object(std::move(leaves)));
        middles.push_back(Object(doc.add(Object(std::move(middle)))));
    }
    Dict dests;
    dests.set("Kids", Object(std::move(middles)));
    Dict names;
    names.set("Dests", Object(doc.add(Object(std::move(dests)))));
    cat.set("Names", Object(std::move(names)));

    // The outline, numbered ahead so that every link can be written with its item.
    Dict root_dict;
    root_dict.set("Type", Object::name("Outlines"));
    const ObjRef root = doc.add(Object(std::move(root_dict)));
    // Read after the outline root is added, so the items take the numbers that follow it. The
    // items are stored with doc.set under first + index, so no doc.add may come between this line
    // and the end of the loop, or it could claim a number already promised to an item.
    const std::uint32_t first = doc.next_num();
    auto ref = [first](std::uint32_t i) { return ObjRef{first + i, 0}; };
    std::uint32_t n = 0;
    std::vector<ObjRef> top;
    for (std::uint32_t t = 0; t < kTop; ++t) {
        // n counts in reading order, a chapter and then its children, so chapter t has index t ×
        // 100. The same index gives the object number and the destination name.
        const std::uint32_t head = n++;
        top.push_back(ref(head));
        Dict item;
        item.set("Title", Object::string("Chapter " + std::to_string(t)));
        item.set("Dest", Object::string(dest_name(head)));
        item.set("Parent", Object(root));
        // Neighbouring chapters are kChildren + 1 apart. For head 200, Prev is 100, Next is 300,
        // First is 201 and Last is 299. The test on t also keeps the unsigned subtraction from
        // wrapping at the first chapter.
        if (t > 0) item.set("Prev", Object(ref(head - kChildren - 1)));
        if (t + 1 < kTop) item.set("Next", Object(ref(head + kChildren + 1)));
        item.set("First", Object(ref(head + 1)));
        item.set("Last", Object(ref(head + kChildren)));
        // A negative Count marks the chapter as closed, with 99 items hidden beneath it. The cast
        // has to come before the minus sign: negating the unsigned value would give 4,294,967,197.
        item.set("Count", Object(-static_cast<std::int64_t>(kChildren)));
        doc.set(first + head, 0, Object(std::move(item)));
        for (std::uint32_t c = 0; c < kChildren; ++c) {
            const std::uint32_t i = n++;
            Dict child;
            child.set("Title", Object::string("Section " + std::to_string(i)));
            child.set("Dest", Object::string(dest_name(i)));
            child.set("Parent", Object(ref(head)));
            if (c > 0) child.set("Prev", Object(ref(i - 1)));
            if (c + 1 < kChildren) child.set("Next", Object(ref(i + 1)));
            doc.set(first + i, 0, Object(std::move(child)));
        }
    }
    // The root was stored with only its Type so that its number was known to the chapters' Parent
    // links. Now that the chapters exist, it is completed under the same number.
    Dict root_full = *doc.get(root.num)->as_dict();
    root_full.set("First", Object(top.front()));
    root_full.set("Last", Object(top.back()));
    // Only the chapters count here, not all 100,000 items, because every chapter is closed.
    root_full.set("Count", Object(static_cast<std::int64_t>(kTop)));
    doc.set(root.num, root.generation, Object(std::move(root_full)));
    cat.set("Outlines", Object(root));
    doc.set(catalog.num, catalog.generation, Object(std::move(cat)));

    auto bytes = quorvant_cos::writer::write_full(doc, {});
    if (!bytes) std::abort();
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    auto reopened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!reopened) std::abort();
    return std::move(*reopened);
}

// Built on the first call and kept for the whole run. The benchmarks call it only while timing is
// paused, so the build is never measured, and they work on clones, so no edit reaches the shared
// document.
const Document& large() {
    static const Document doc = build();
    return doc;
}

// Every level, every named destination resolved, on a fresh copy of the document as the engine
// hands one to an edit.
void BM_ListEveryLevel(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = large().clone();
        state.ResumeTiming();
        auto items = outline::list(doc, kAll, 0, kAll).second;
        // The size test comes first, so back() is not reached on an empty list. The last item
        // points at d099999, the last name of the last leaf, so a page there shows that the lookup
        // reached the far end of the tree.
        if (items.size() != kItems || !items.back().page) state.SkipWithError("wrong listing");
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kItems);
}
BENCHMARK(BM_ListEveryLevel)->Unit(benchmark::kMillisecond);

// The floor under both: visiting every item once, which parses each from the file.
void BM_VisitEveryItem(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = large().clone();
        state.ResumeTiming();
        std::uint64_t n = 0;
        auto root = outline::outline_root(doc);
        outline::Visit v{doc, {}, {*root}, 9, std::nullopt, {}};
        // The walk starts at the root's First, since the root itself is not an item. Dereferencing
        // without a check relies on build() having written both the outline root and its First.
        v.stack.push_back({doc.get(root->num)->as_dict()->reference("First"), 0});
        while (v.step())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_VisitEveryItem)->Unit(benchmark::kMillisecond);

// One bookmark appended under the last chapter, which relinks that chapter and recounts the
// whole outline.
void BM_AddBookmarkAndRecount(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = large().clone();
        state.ResumeTiming();
        // Chapter indexes count from zero, so kTop - 1 is the last one. Because each iteration
        // edits a new clone, the chapter has 99 children every time and the outline does not grow
        // over the run.
        auto path = outline::add_bookmark_at(doc, {kTop - 1}, kAll, "New", 3, 72.0, 700.0);
        if (!path) state.SkipWithError("add failed");
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_AddBookmarkAndRecount)->Unit(benchmark::kMillisecond);

// The recount alone, on an outline whose counts are already right. Set against
// BM_AddBookmarkAndRecount, it shows how much of that time goes into placing the new item.
void BM_Recount(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = large().clone();
        state.ResumeTiming();
        if (!outline::recount(doc)) state.SkipWithError("recount failed");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_Recount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
