// Reading back an appended update against the index kept from opening the file before it: the
// writer's own updates (with unchanged entries listed again between changed ones) pass, and
// each kind of damage to the appended bytes is found.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/update_check.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace quorvant_cos::document {

namespace update_check_test {

namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

Document open_bytes(const Bytes& bytes) {
    auto r = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
}

Bytes shared(std::vector<std::uint8_t> v) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
}

// A catalog, a page tree of `count` (one page listed) and 300 strings the catalog lists.
Bytes strings_file() {
    std::string all;
    for (int n = 4; n <= 300; ++n) all += fmt::format("{} 0 R ", n);
    std::string t = "%PDF-1.5\n1 0 obj <</Type /Catalog/Pages 2 0 R/All [" + all + "]>> endobj\n"
                    "2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj\n"
                    "3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>> endobj\n";
    for (int n = 4; n <= 300; ++n) t += fmt::format("{} 0 obj (value {}) endobj\n", n, n);
    t += "{{xref}}trailer\n<</Size {{size}}/Root 1 0 R>>\nstartxref\n{{startxref}}\n%%EOF\n";
    const std::string pdf = quorvant_testkit::build_pdf(t);
    return shared({pdf.begin(), pdf.end()});
}

// Every third string changed: more runs than a section should hold, so that the update lists
// unchanged ones between them again.
void change_scattered(Document& doc) {
    for (std::uint32_t n = 5; n <= 300; n += 3) doc.set(n, 0, Object::string(fmt::format("new {}", n)));
}

std::vector<std::uint32_t> changed_of(const Document& doc) {
    std::vector<std::uint32_t> out;
    for (const auto& [num, slot] : doc.edits()) out.push_back(num);
    return out;
}

// The classic-table row of an in-use entry.
std::string row(std::uint64_t offset, int generation = 0) {
    return fmt::format("{:010} {:05} n", offset, generation);
}

std::uint64_t offset_of(const Document& doc, std::uint32_t num) {
    const auto e = doc.xref().lookup(num, doc.file_bytes());
    return e && e->in_use() ? e->in_use()->offset : 0;
}

// `bytes` with the first `from` after `after` replaced by `to`.
Bytes replaced(const Bytes& bytes, std::size_t after, const std::string& from, const std::string& to) {
    std::string s(bytes->begin(), bytes->end());
    const std::size_t at = s.find(from, after);
    if (at == std::string::npos) throw std::runtime_error("no " + from);
    s.replace(at, from.size(), to);
    return shared({s.begin(), s.end()});
}

TEST(UpdateReadBack, TheWritersUpdatesPassWithTheirRepeatedEntries) {
    writer::WriteOptions compact;
    compact.compact = true;
    const Bytes classic = strings_file();
    const auto packed = writer::write_full(open_bytes(classic), compact);
    ASSERT_TRUE(packed) << packed.error().message();
    for (const Bytes& file : {classic, shared(*packed)}) {
        Document doc = open_bytes(file);
        change_scattered(doc);
        doc.free(150, 0);
        const auto out = writer::write_incremental(doc, {});
        ASSERT_TRUE(out) << out.error().message();
        const auto back = read_back_update(doc, shared(*out), changed_of(doc));
        ASSERT_TRUE(back) << back.error();
        ASSERT_TRUE(*back);
        EXPECT_EQ((*back)->page_count, 1u);
        // The unchanged strings between the changed ones are listed again.
        EXPECT_GT((*back)->repeated, 50u);
    }
}

TEST(UpdateReadBack, DamageInTheAppendedBytesIsFound) {
    const Bytes file = strings_file();
    Document doc = open_bytes(file);
    change_scattered(doc);
    const auto written = writer::write_incremental(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    const Bytes good = shared(*written);
    const std::size_t prefix = file->size();
    const Document after = open_bytes(good);
    const std::string prev = fmt::format("/Prev {}", doc.revisions().back().xref_offset);
    const std::string tail(good->begin() + static_cast<std::ptrdiff_t>(prefix), good->end());
    // An unchanged string the update lists again.
    std::uint32_t repeated = 0;
    for (std::uint32_t n = 6; n <= 300 && !repeated; ++n)
        if (!doc.is_edited(n) && tail.find(row(offset_of(doc, n))) != std::string::npos) repeated = n;
    ASSERT_NE(repeated, 0u);
    const std::string other_offset =
        fmt::format("object {} is listed in the earlier bytes other than before", repeated);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* found;
    } cases[] = {
        {"an unchanged entry listed at another offset",
         replaced(good, prefix, row(offset_of(doc, repeated)), row(offset_of(doc, repeated) + 1)),
         other_offset.c_str()},
        {"a changed entry pointing to the earlier version",
         replaced(good, prefix, row(offset_of(after, 14)), row(offset_of(doc, 14))),
         "changed object 14 still points to its earlier version"},
        {"an object under another number", replaced(good, prefix, "\n26 0 obj", "\n27 0 obj"),
         "object 26 is not where it is listed"},
        {"a /Prev to another section", replaced(good, prefix, prev, "/Prev 17"),
         "its /Prev does not lead to the earlier section"},
        {"no /Root", replaced(good, prefix, "/Root 1 0 R", "/Rooo 1 0 R"), "its trailer has no /Root"},
        {"no startxref", replaced(good, prefix, "startxref", "startxreg"),
         "no startxref after the appended objects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto back = read_back_update(doc, c.bytes, changed_of(doc));
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error(),
                  std::string("the saved update does not read back: ") + c.found);
    }
    // A changed object the update leaves out, or lists only as it was.
    std::vector<std::uint32_t> more = changed_of(doc);
    more.push_back(300);
    const auto missing = read_back_update(doc, good, more);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("the saved update does not read back: changed object 300 "))
        << missing.error();
}

TEST(UpdateReadBack, ThePageCountIsTheSavedTreesAndOtherBytesAreLeftToTheWholeReadBack) {
    const Bytes file = strings_file();
    Document doc = open_bytes(file);
    ASSERT_TRUE(doc.update_dict(2, 0, [](Dict& d) { d.set("Count", Object::integer(2)); }));
    const auto written = writer::write_incremental(doc, {});
    ASSERT_TRUE(written);
    const auto back = read_back_update(doc, shared(*written), changed_of(doc));
    ASSERT_TRUE(back && *back);
    EXPECT_EQ((*back)->page_count, 2u);

    // Not an update of these bytes: a full rewrite, a changed byte in front, the bytes alone.
    const auto full = writer::write_full(doc, {});
    ASSERT_TRUE(full);
    std::vector<std::uint8_t> touched = *written;
    touched[20] ^= 1;
    for (const Bytes& other : {shared(*full), shared(touched), file}) {
        const auto none = read_back_update(doc, other, changed_of(doc));
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
    }
}

}  // namespace

}  // namespace update_check_test

}  // namespace quorvant_cos::document
