// `qv-bench save --incremental|--full [--compact] [--touch] [--password P]
//  [--encrypt rc4-40|rc4-128|aes-128|aes-256 --user U --owner O] [--decrypt] IN [--out] OUT`:
// opens IN, optionally rotates the first page by 90 and changes the encryption, and writes the
// saved bytes to OUT. Prints "IN<TAB>ok<TAB>bytes=N ms=T" (ms: the writer alone; for a full
// rewrite, which goes to OUT as it is made, with writing the file).
// Run by the program qv-bench-save, which links nothing else, for a short start.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_CRYPT)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_crypt/random.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::Object;
using quorvant_cos::document::Document;

// The first page: down /Kids[0] from the root page-tree node, at most 64 levels deep.
std::optional<quorvant_cos::ObjRef> first_page(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto cat = doc.dict(*doc.get(root->num));
    auto node = cat ? cat->reference("Pages") : std::nullopt;
    for (int depth = 0; node && depth < 64; ++depth) {
        const auto d = doc.dict(*doc.get(node->num));
        if (!d) return std::nullopt;
        if (d->name("Type") != "Pages") return node;
        const Object* kids = d->get("Kids");
        const auto kv = kids ? doc.resolve(*kids) : nullptr;
        const auto* arr = kv ? kv->as_array() : nullptr;
        if (!arr || arr->empty()) return std::nullopt;
        node = (*arr)[0].as_ref();
    }
    return std::nullopt;
}

// Writes to OUT, made when the first bytes come: a rewrite that fails before writing anything
// leaves OUT as it was. Remembers the first failure and ignores what follows.
class FileSink final : public quorvant_cos::writer::ByteSink {
  public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::span<const std::uint8_t> bytes) override {
        if (failed_) return;
        if (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd_ < 0) {
                failed_ = true;
                return;
            }
        }
        while (!bytes.empty()) {
            const auto n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }
    // Closes OUT; false when anything failed, or nothing was written.
    bool finish() {
        if (fd_ < 0) return false;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed && !failed_;
    }
    // Removes what a failed rewrite left in OUT.
    void discard() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
};

std::optional<quorvant_crypt::EncryptionMethod> method_of(std::string_view name) {
    using M = quorvant_crypt::EncryptionMethod;
    if (name == "rc4-40") return M::Rc4_40;
    if (name == "rc4-128") return M::Rc4_128;
    if (name == "aes-128") return M::Aes128;
    if (name == "aes-256") return M::Aes256;
    return std::nullopt;
}

int save(const Args& args) {
    // Memory a save frees is used again rather than handed back to the system at once: the
    // allocator otherwise returns the top of the heap, and serves every large block with a
    // mapping of its own, whose pages each cost a fault when touched again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    std::string out_path = args.get("--out").value_or("");
    if (args.files.empty() || (out_path.empty() && args.files.size() < 2)) {
        std::fprintf(stderr, "usage: qv-bench save --incremental|--full ... IN OUT\n");
        return 2;
    }
    const std::string& in_path = args.files[0];
    if (out_path.empty()) out_path = args.files[1];
    const auto fail = [&](const std::string& why) {
        std::printf("%s\terror\t%s\n", in_path.c_str(), why.c_str());
        return 1;
    };
    auto buf = read_file_bytes(in_path);
    if (!buf) return fail("cannot read the file");
    quorvant_cos::document::Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto opened = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!opened) return fail(opened.error().message());
    Document doc = std::move(*opened);

    if (args.has("--touch")) {
        const auto page = first_page(doc);
        if (!page) return fail("no first page");
        const auto old = doc.dict(*doc.get(page->num));
        const std::int64_t rotate = old ? old->integer("Rotate").value_or(0) : 0;
        const auto r = doc.update_dict(page->num, page->generation, [&](quorvant_cos::Dict& d) {
            d.set("Rotate", Object::integer((rotate + 90) % 360));
        });
        if (!r) return fail(r.error().message());
    }
    if (auto name = args.get("--encrypt")) {
        const auto method = method_of(*name);
        if (!method) return fail("unknown encryption method");
        quorvant_crypt::EncryptionOptions o;
        o.method = *method;
        o.user_password = quorvant_crypt::SecretBytes::from_text(args.get("--user").value_or(""));
        o.owner_password = quorvant_crypt::SecretBytes::from_text(args.get("--owner").value_or(""));
        quorvant_crypt::random_bytes(o.seed);
        const auto r = doc.set_encryption(o);
        if (!r) return fail(r.error().message());
    }
    if (args.has("--decrypt")) doc.remove_encryption();

    quorvant_cos::writer::WriteOptions opts;
    opts.id_seed = quorvant_cos::writer::kIdSeed;
    opts.compact = args.has("--compact");
    if (args.has("--full")) {
        FileSink sink(out_path);
        const double start = now_ms();
        const auto written = quorvant_cos::writer::write_full_to(doc, opts, sink);
        const bool stored = written && sink.finish();
        const double ms = now_ms() - start;
        if (!written) {
            sink.discard();
            return fail(written.error().message());
        }
        if (!stored) return fail("cannot write the output");
        std::printf("%s\tok\tbytes=%llu ms=%.1f\n", in_path.c_str(),
                    static_cast<unsigned long long>(*written), ms);
        return 0;
    }
    const double start = now_ms();
    auto bytes = quorvant_cos::writer::write_incremental(doc, opts);
    const double ms = now_ms() - start;
    if (!bytes) return fail(bytes.error().message());
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    if (!out) return fail("cannot write the output");
    std::printf("%s\tok\tbytes=%zu ms=%.1f\n", in_path.c_str(), bytes->size(), ms);
    return 0;
}

const Registrar kSave{{.name = "save",
                       .usage = "--incremental|--full [--compact] [--touch] [--password P] "
                                "[--encrypt M --user U --owner O] [--decrypt] IN [--out] OUT",
                       .valued_options = {"--password", "--out", "--encrypt", "--user", "--owner"},
                       .run_whole = save}};

}  // namespace
}  // namespace qv_bench
#endif
