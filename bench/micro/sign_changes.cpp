// Changes after a signature: classifying a signed copy of a 100-page document after one
// comment and after 1,000 (the objects carried over from the signed bytes are skipped by their
// cross-reference entries), and a warm digest-cache hit, which reads only the prefix's
// fingerprint windows.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"

namespace {

namespace fs = std::filesystem;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Measures how long it takes to classify what was added to a signed PDF, and how long a repeated
// digest lookup takes. A corpus file is signed once per process and kept in memory; notes are then
// added to a reopened copy, which is saved as an incremental update so that the signed bytes stay
// unchanged at the front. That lets the end offset read from the signed copy's /ByteRange also
// mark the signed revision inside the longer file. Signing, adding notes and saving happen before
// the timed loops.
Document open(const Bytes& b) {
    return Document::open_as(b, {}, Document::kMaxDecodeLimit).value();
}

struct Signed {
    Bytes file;
    std::uint64_t end = 0;
};

// perf/pdf-spec-1-100.pdf signed once with a throwaway key.
const Signed& signed_spec() {
    static const Signed s = [] {
        std::ifstream in(fs::path(QV_CORPUS_DIR) / "perf/pdf-spec-1-100.pdf", std::ios::binary);
        auto original = std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto key = quorvant_sign::keys::PrivateKey::generate_p256().value();
        const auto name = quorvant_sign::x509::Name::build("Bench Signer", "", "Quorvant", "", "");
        const std::uint8_t serial[] = {0x42};
        auto cert = quorvant_sign::x509::Certificate::self_signed(name, key, {2024, 1, 1, 0, 0, 0}, 1,
                                                                  serial)
                        .value();
        // Key and certificate are moved from here, so the certificate has to be made with the key
        // before this line.
        const quorvant_sign::pkcs12::DigitalId id{std::move(key), std::move(cert), {}, {}};
        quorvant_sign::SignOptions o;
        o.date = "D:20260101000000Z";
        auto bytes = quorvant_sign::pdf::sign_inner(open(original), id, o).value();
        return Signed{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                      0};
    }();
    return s;
}

// The signed copy with `count` text notes spread over its pages, saved incrementally.
Bytes with_comments(std::size_t count) {
    Document doc = open(signed_spec().file);
    const auto root = doc.get(doc.root()->num);
    const auto pages_ref = root->as_dict()->reference("Pages").value();
    const auto pages = doc.get(pages_ref.num);
    std::vector<quorvant_cos::ObjRef> kids;
    // Collects the root's direct kids, which may be pages or intermediate nodes; entries that are
    // not references are left out.
    for (const Object& k : *pages->as_dict()->get("Kids")->as_array())
        if (const auto r = k.as_ref()) kids.push_back(*r);
    // Notes go round the root's kids in turn: with 10 kids, note 23 goes to kids[3]. The descent
    // below takes the first child at each level, so the notes reach at most as many distinct pages
    // as the root has kids.
    for (std::size_t i = 0; i < count; ++i) {
        quorvant_cos::Dict note;
        note.set("Type", Object::name("Annot"));
        note.set("Subtype", Object::name("Text"));
        note.set("Rect", Object(quorvant_cos::Array{Object(10), Object(10), Object(30), Object(30)}));
        const auto ref = doc.add(Object(note));
        // Descend to a leaf page: the tree's first kids may be intermediate nodes.
        quorvant_cos::ObjRef page = kids[i % kids.size()];
        // A node without a non-empty /Kids array is taken as the page. The bound of 8 levels ends
        // the walk even if the tree loops back on itself.
        for (int depth = 0; depth < 8; ++depth) {
            const auto node = doc.get(page.num);
            const auto* k = node->as_dict() ? node->as_dict()->get("Kids") : nullptr;
            if (!k || !k->as_array() || k->as_array()->empty()) break;
            page = *(*k->as_array())[0].as_ref();
        }
        (void)doc.update_dict(page.num, page.generation, [&](quorvant_cos::Dict& d) {
            // The present array is copied, extended and set back, so notes put on the same page in
            // earlier rounds are kept.
            quorvant_cos::Array annots;
            if (const auto* a = d.get("Annots"); a && a->as_array()) annots = *a->as_array();
            annots.push_back(Object(ref));
            d.set("Annots", Object(annots));
        });
    }
    return std::make_shared<const std::vector<std::uint8_t>>(
        quorvant_cos::writer::write_incremental(doc, {}).value());
}

// /ByteRange holds two offset and length pairs, so the third and fourth numbers add up to the end
// of the signed bytes: [0 840 960 240] gives 1200. The first field that has a signature decides;
// without one the result is 0.
std::uint64_t signed_end() {
    const Document doc = open(signed_spec().file);
    for (const auto& f : quorvant_sign::pdf::listing::sig_fields(doc))
        if (const auto sig = f.signature(doc)) {
            const auto n = quorvant_sign::pdf::listing::nums(doc, *sig, "ByteRange").value();
            return static_cast<std::uint64_t>(n[2] + n[3]);
        }
    return 0;
}

// The saved file, the opened document and the cache are made once per call, outside the loop. The
// cache lookup is inside it, so the timed work includes fetching the signed revision from a cache
// that lives across iterations.
void classify(benchmark::State& state, std::size_t comments) {
    const Bytes saved = with_comments(comments);
    const Document current = open(saved);
    quorvant_sign::DigestCache cache;
    const auto end = signed_end();
    for (auto _ : state) {
        auto m = quorvant_sign::pdf::changes::classify_changes(
            current, cache.revision(current, *saved, end), false, 2);
        benchmark::DoNotOptimize(m);
    }
}

void BM_ClassifyAfterOneComment(benchmark::State& state) {
    classify(state, 1);
}
BENCHMARK(BM_ClassifyAfterOneComment)->Unit(benchmark::kMillisecond);

void BM_ClassifyAfterThousandComments(benchmark::State& state) {
    classify(state, 1000);
}
BENCHMARK(BM_ClassifyAfterThousandComments)->Unit(benchmark::kMillisecond);

void BM_WarmDigestHit(benchmark::State& state) {
    const auto& file = *signed_spec().file;
    quorvant_sign::DigestCache cache;
    const auto end = file.size();
    // This call fills the cache. The timed calls must pass the same arguments, or they would
    // measure hashing instead of a hit.
    cache.digest(quorvant_sign::keys::DigestAlg::Sha256, file, 1000, 2000, end);
    for (auto _ : state) {
        auto d = cache.digest(quorvant_sign::keys::DigestAlg::Sha256, file, 1000, 2000, end);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_WarmDigestHit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
