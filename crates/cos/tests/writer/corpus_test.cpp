// Both writers over every corpus file that opens: the update keeps the original bytes as a
// prefix and reads back equal; the rewrite keeps the object graph reachable from /Root; qpdf
// judges each written file once.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_cos::writer {

namespace corpus_test_file {

namespace {

using document::Document;
using quorvant_testkit::run_tool;

std::string password_of(const quorvant_testkit::CorpusFile& f) {
    if (f.password.size() < 2 || f.password[0] != '\'') return {};
    return f.password.substr(1, f.password.find('\'', 1) - 1);
}

std::optional<Document> open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> buf,
                                   const std::string& password) {
    document::Credentials c;
    if (!password.empty()) c.password = password;
    auto r = Document::open_as(std::move(buf), c, Document::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// Gathers what write_full_to sends, piece by piece.
struct PieceSink final : ByteSink {
    std::vector<std::uint8_t> bytes;
    int pieces = 0;
    void write(std::span<const std::uint8_t> piece) override {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        ++pieces;
    }
};

// qpdf --check exit codes ranked: 0 clean, 3 warnings, 2 errors.
int rank(int code) { return code == 0 ? 0 : code == 3 ? 1 : 2; }

int qpdf_check(const std::string& path, const std::string& password) {
    std::vector<std::string> argv{"qpdf", "--check"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(path);
    return run_tool(argv).exit_code;
}

// Values equal with references compared through the pairing of old and new objects.
class GraphCompare {
public:
    GraphCompare(const Document& a, const Document& b) : a_(a), b_(b) {}

    std::string run(ObjRef ra, ObjRef rb) {
        pair(ra, rb);
        while (!queue_.empty() && error_.empty()) {
            const auto [x, y] = queue_.front();
            queue_.pop_front();
            const auto ox = a_.get(x.num);
            const auto oy = b_.get(y.num);
            if (!same(*ox, *oy, 0)) error_ = fmt_pair(x, y);
        }
        return error_;
    }
    std::size_t objects() const { return seen_.size(); }

private:
    static std::string fmt_pair(ObjRef x, ObjRef y) {
        return "object " + std::to_string(x.num) + " differs from " + std::to_string(y.num);
    }
    void pair(ObjRef x, ObjRef y) {
        const auto [it, fresh] = seen_.emplace(x, y);
        if (fresh) queue_.emplace_back(x, y);
        if (!fresh && it->second != y) error_ = "object " + std::to_string(x.num) + " split";
    }
    bool same(const Object& x, const Object& y, int depth) {
        if (depth > 200) return false;
        if (const auto rx = x.as_ref()) {
            if (a_.get(rx->num)->is_null()) return y.is_null();
            const auto ry = y.as_ref();
            if (!ry) return false;
            pair(*rx, *ry);
            return true;
        }
        if (x.kind() == object::ObjectKind::Real || y.kind() == object::ObjectKind::Real) {
            return x.as_f64() && y.as_f64() && *x.as_f64() == *y.as_f64();
        }
        if (x.kind() != y.kind()) return false;
        if (const auto* ax = x.as_array()) {
            const auto* ay = y.as_array();
            if (ax->size() != ay->size()) return false;
            for (std::size_t i = 0; i < ax->size(); ++i) {
                if (!same((*ax)[i], (*ay)[i], depth + 1)) return false;
            }
            return true;
        }
        const auto dicts = [&](const Dict& dx, const Dict& dy, bool stream) {
            std::size_t n = 0;
            for (const auto& [k, v] : dx) {
                if (stream && k == "Length") continue;
                ++n;
                const Object* w = dy.get(k);
                if (!w || !same(v, *w, depth + 1)) return false;
            }
            return n == dy.size() - (stream && dy.get("Length") ? 1 : 0);
        };
        if (const auto* dx = x.as_dict()) return dicts(*dx, *y.as_dict(), false);
        if (const auto* sx = x.as_stream()) {
            const auto* sy = y.as_stream();
            const auto vx = sx->data.view();
            const auto vy = sy->data.view();
            return dicts(sx->dict, sy->dict, true) && std::equal(vx.begin(), vx.end(), vy.begin(), vy.end());
        }
        // A string may change form (literal or hexadecimal) and an integral real is written as
        // an integer: compare what they hold.
        if (const auto* px = x.as_string()) return px->bytes == y.as_string()->bytes;
        return x == y;
    }

    const Document& a_;
    const Document& b_;
    std::map<ObjRef, ObjRef> seen_;
    std::deque<std::pair<ObjRef, ObjRef>> queue_;
    std::string error_;
};

// The corpus in shards, each its own test, so that a parallel run is not bound by this loop.
constexpr int kShards = 8;

class WriterCorpus : public ::testing::TestWithParam<int> {};

TEST_P(WriterCorpus, IncrementalAndFullSaves) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    int files = 0, appended = 0, rewritten = 0;
    for (const quorvant_testkit::CorpusFile& f :
         quorvant_testkit::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        const std::string raw = quorvant_testkit::read_file(f.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end());
        const std::string password = password_of(f);
        auto opened = open_bytes(buf, password);
        if (!opened) continue;
        const Document& doc = *opened;
        ++files;
        const std::size_t notes = doc.repair_notes().size();
        const bool appends = !doc.revisions().empty();
        const auto reread = [&](const std::vector<std::uint8_t>& bytes) {
            return open_bytes(std::make_shared<const std::vector<std::uint8_t>>(bytes), password);
        };

        // Incremental: no change, then one update carrying every kind of edit.
        Document edited = doc;
        const auto root = doc.root();
        std::optional<ObjRef> page;
        if (root) {
            const auto cat = doc.dict(*doc.get(root->num));
            const Object* pages_ref = cat ? cat->get("Pages") : nullptr;
            const auto pages = pages_ref ? doc.dict(*pages_ref) : std::nullopt;
            const Object* kids = pages ? pages->get("Kids") : nullptr;
            const auto kids_value = kids ? doc.resolve(*kids) : nullptr;
            const auto* arr = kids_value ? kids_value->as_array() : nullptr;
            if (arr && !arr->empty()) page = (*arr)[0].as_ref();
        }
        if (page && doc.dict(*doc.get(page->num))) {
            ASSERT_TRUE(edited.update_dict(page->num, page->generation, [](Dict& d) {
                d.set("Rotate", Object::integer(90));
            }));
        }
        const ObjRef added = edited.add(Object::string("added by the writer test"));
        if (root) {
            ASSERT_TRUE(edited.update_dict(root->num, root->generation,
                                           [&](Dict& d) { d.set("QvTest", Object(added)); }));
        }
        const ObjRef unlinked = edited.add(Object::string("unlinked"));
        std::optional<std::uint32_t> freed;
        for (const auto n : doc.object_numbers()) {
            if (root && n == root->num) continue;
            if (page && n == page->num) continue;
            if (doc.read_encrypt_num() == n) continue;
            freed = n;
        }
        // Freeing the highest-numbered object may drop something still referenced, which qpdf
        // rightly warns about: that save is only read back, not judged by qpdf.
        Document with_free = edited;
        if (freed) with_free.free(*freed, doc.generation(*freed));

        // A document whose page tree is lost to damage (or freed by the test) is refused by a
        // full rewrite rather than written without pages; qpdf finds no pages in such files.
        const auto page_tree_readable = [&](const Document& d) {
            const auto cat = root ? d.dict(*d.get(root->num)) : std::nullopt;
            const Object* pages_value = cat ? cat->get("Pages") : nullptr;
            return pages_value && d.dict(*pages_value).has_value();
        };
        WriteOptions opts;
        opts.id_seed = kIdSeed;
        opts.skip_unlinked = true;
        for (const Document* d : {&doc, static_cast<const Document*>(&edited),
                                  static_cast<const Document*>(&with_free)}) {
            const auto out = write_incremental(*d, opts);
            if (!appends && !page_tree_readable(*d)) {
                ASSERT_FALSE(out.has_value());
                continue;
            }
            ASSERT_TRUE(out.has_value()) << out.error().message();
            if (!appends) continue;
            ASSERT_GE(out->size(), raw.size());
            ASSERT_TRUE(std::equal(buf->begin(), buf->end(), out->begin()));
            const auto back = reread(*out);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->repair_notes().size(), notes);
            // The update reads back as the saved document itself reads with caches of its own:
            // an edit can change how an untouched object reads (a freed object stream takes its
            // members with it, a freed /Length value sends the parser to the endstream search),
            // and the shared cache may still hold what the original read.
            const document::ObjectReader saved(*d);
            for (const auto n : doc.object_numbers()) {
                if (d->is_edited(n)) continue;
                ASSERT_EQ(*back->get(n), *saved.get(n)) << "object " << n;
            }
            if (d == &with_free) {
                if (freed) {
                    EXPECT_TRUE(back->get(*freed)->is_null());
                }
            }
            if (d == &edited) {
                ++appended;
                const auto got = back->get(added.num);
                ASSERT_TRUE(got->as_string());
                EXPECT_EQ(got->as_string()->bytes, "added by the writer test");
                EXPECT_TRUE(back->get(unlinked.num)->is_null());
                if (page) {
                    EXPECT_EQ(back->dict(*back->get(page->num))->integer("Rotate"), 90);
                }
                const std::string path = dir.file("inc.pdf");
                quorvant_testkit::write_file(path, std::string(out->begin(), out->end()));
                if (f.qpdf_check >= 0) {
                    EXPECT_LE(rank(qpdf_check(path, password)), rank(f.qpdf_check)) << path;
                }
            }
        }

        // Full rewrites, with and without object streams.
        if (!root) continue;
        if (!page_tree_readable(doc)) {
            const auto out = write_full(doc, WriteOptions{});
            ASSERT_FALSE(out.has_value());
            EXPECT_LE(f.pages, 0);
            continue;
        }
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "table");
            WriteOptions full_opts;
            full_opts.id_seed = kIdSeed;
            full_opts.compact = compact;
            const auto out = write_full(doc, full_opts);
            ASSERT_TRUE(out.has_value()) << out.error().message();
            // Streamed in pieces, the same bytes (an encrypted file's are random each time).
            if (!doc.read_handler()) {
                PieceSink sink;
                const auto sent = write_full_to(doc, full_opts, sink);
                ASSERT_TRUE(sent.has_value()) << sent.error().message();
                EXPECT_EQ(*sent, out->size());
                EXPECT_TRUE(sink.bytes == *out);
                if (out->size() > (256u << 10)) {
                    EXPECT_GT(sink.pieces, 2);
                }
            }
            const auto back = reread(*out);
            ASSERT_TRUE(back.has_value());
            EXPECT_TRUE(back->repair_notes().empty());
            GraphCompare graph(doc, *back);
            EXPECT_EQ(graph.run(*root, ObjRef{1, 0}), "");
            const std::string path = dir.file("full.pdf");
            quorvant_testkit::write_file(path, std::string(out->begin(), out->end()));
            // One qpdf run: the check, then the page count on the last line.
            std::vector<std::string> argv{"qpdf", "--show-npages", "--check"};
            if (!password.empty()) argv.push_back("--password=" + password);
            argv.push_back(path);
            const auto check = run_tool(argv);
            if (f.qpdf_check == 0) {
                EXPECT_NE(check.exit_code, 2) << check.out << check.err;
            }
            if (f.pages >= 0 && check.exit_code != 2) {
                std::string text = check.out;
                while (!text.empty() && text.back() == '\n') text.pop_back();
                const auto line = text.substr(text.rfind('\n') + 1);
                EXPECT_EQ(line, std::to_string(f.pages)) << check.out;
            }
            ++rewritten;
        }
    }
    RecordProperty("files", files);
    EXPECT_GT(files, 0);
    std::printf("files=%d appended=%d rewritten=%d\n", files, appended, rewritten);
}

INSTANTIATE_TEST_SUITE_P(Shards, WriterCorpus, ::testing::Range(0, kShards));

}  // namespace

}  // namespace corpus_test_file

}  // namespace quorvant_cos::writer
