// The per-document cache: its fingerprint windows, the digests and signed revisions it keeps
// and drops, the incremental search for document timestamps, a member that failed, and two
// listings sharing one cache.

#include "changes_support.hpp"

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace digest_cache_test {

namespace {

using namespace changes_test;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::pdf::cache::DigestCache;
using quorvant_sign::pdf::cache::fingerprint;
using Member = DigestCache::Member;
using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 251);
    return b;
}

Bytes bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// The windows written out one by one, then hashed in one piece.
std::vector<std::uint8_t> by_hand(const Bytes& prefix, const std::vector<std::size_t>& starts) {
    Bytes joined;
    for (std::size_t start : starts) {
        const std::size_t end = std::min(start + 1024, prefix.size());
        joined.insert(joined.end(), prefix.begin() + static_cast<std::ptrdiff_t>(start),
                      prefix.begin() + static_cast<std::ptrdiff_t>(end));
    }
    for (int i = 7; i >= 0; --i)
        joined.push_back(static_cast<std::uint8_t>(std::uint64_t{prefix.size()} >> (8 * i)));
    return DigestAlg(DigestAlg::Sha256).digest({joined});
}

std::vector<std::uint8_t> as_vector(const quorvant_sign::pdf::cache::Fingerprint& f) {
    return {f.begin(), f.end()};
}

TEST(DigestCache, FingerprintWindows) {
    // Shorter than a window: 64 copies of the whole prefix.
    const Bytes small = pattern(500);
    EXPECT_EQ(as_vector(fingerprint(small)), by_hand(small, std::vector<std::size_t>(64, 0)));
    // Exactly one window long: every window starts at 0.
    const Bytes one = pattern(1024);
    EXPECT_EQ(as_vector(fingerprint(one)), by_hand(one, std::vector<std::size_t>(64, 0)));
    // 2047 bytes: window k starts at k * 1023 / 63, the last at 1023, ending at the end.
    const Bytes odd = pattern(2047);
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < 64; ++k) starts.push_back(k * 1023 / 63);
    EXPECT_EQ(starts.back(), 1023u);
    EXPECT_EQ(as_vector(fingerprint(odd)), by_hand(odd, starts));
    // The length counts: a prefix of a prefix differs.
    EXPECT_NE(fingerprint(odd), fingerprint(std::span(odd).first(2046)));

    // Only the windows are read: a byte between two windows of a long prefix is not seen, a
    // byte inside one is.
    Bytes big = pattern(100'000);
    const auto before = fingerprint(big);
    big[1500] ^= 0xFF; // window 0 is [0, 1024), window 1 starts at 1571
    EXPECT_EQ(fingerprint(big), before);
    big[1600] ^= 0xFF;
    EXPECT_NE(fingerprint(big), before);
}

TEST(DigestCache, DigestsAreKeptAndDropped) {
    DigestCache cache;
    const Bytes file = pattern(5000);
    const auto want = DigestAlg(DigestAlg::Sha256)
                          .digest({std::span(file).first(1000), std::span(file).subspan(3000, 1500)});
    EXPECT_EQ(cache.digest(DigestAlg::Sha256, file, 1000, 3000, 4500), want);
    EXPECT_EQ(cache.digest(DigestAlg::Sha256, file, 1000, 3000, 4500), want);
    EXPECT_EQ(cache.counts().digests_computed, 1u);
    // Another algorithm over the same ranges is another entry.
    EXPECT_NE(cache.digest(DigestAlg::Sha1, file, 1000, 3000, 4500), want);
    EXPECT_EQ(cache.counts().digests_computed, 2u);

    DigestCache many;
    for (std::uint64_t i = 0; i < 65; ++i) many.digest(DigestAlg::Sha256, file, i, 3000, 4500);
    EXPECT_EQ(many.stored(Member::Digests), 65u);
    many.digest(DigestAlg::Sha256, file, 100, 3000, 4500);
    EXPECT_EQ(many.stored(Member::Digests), 1u);
}

TEST(DigestCache, RevisionsAreKeptAndDropped) {
    DigestCache cache;
    const Bytes base = bytes_of(signed_base());
    const Document doc = open_text(signed_base());
    auto rev = cache.revision(doc, base, base.size());
    ASSERT_TRUE(rev);
    EXPECT_EQ(rev->object_numbers(), doc.object_numbers());
    ASSERT_TRUE(cache.revision(doc, base, base.size()));
    EXPECT_EQ(cache.counts().revisions_opened, 1u);
    // A prefix that is no PDF gives none and is not kept.
    EXPECT_FALSE(cache.revision(doc, base, 12));
    EXPECT_EQ(cache.stored(Member::Revisions), 1u);

    // Revisions beyond the cache's room push out the least recently used: the first one,
    // asked again on the way, stays.
    DigestCache many;
    std::optional<std::pair<Bytes, Document>> first;
    for (int i = 0; i < 70; ++i) {
        const Bytes file = bytes_of(quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /N " + std::to_string(i) +
            " >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
        const Document d = open_text(std::string(file.begin(), file.end()));
        ASSERT_TRUE(many.revision(d, file, file.size()));
        EXPECT_EQ(many.stored(Member::Revisions), std::min<std::size_t>(i + 1, 64));
        if (!first) first.emplace(file, d.clone());
        ASSERT_TRUE(many.revision(first->second, first->first, first->first.size()));
    }
    EXPECT_EQ(many.counts().revisions_opened, 70u);
}

// Reading a revision's facts walks every signed page. The revision kept for later listings
// keeps its bytes and index, not the object streams that walk decoded (a heavily signed long
// document would otherwise hold them once per signature), and the facts are those read in place.
TEST(DigestCache, ARevisionsFactsLeaveItsDecodedObjectStreamsBehind) {
    const std::string text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/issue17069.pdf").string());
    ASSERT_FALSE(text.empty());
    const Bytes file = bytes_of(text);
    const Document doc = open_text(text);
    DigestCache cache;
    const auto rev = cache.revision(doc, file, file.size());
    ASSERT_TRUE(rev);
    const std::size_t before = rev->cached_objstms();
    const auto facts = cache.signed_facts(*rev, file, file.size());
    EXPECT_EQ(rev->cached_objstms(), before);
    EXPECT_EQ(cache.revision(doc, file, file.size())->cached_objstms(), before);
    const auto in_place = quorvant_sign::pdf::changes::signed_facts(*rev);
    EXPECT_GT(rev->cached_objstms(), before) << "the walk reads object streams";
    EXPECT_EQ(facts->pages, in_place.pages);
    EXPECT_EQ(facts->contents, in_place.contents);
    EXPECT_EQ(facts->resources, in_place.resources);
    EXPECT_EQ(facts->signatures.size(), in_place.signatures.size());
    EXPECT_FALSE(facts->pages.empty());
}

// A document of 40 objects with one document timestamp (object 5).
std::string stamped() {
    std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                       "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n"
                       "4 0 obj << /Length 3 >>\nstream\nq Q\nendstream\nendobj\n"
                       "5 0 obj << /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] "
                       "/Contents <00> >> endobj\n";
    for (int i = 6; i <= 40; ++i)
        text += std::to_string(i) + " 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 1 1] >> endobj\n";
    text += "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(text);
}

const std::vector<ObjRef> kStamp = {{5, 0}};

TEST(DigestCache, CandidatesIncrementally) {
    DigestCache cache;
    const Document doc = open_text(stamped());
    const auto reads = [&] { return cache.counts().candidate_reads; };

    EXPECT_EQ(cache.timestamp_candidates(doc), kStamp);
    EXPECT_EQ(reads(), 40u); // every object once
    EXPECT_EQ(cache.stored(Member::Candidates), 1u);

    // An annotation edited: only it is read again (once to judge, once to collect).
    Document edited = doc.clone();
    edited.set(7, 0, parse("<< /Type /Annot /Subtype /Text /Rect [0 0 2 2] >>"));
    EXPECT_EQ(cache.timestamp_candidates(edited), kStamp);
    EXPECT_EQ(reads(), 42u);

    // A document timestamp created, then undone: the stored change list brings its number
    // back into the search, which drops it.
    Document created = edited.clone();
    const auto made = created.add(parse("<< /Type /Sig /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] >>"));
    EXPECT_EQ(cache.timestamp_candidates(created), (std::vector<ObjRef>{{5, 0}, made}));
    EXPECT_EQ(reads(), 46u);
    EXPECT_EQ(cache.timestamp_candidates(edited), kStamp);
    EXPECT_EQ(cache.counts().full_scans, 1u);

    // A content stream edited and a comment's appearance stream added: judged by their
    // dictionaries as the full scan judges them, without scanning everything. A stream whose
    // dictionary is a document timestamp's counts as the full scan would count it.
    Document content = doc.clone();
    content.set(4, 0, Object(quorvant_cos::Stream::from_raw(parse_dict("<< >>"), {'Q'})));
    const auto appearance = content.add(Object(quorvant_cos::Stream::from_raw(parse_dict("<< /Subtype /Form >>"), {'n'})));
    const std::uint64_t before = reads();
    EXPECT_EQ(cache.timestamp_candidates(content), kStamp);
    EXPECT_LE(reads() - before, 10u) << "only the changed objects are read";
    EXPECT_EQ(cache.counts().full_scans, 1u);
    EXPECT_EQ(cache.stored(Member::Candidates), 1u);
    Document odd = content.clone();
    odd.set(appearance.num, appearance.generation,
            Object(quorvant_cos::Stream::from_raw(
                parse_dict("<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] >>"), {'x'})));
    const auto incremental = cache.timestamp_candidates(odd);
    DigestCache fresh;
    EXPECT_EQ(incremental, fresh.timestamp_candidates(odd));
    EXPECT_EQ(incremental, (std::vector<ObjRef>{{5, 0}, appearance}));
    EXPECT_EQ(cache.counts().full_scans, 1u);

    // An object of the file deleted in memory: null where the file has one, a full scan.
    Document freed = doc.clone();
    freed.free(5, 0);
    EXPECT_TRUE(cache.timestamp_candidates(freed).empty());
    EXPECT_EQ(cache.counts().full_scans, 2u);

    // The same bytes opened again are another file image: its record is not reused.
    DigestCache other;
    EXPECT_EQ(other.timestamp_candidates(doc), kStamp);
    const Document reopened = open_text(stamped());
    EXPECT_EQ(other.timestamp_candidates(reopened), kStamp);
    EXPECT_EQ(other.counts().full_scans, 2u);
}

Document saved_from(const Document& edited) {
    const auto written = quorvant_cos::writer::write_incremental(edited, {});
    if (!written) throw std::runtime_error(written.error().message());
    return open_text(std::string(written->begin(), written->end()));
}

TEST(DigestCache, ASavedUpdateIsSearchedByTheObjectsItAppends) {
    DigestCache cache;
    const Document doc = open_text(stamped());
    EXPECT_EQ(cache.timestamp_candidates(doc), kStamp);
    EXPECT_EQ(cache.counts().full_scans, 1u);

    // Saved with a document timestamp added and a comment changed: the file as it was and
    // the sections appended to it say what to read again.
    Document edited = doc.clone();
    edited.set(7, 0, parse("<< /Type /Annot /Subtype /Text /Rect [0 0 2 2] >>"));
    const auto made =
        edited.add(parse("<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] >>"));
    const Document saved = saved_from(edited);
    const std::uint64_t before = cache.counts().candidate_reads;
    const auto found = cache.timestamp_candidates(saved);
    EXPECT_EQ(found, (std::vector<ObjRef>{{5, 0}, made}));
    EXPECT_EQ(found, DigestCache().timestamp_candidates(saved));
    EXPECT_LE(cache.counts().candidate_reads - before, 10u) << "only the appended objects are read";
    EXPECT_EQ(cache.counts().full_scans, 1u);

    // The next save deletes the first timestamp, with an edit on top still unsaved.
    Document freed = saved.clone();
    freed.free(5, 0);
    const Document saved_again = saved_from(freed);
    Document working = saved_again.clone();
    working.set(8, 0, parse("<< /Type /Annot /Subtype /Square /Rect [0 0 3 3] >>"));
    EXPECT_EQ(cache.timestamp_candidates(working), (std::vector<ObjRef>{made}));
    EXPECT_EQ(cache.timestamp_candidates(working), DigestCache().timestamp_candidates(working));
    EXPECT_EQ(cache.counts().full_scans, 1u);

    // A longer file that does not start with the recorded one is scanned whole.
    std::string other = stamped();
    other.replace(other.find("[0 0 1 1]"), 9, "[0 0 9 9]");
    Document other_edited = open_text(other);
    other_edited.set(9, 0, parse("<< /Type /Annot /Subtype /Text /Rect [0 0 4 4] >>"));
    const Document other_saved = saved_from(other_edited);
    EXPECT_EQ(cache.timestamp_candidates(other_saved), kStamp);
    EXPECT_EQ(cache.counts().full_scans, 2u);
}

TEST(DigestCache, JudgedOneByOne) {
    const Document doc = open_text(stamped());
    const std::vector<std::uint32_t> annots = {6, 7};
    EXPECT_EQ(quorvant_sign::pdf::cache::changed_timestamp_candidates(doc, annots),
              std::vector<ObjRef>{});
    const std::vector<std::uint32_t> with_stamp = {5, 6};
    EXPECT_EQ(quorvant_sign::pdf::cache::changed_timestamp_candidates(doc, with_stamp), kStamp);
    // A stream is judged by its dictionary; a number the file does not have reads as nothing
    // there.
    const std::vector<std::uint32_t> stream = {4};
    EXPECT_EQ(quorvant_sign::pdf::cache::changed_timestamp_candidates(doc, stream),
              std::vector<ObjRef>{});
    // An object stream is not: what the objects in it read as may have changed with it.
    Document packed = doc.clone();
    packed.set(4, 0, Object(quorvant_cos::Stream::from_raw(parse_dict("<< /Type /ObjStm /N 0 /First 0 >>"), {})));
    EXPECT_FALSE(quorvant_sign::pdf::cache::changed_timestamp_candidates(packed, stream));
    const std::vector<std::uint32_t> unknown = {99};
    EXPECT_EQ(quorvant_sign::pdf::cache::changed_timestamp_candidates(doc, unknown),
              std::vector<ObjRef>{});
}

// A member whose locked step failed answers correctly from then on, without caching.
TEST(DigestCache, BrokenMembers) {
    DigestCache cache;
    const Bytes file = pattern(3000);
    const auto want = cache.digest(DigestAlg::Sha256, file, 100, 200, 3000);
    cache.fail_next_for_testing(Member::Digests);
    EXPECT_EQ(cache.digest(DigestAlg::Sha256, file, 100, 200, 3000), want);
    EXPECT_TRUE(cache.broken(Member::Digests));
    EXPECT_EQ(cache.digest(DigestAlg::Sha256, file, 100, 200, 3000), want);
    EXPECT_EQ(cache.counts().digests_computed, 3u);
    EXPECT_EQ(cache.stored(Member::Digests), 0u);

    const Bytes base = bytes_of(signed_base());
    const Document doc = open_text(signed_base());
    cache.fail_next_for_testing(Member::Revisions);
    EXPECT_TRUE(cache.revision(doc, base, base.size()));
    EXPECT_TRUE(cache.revision(doc, base, base.size()));
    EXPECT_TRUE(cache.broken(Member::Revisions));
    EXPECT_EQ(cache.counts().revisions_opened, 2u);

    const Document stamp = open_text(stamped());
    cache.fail_next_for_testing(Member::Candidates);
    EXPECT_EQ(cache.timestamp_candidates(stamp), kStamp);
    EXPECT_TRUE(cache.broken(Member::Candidates));
    EXPECT_EQ(cache.timestamp_candidates(stamp), kStamp);
    EXPECT_EQ(cache.counts().full_scans, 2u);
    EXPECT_EQ(cache.stored(Member::Candidates), 0u);
}

// Two listings of one document on two threads, sharing its cache.
TEST(DigestCache, SharedByTwoThreads) {
    DigestCache cache;
    const std::string text = stamped();
    const Bytes file = bytes_of(text);
    const Document doc = open_text(text);
    const auto want = DigestAlg(DigestAlg::Sha256)
                          .digest({std::span(file).first(100), std::span(file).subspan(200)});
    std::vector<int> failures(2, 0);
    const auto listing = [&](int who) {
        const Document mine = doc.clone();
        for (int i = 0; i < 20; ++i) {
            if (cache.digest(DigestAlg::Sha256, file, 100, 200, file.size()) != want) ++failures[who];
            const auto rev = cache.revision(mine, file, file.size());
            if (!rev || rev->object_numbers().size() != 40) ++failures[who];
            if (cache.timestamp_candidates(mine) != kStamp) ++failures[who];
        }
    };
    std::thread a(listing, 0), b(listing, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
    EXPECT_LE(cache.counts().digests_computed, 2u);
    EXPECT_LE(cache.counts().full_scans, 2u);
}

} // namespace

}  // namespace digest_cache_test
