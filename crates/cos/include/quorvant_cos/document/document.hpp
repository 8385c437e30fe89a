#pragma once
// The in-memory PDF: the file image as opened, the cross-reference index, the object caches
// shared by all copies, and each copy's own map of changed objects.
//
// SECURITY SEAM (standard security handler): `Document::authenticate` and
// `Document::decrypt_loaded` are defined in crates/cos/src/document/security_seam.cpp. Until the
// handler lands, authenticate refuses every /Encrypt and decrypt_loaded is never reached (no
// document has a read handler). Opening calls authenticate after the chain (and after a rebuild
// whose trailer names /Encrypt); every object loaded from the file passes decrypt_loaded unless
// its number is read_encrypt_num(). A rebuild indexes object streams before the trailer is
// chosen and, when that trailer names /Encrypt, once more after authentication (open.cpp,
// step 7), through the same step as `Document::index_object_streams`.
//
// Threads: reading operations (try_get, get, resolve, dict, objstm, ...) may run on several
// threads on one document or its copies; the two caches are the only locked state, and no lock
// is held while parsing. Changing operations need exclusive use of the copy they change.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/bytes.hpp"
#include "quorvant_cos/document/xref.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::security {
class SecurityHandler;
}  // namespace quorvant_cos::security
namespace quorvant_crypt {
struct EncryptionOptions;
}  // namespace quorvant_crypt
namespace quorvant_cos::parser {
class EndstreamOffsets;
}  // namespace quorvant_cos::parser

namespace quorvant_cos::document {

using ObjectPtr = std::shared_ptr<const object::Object>;
template <class T>
using Result = quorvant_core::Result<T, CosError>;

// One entry of a copy's map of changed objects.
struct Slot {
    struct Set {
        std::uint16_t generation = 0;
        ObjectPtr object;
    };
    struct Freed {
        std::uint16_t next_generation = 0;
    };
    std::variant<Set, Freed> value;
};

struct ObjStmEntry {
    bool valid = false;
    std::uint32_t num = 0;
    std::uint64_t position = 0;
};

// A parsed object stream (ISO 32000-1 §7.5.7): the header rows and the decoded bytes.
struct ObjStm {
    std::vector<ObjStmEntry> rows;
    bytes::SharedBuf data;
};

// What opening hands to authentication: a password, or the handler and first /ID string of a
// document being reopened.
struct Credentials {
    std::optional<std::string> password;
    std::shared_ptr<const security::SecurityHandler> handler;
    std::string first_id;

    Credentials() = default;
    Credentials(const Credentials&) = default;
    Credentials(Credentials&&) = default;
    Credentials& operator=(const Credentials&) = default;
    Credentials& operator=(Credentials&&) = default;
    // The password is wiped from memory when the credentials go.
    ~Credentials();
};

// An object header found by scanning the file: "N G obj".
struct ObjectHeader {
    std::uint64_t offset = 0;
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    std::uint64_t after_obj = 0;
};

struct HeaderPos {
    std::uint64_t offset = 0;
    std::uint16_t generation = 0;
};
using HeaderMap = std::map<std::uint32_t, HeaderPos>;

struct Identity {};

class Document;

// A key telling whether a document still reads as it did when the key was taken.
class ReadState {
public:
    bool matches(const Document& doc) const;
    // The numbers of the objects whose slots differ between `doc` and the copy this key was
    // taken of (changed, added or freed since, or back as the file has them), in order; none
    // when `doc` is no copy of that document or its trailer differs.
    std::optional<std::vector<std::uint32_t>> changed_in(const Document& doc) const;

private:
    friend class Document;
    Dict trailer_;
    std::weak_ptr<const Identity> identity_;
    std::map<std::uint32_t, Slot> edits_;
};

// Shared, lock-guarded caches; defined in the implementation.
struct Caches;
// Lazily built, shared lookup of the definitions scan_for would find.
struct ScanIndex;

class ObjectReader;

class Document {
public:
    static constexpr std::uint64_t kMaxDecodeLimit = 1ULL << 30;

    // Opens `bytes` (Part of no copy: the buffer is shared). Fails only on no PDF, no objects,
    // no catalog, a poisoned cache or a refusal of the security handler.
    static Result<Document> open_as(bytes::SharedBuf bytes, const Credentials& credentials,
                                    std::uint64_t decode_limit);
    static Document new_empty();

    // Out of line: every source that keeps a document would otherwise compile its copies.
    Document(const Document&);
    Document(Document&&) noexcept;
    Document& operator=(const Document&);
    Document& operator=(Document&&) noexcept;
    ~Document();
    Document clone() const { return *this; }

    // Reading. get/resolve never fail: an error reads as Null. resolve gives Null for a
    // reference whose generation is not the object's.
    ObjectPtr get(std::uint32_t num) const;
    Result<ObjectPtr> try_get(std::uint32_t num) const;
    ObjectPtr resolve(const object::Object& value) const;
    std::optional<Dict> dict(const object::Object& value) const;
    std::optional<ObjRef> root() const;
    std::uint16_t generation(std::uint32_t num) const;
    bool is_edited(std::uint32_t num) const { return edits_.contains(num); }
    std::vector<std::uint32_t> object_numbers() const;
    std::vector<std::uint32_t> modified_objects() const;
    ReadState read_state() const;
    ObjectReader object_reader() const;

    // Changing (exclusive use of this copy).
    ObjRef add(object::Object value);
    void set(std::uint32_t num, std::uint16_t generation, object::Object value);
    void free(std::uint32_t num, std::uint16_t generation);
    template <class Fn>
    Result<void> update_dict(std::uint32_t num, std::uint16_t generation, Fn&& change) {
        object::Object copy = *get(num);
        Dict* target = copy.as_dict_mut();
        if (!target) {
            if (auto* s = copy.as_stream_mut()) target = &s->dict;
        }
        if (!target) return std::unexpected(CosError::not_dictionary({num, generation}));
        change(*target);
        set(num, generation, std::move(copy));
        return {};
    }
    object::Object adopt(object::Object value) const;
    std::uint32_t allocate_num();
    Result<void> overlay_changes_from(const Document& other);
    void set_version(std::string version) { version_ = std::move(version); }
    void note_repair(std::string note);

    // Loading details.
    Result<std::shared_ptr<const ObjStm>> objstm(std::uint32_t stream) const;
    bool xref_entry_is_exact(std::uint32_t num) const;
    // Whether loading `num` through `entry` reads it from there: an in-use entry that lands
    // inside the file on a definition of `num` that parses, or an object-stream row that holds
    // `num`. False for a free entry; the fallbacks a load would try (headers found by scanning)
    // are not consulted.
    bool entry_reads(std::uint32_t num, const XrefEntry& entry) const;
    // The last definition of `num` in the file, as a scan of the whole image would find it.
    std::optional<std::pair<ObjRef, object::Object>> scan_for(std::uint32_t num) const;
    std::vector<std::uint64_t> revision_ends() const;

    Result<void> evict_editor_cache_if_over_budget(std::uint32_t keep, std::size_t new_size) const;
    Result<void> evict_editor_streams_if_over_budget(std::uint32_t keep) const;

    // Security seam (security_seam.cpp): installs the handler that loading uses from then on.
    Result<void> authenticate(const object::Object& encrypt, const Credentials& credentials);
    // Decrypts an object loaded from the file under its header's reference.
    Result<object::Object> decrypt_loaded(object::Object obj, ObjRef ref) const;
    // Encryption operations (security_document.cpp). unlock lifts a user-password restriction
    // with the owner password (WrongPassword otherwise); open_with_same_credentials opens other
    // bytes of the same file with this document's handler (PasswordRequired when their /Encrypt
    // or /ID differ); set_encryption and remove_encryption change only what saving writes.
    Result<void> unlock(std::string_view password);
    Result<Document> open_with_same_credentials(bytes::SharedBuf bytes) const;
    Result<void> set_encryption(const quorvant_crypt::EncryptionOptions& options);
    void remove_encryption();
    // Indexes the members of every object stream found by a rebuild; called by opening after
    // authentication when the rebuilt trailer names /Encrypt, otherwise during the rebuild.
    Result<std::uint64_t> index_object_streams();

    // Accessors.
    const Dict& trailer() const { return trailer_; }
    Dict& trailer_mut() { return trailer_; }
    const std::string& version() const { return version_; }
    const bytes::SharedBuf& file() const { return file_; }
    FileBytes file_bytes() const;
    const XrefIndex& xref() const { return *xref_; }
    const std::vector<Revision>& revisions() const { return *revisions_; }
    const std::vector<std::pair<std::uint64_t, std::uint32_t>>& doubtful() const {
        return *doubtful_;
    }
    const HeaderMap& headers() const { return *headers_; }
    const std::vector<std::string>& repair_notes() const { return *repair_notes_; }
    std::uint64_t decode_limit() const { return decode_limit_; }
    std::uint64_t header_offset() const { return header_offset_; }
    std::uint32_t next_num() const { return next_num_; }
    std::optional<std::uint32_t> read_encrypt_num() const { return read_encrypt_num_; }
    std::optional<std::uint32_t> write_encrypt_num() const { return write_encrypt_num_; }
    const std::shared_ptr<const security::SecurityHandler>& read_handler() const {
        return read_handler_;
    }
    const std::shared_ptr<const security::SecurityHandler>& write_handler() const {
        return write_handler_;
    }
    bool security_changed() const { return security_changed_; }
    bool content_removed() const { return content_removed_; }
    void set_content_removed() { content_removed_ = true; }
    const std::map<std::uint32_t, Slot>& edits() const { return edits_; }
    bool is_read_only() const { return decode_limit_ < kMaxDecodeLimit; }
    // Counts of the shared caches (for tests and the harness).
    std::size_t cached_objects() const;
    std::size_t cached_objstms() const;

private:
    friend class ObjectReader;
    friend class ReadState;
    friend struct OpenContext;
    Document();

    Result<ObjectPtr> load(std::uint32_t num) const;
    std::optional<object::Object> parse_at(std::uint32_t num, std::uint64_t offset) const;
    Result<ObjectPtr> load_compressed(std::uint32_t num, std::uint32_t stream,
                                      std::uint32_t index) const;
    Result<void> clear_object_cache();

    // Shared by all copies.
    bytes::SharedBuf file_;
    std::shared_ptr<parser::EndstreamOffsets> endstream_;
    std::shared_ptr<ScanIndex> scan_index_;
    std::shared_ptr<const Identity> identity_;
    std::shared_ptr<const XrefIndex> xref_;
    std::shared_ptr<const std::vector<Revision>> revisions_;
    std::shared_ptr<const std::vector<std::pair<std::uint64_t, std::uint32_t>>> doubtful_;
    std::shared_ptr<const HeaderMap> headers_;
    std::shared_ptr<const std::vector<std::string>> repair_notes_;
    std::shared_ptr<Caches> caches_;
    std::shared_ptr<const security::SecurityHandler> read_handler_;
    std::shared_ptr<const security::SecurityHandler> write_handler_;
    // Object streams a rebuild still has to index (after authentication).
    std::shared_ptr<const std::vector<std::uint32_t>> pending_objstm_headers_;

    // Own.
    Dict trailer_;
    std::string version_ = "1.7";
    std::optional<std::uint32_t> read_encrypt_num_;
    std::optional<std::uint32_t> write_encrypt_num_;
    std::uint64_t decode_limit_ = kMaxDecodeLimit;
    std::map<std::uint32_t, Slot> edits_;
    std::uint64_t header_offset_ = 0;
    std::uint32_t next_num_ = 1;
    bool security_changed_ = false;
    bool content_removed_ = false;
};

// The object-stream budget of an ObjectReader's own cache. The defaults suit a pass that reads
// a few objects at a time; a pass that reads every object of a file in an order unrelated to
// the streams holding them (the full rewrite) needs room for all the streams, or each read
// decodes its stream anew.
struct ReaderBudgets {
    std::size_t objstm_entries = 128;    // this many or more is over
    std::size_t objstm_bytes = 8u << 20; // more is over
};

// A copy of a document with caches of its own and tighter budgets, for long read-only passes.
class ObjectReader {
public:
    explicit ObjectReader(const Document& doc);
    ObjectReader(const Document& doc, const ReaderBudgets& budgets);
    Result<ObjectPtr> try_get(std::uint32_t num) const;
    ObjectPtr get(std::uint32_t num) const;
    const Document& document() const { return doc_; }

private:
    Document doc_;
};

// The memory an object holds outside the file image: a slot per value, the bytes of strings,
// names and keys, and stream data in other buffers. What the cache budgets count.
std::size_t owned_bytes(const object::Object& obj, const bytes::SharedBuf& file,
                        unsigned depth = 0);

}  // namespace quorvant_cos::document
