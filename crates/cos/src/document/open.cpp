// Opening a file: header, cross-reference chain, supplement and rebuild from object headers,
// authentication seam, catalog check.

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "document/caches.hpp"
#include "document/reader.hpp"
#include "document/scan.hpp"
#include "utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"

namespace quorvant_cos::document {

namespace {

// Unicode's White_Space characters.
bool is_unicode_space(char32_t c) {
    // The test stops at white space, so control characters outside 0x09 to 0x0D, such as NUL, stay
    // in the version text.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Up to three bytes after "%PDF-" as text: each invalid UTF-8 sequence becomes one U+FFFD,
// Unicode white space is trimmed at both ends.
std::string version_text(FileBytes v) {
    const std::string_view bytes(reinterpret_cast<const char*>(v.data()), v.size());
    std::vector<char32_t> cps;
    // utf8::next moves i forward itself, so the loop has no step of its own. With "1.7" this gives
    // three code points; with "1", a space and a line feed the trimming below leaves "1", and when
    // nothing is left the result is an empty string.
    for (std::size_t i = 0; i < bytes.size();) cps.push_back(utf8::next(bytes, i));
    std::size_t from = 0, to = cps.size();
    while (from < to && is_unicode_space(cps[from])) ++from;
    while (to > from && is_unicode_space(cps[to - 1])) --to;
    std::string out;
    for (std::size_t k = from; k < to; ++k) utf8::append(out, cps[k]);
    return out;
}

// pages_counts widens the test: a dictionary whose /Type is missing or different still passes if
// it has a /Pages entry. Both calls in OpenContext pass true, so a catalog that lost its /Type can
// still be recognised.
bool is_catalog(const Object& o, bool pages_counts) {
    const Dict* d = o.as_dict();
    if (!d) return false;
    const auto t = d->name("Type");
    if (t && *t == "Catalog") return true;
    return pages_counts && d->get("Pages") != nullptr;
}

}  // namespace

// Opening's private steps, with access to the document under construction.
struct OpenContext {
    // The steps change this document in place, and try_get reads through the index that doc.xref_
    // holds at that moment. A step that reads objects must therefore run after the step that
    // installs the index it relies on.
    Document& doc;
    std::vector<std::string>& notes;
    // Header numbers of the rebuild in file order, for object-stream indexing.
    std::vector<std::uint32_t> header_nums;

    reader::ChainSource source() const {
        return reader::ChainSource{doc.file_, doc.header_offset_, doc.decode_limit_};
    }

    // The catalog must also lead to a page tree node: a damaged section can lose the object
    // stream holding the page tree while the catalog still reads, and the document would open
    // without pages although a rebuild finds them.
    bool catalog_ok() {
        // A /Root that is missing or not a reference fails here, and open_as answers a failure of
        // this check with a rebuild.
        const auto root = doc.trailer_.reference("Root");
        if (!root) return false;
        auto obj = doc.try_get(root->num);
        if (!obj || !is_catalog(**obj, true)) return false;
        const Object* pages = (*obj)->as_dict()->get("Pages");
        return pages && doc.dict(*pages).has_value();
    }

    // Rank of a trailer candidate: 1 leads to a catalog, 0 to another dictionary.
    std::optional<int> rank(const Dict& d) {
        const auto root = d.reference("Root");
        if (!root) return std::nullopt;
        auto obj = doc.try_get(root->num);
        if (!obj || !(*obj)->as_dict()) return std::nullopt;
        return is_catalog(**obj, true) ? 1 : 0;
    }

    // Adds entries for objects that the chain left out, and returns how many. It scans the whole
    // file for headers but takes just the numbers on the wanted list, which has two sources:
    // tables whose numbering looks shifted, and numbers the chain reported as conflicting.
    std::uint64_t supplement() {
        const FileBytes file = doc.file_bytes();
        const auto headers = reader::object_headers(file);
        auto map = std::make_shared<HeaderMap>();
        // Headers arrive in file order, so a later one overwrites an earlier one: object 7 with
        // headers at 100 and 900 is kept at 900, the copy an appended update would have written.
        for (const auto& h : headers) (*map)[h.num] = HeaderPos{h.offset, h.generation};
        EntryMap current = doc.xref_->to_map(file);
        std::vector<std::uint32_t> wanted;
        const XrefEntry* zero = current.find(0);
        // Object 0 heads the free list, so an in-use entry for it suggests a table whose first row
        // really belongs to object 1. A subsection "0 5" covers numbers 0 to 4; if its rows
        // describe objects 1 to 5, number 5 is left without an entry. The loop looks for such
        // tables and collects that n.
        if (zero && zero->in_use()) {
            for (const auto& r : *doc.revisions_) {
                if (r.is_stream) continue;
                // The offset is shifted the way the chain reader shifted it for this section, and
                // capped so that the lexer starts no further than the end of the file.
                const std::uint64_t at = std::min<std::uint64_t>(
                    r.header_relative ? sat_add(r.xref_offset, doc.header_offset_) : r.xref_offset,
                    file.size());
                parser::Lexer lx(file, static_cast<std::size_t>(at));
                if (!lx.eat_keyword("xref")) continue;
                auto a = lx.object_depth(0);
                if (!a || a->kind() != Object::Kind::Integer || *a->as_int() != 0) continue;
                auto b = lx.object_depth(0);
                if (!b || b->kind() != Object::Kind::Integer) continue;
                const std::int64_t n = *b->as_int();
                std::size_t p = lx.pos;
                skip_ws(file, p);
                const auto off = parse_u64(token(file, p));
                skip_ws(file, p);
                (void)token(file, p);
                skip_ws(file, p);
                const auto kind = token(file, p);
                if (off && *off != 0 && kind.size() == 1 && kind[0] == 'n' && n >= 1 &&
                    n <= 0xffffffffLL)
                    wanted.push_back(static_cast<std::uint32_t>(n));
            }
        }
        for (const auto& [off, n] : *doc.doubtful_) wanted.push_back(n);
        // The binary search below needs sorted numbers; duplicates do no harm to it.
        std::sort(wanted.begin(), wanted.end());
        // Collected, then merged once: one insertion per found object would move the whole
        // table each time.
        std::vector<EntryMap::Item> found;
        for (const auto& [n, pos] : *map) {
            // Number 0 is skipped and existing entries win, so the supplement can fill gaps but
            // cannot redirect an object the chain already places.
            if (n == 0 || current.contains(n)) continue;
            if (!std::binary_search(wanted.begin(), wanted.end(), n)) continue;
            found.emplace_back(n, XrefEntry::InUse{pos.generation, pos.offset});
        }
        const std::uint64_t added = found.size();
        doc.headers_ = std::move(map);
        if (added > 0) {
            std::vector<EntryMap::Item> items = current.items();
            items.insert(items.end(), found.begin(), found.end());
            current = EntryMap::from_items_first_wins(std::move(items));
            doc.xref_ = std::make_shared<const XrefIndex>(std::move(current));
            notes.push_back(fmt::format(
                "the cross-reference data leaves out {} objects the file contains; located them "
                "by their object headers",
                added));
        }
        return added;
    }

    // Rebuild, steps 1-3: the map of object headers.
    Result<std::vector<std::uint64_t>> rebuild_headers() {
        // Replaces the index with one made from headers alone and returns the offsets of possible
        // cross-reference streams. If the scan finds no header, it fails before touching the
        // document's index.
        const FileBytes file = doc.file_bytes();
        const auto headers = reader::object_headers(file);
        if (headers.empty()) return std::unexpected(CosError::syntax("no objects found", 0));
        std::vector<EntryMap::Item> items;
        items.reserve(headers.size());
        std::vector<std::uint64_t> xref_candidates;
        header_nums.clear();
        header_nums.reserve(headers.size());
        // Later headers replace earlier ones: feed them newest first to the first-wins build.
        for (auto it = headers.rbegin(); it != headers.rend(); ++it)
            items.emplace_back(it->num, XrefEntry::InUse{it->generation, it->offset});
        for (const auto& h : headers) {
            header_nums.push_back(h.num);
            const std::size_t from = static_cast<std::size_t>(h.after_obj);
            // The search covers up to 1024 bytes after "obj" and may run into the next object. A
            // false hit costs little, since choose_trailer parses the candidates and checks their
            // /Type.
            const std::size_t to = std::min<std::size_t>(file.size(), from + 1024);
            if (from < to) {
                const std::string_view w(reinterpret_cast<const char*>(file.data()) + from,
                                         to - from);
                if (w.find("/XRef") != std::string_view::npos)
                    xref_candidates.push_back(h.offset);
            }
        }
        doc.xref_ = std::make_shared<const XrefIndex>(
            EntryMap::from_items_first_wins(std::move(items)));
        // Objects read through the former index may be cached, for example by catalog_ok; left
        // there, they could hide what the new index finds.
        QV_TRY(doc.clear_object_cache());
        return xref_candidates;
    }

    // Rebuild, steps 4-5: members of object streams that have no header of their own.
    Result<std::uint64_t> index_object_streams() {
        // The index must be in map form, or std::get throws; rebuild_headers installs that form
        // and Document::index_object_streams checks for it. base refers into the index that is
        // replaced at the end, so it must not be used after that.
        const auto& base = std::get<XrefIndex::Map>(doc.xref_->value);
        // A header beats a member and the first stream beats later ones; the new members are
        // collected and merged once, as one insertion each would move the whole table each time.
        std::vector<EntryMap::Item> items = base.entries->items();
        const std::size_t before = items.size();
        std::unordered_set<std::uint32_t> seen;
        // Numbers already taken by a member, so that streams repeating numbers add nothing.
        std::unordered_set<std::uint32_t> taken;
        for (std::uint32_t n : header_nums) {
            if (!seen.insert(n).second) continue;
            auto obj = doc.try_get(n);
            if (!obj) continue;
            const Stream* s = (*obj)->as_stream();
            if (!s) continue;
            const auto t = s->dict.name("Type");
            if (!t || *t != "ObjStm") continue;
            auto os = doc.objstm(n);
            if (!os) continue;
            const auto& rows = (*os)->rows;
            // i counts invalid rows too, because it becomes the member's index within the stream.
            // With rows 12, invalid, 15 in stream 7, the entries are 12 at (7, 0) and 15 at (7,
            // 2).
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The test on taken comes last because it also inserts: a row that is invalid or
                // beaten by a header must not claim its number.
                if (!rows[i].valid || base.entries->contains(rows[i].num) ||
                    !taken.insert(rows[i].num).second)
                    continue;
                items.emplace_back(rows[i].num,
                                   XrefEntry::Compressed{n, static_cast<std::uint32_t>(i)});
            }
        }
        const std::uint64_t added = items.size() - before;
        EntryMap map = EntryMap::from_items_first_wins(std::move(items));
        doc.xref_ = std::make_shared<const XrefIndex>(std::move(map));
        QV_TRY(doc.clear_object_cache());
        return added;
    }

    // Rebuild, steps 6-12.
    Result<void> choose_trailer(const std::vector<std::uint64_t>& xref_candidates) {
        const FileBytes file = doc.file_bytes();
        struct Best {
            Dict dict;
            int rank = -1;
            std::uint64_t pos = 0;
        };
        std::optional<Best> best;
        // Rank decides first, then the later file position. A rank 0 trailer at 9000 loses to a
        // rank 1 trailer at 500, which in turn loses to a rank 1 trailer at 900.
        auto offer = [&](Dict d, int r, std::uint64_t pos) {
            if (!best || r > best->rank || (r == best->rank && pos > best->pos))
                best = Best{std::move(d), r, pos};
        };
        // Seven is the length of the word. It may also turn up in text or stream data; such hits
        // drop out when no dictionary follows or rank gives no value.
        for (std::size_t p = find_bytes(file, "trailer", 0); p != std::string_view::npos;
             p = find_bytes(file, "trailer", p + 7)) {
            parser::Lexer lx(file, std::min(file.size(), p + 7));
            auto obj = lx.object_depth(0);
            if (!obj) continue;
            if (const Dict* d = obj->as_dict()) {
                if (auto r = rank(*d)) offer(*d, *r, p);
            }
        }
        for (std::uint64_t off : xref_candidates) {
            // A rank 1 trailer further on in the file cannot be beaten by this candidate, so there
            // is no point in parsing it.
            if (best && best->rank == 1 && off < best->pos) continue;
            auto parsed = parser::parse_indirect_in(file, doc.file_, static_cast<std::size_t>(off),
                                                    parser::no_length, doc.endstream_.get());
            if (!parsed) continue;
            const Stream* s = parsed->second.as_stream();
            if (!s) continue;
            const auto t = s->dict.name("Type");
            if (!t || *t != "XRef") continue;
            if (auto r = rank(s->dict)) offer(s->dict, *r, off);
        }
        Dict trailer;
        if (best) {
            trailer = std::move(best->dict);
        } else {
            // The last resort does not use rank: a /Pages entry alone does not count, and the
            // first object with /Type /Catalog wins. The trailer made from it holds just /Root.
            bool found = false;
            for (std::uint32_t n : doc.xref_->object_numbers(file)) {
                auto obj = doc.try_get(n);
                if (!obj) continue;
                const Dict* d = (*obj)->as_dict();
                const auto t = d ? d->name("Type") : std::nullopt;
                if (t && *t == "Catalog") {
                    trailer.set("Root", Object(ObjRef{n, doc.generation(n)}));
                    found = true;
                    break;
                }
            }
            if (!found) return std::unexpected(CosError::syntax("no document catalog found", 0));
        }
        // The dictionary may come from a cross-reference stream, whose /W, /Index, /Length and the
        // like describe that stream and not the document.
        reader::strip_trailer_keys(trailer);
        doc.trailer_ = std::move(trailer);
        doc.revisions_ = std::make_shared<const std::vector<Revision>>();
        return {};
    }

    // The order matters: object streams can be read only once their headers are indexed, and the
    // catalog may itself be a member of an object stream, so members must be indexed before
    // trailers are ranked.
    Result<void> reconstruct() {
        const auto candidates = QV_TRY(rebuild_headers());
        (void)QV_TRY(index_object_streams());
        QV_TRY(choose_trailer(candidates));
        notes.push_back(fmt::format("rebuilt cross-reference index from {} object headers",
                                    std::get<XrefIndex::Map>(doc.xref_->value).entries->size()));
        return {};
    }
};

// Runs the indexing step outside a rebuild. Streams are then visited in the order of the index's
// entries, not of the headers in the file, which decides the winner when two streams hold the same
// number. An index that is not in map form is left alone and gives 0.
Result<std::uint64_t> Document::index_object_streams() {
    std::vector<std::string> notes;
    OpenContext ctx{*this, notes, {}};
    if (!xref_->is_map()) return std::uint64_t{0};
    for (const auto& [n, e] : std::get<XrefIndex::Map>(xref_->value).entries->items())
        if (e.in_use()) ctx.header_nums.push_back(n);
    return ctx.index_object_streams();
}

// Authentication must come before the catalog check, because the catalog may sit in an object
// stream that cannot be decoded until then. Damage that could be worked around ends up in the
// repair notes, while a failed authentication ends the opening.
Result<Document> Document::open_as(bytes::SharedBuf bytes, const Credentials& credentials,
                                   std::uint64_t decode_limit) {
    // A null buffer is read as an empty file, which then fails with not_pdf, since neither a
    // header nor " obj" can be found.
    if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
    const FileBytes file(bytes->data(), bytes->size());
    std::vector<std::string> notes;

    // 1. Header (ISO 32000-1 §7.5.2), searched in the first 1024 bytes.
    std::optional<std::size_t> header;
    const std::size_t limit = std::min<std::size_t>(file.size(), 1024);
    // The whole mark must lie within the limit, so in a large file the last start tried is 1019.
    for (std::size_t p = 0; p + 5 <= limit; ++p) {
        if (starts_with(file, p, "%PDF-")) {
            header = p;
            break;
        }
    }
    Document doc;
    doc.file_ = bytes;
    doc.decode_limit_ = std::min(decode_limit, kMaxDecodeLimit);
    if (header) {
        const std::size_t from = std::min(file.size(), *header + 5);
        // Both ends are capped, since the file may stop right after the mark. With the mark at 10,
        // bytes 15 to 17 are the version.
        const std::size_t to = std::min(file.size(), *header + 8);
        doc.version_ = version_text(file.subspan(from, to - from));
        doc.header_offset_ = *header;
    } else {
        const std::size_t lim4 = std::min<std::size_t>(file.size(), 4096);
        bool obj = false;
        for (std::size_t p = 0; p + 4 <= lim4 && !obj; ++p) obj = starts_with(file, p, " obj");
        if (!obj) return std::unexpected(CosError::not_pdf());
        doc.version_ = "1.4";
        doc.header_offset_ = 0;
        notes.push_back("the %PDF- header is missing; reading the file as PDF 1.4");
    }
    OpenContext ctx{doc, notes, {}};

    // 3. The cross-reference chain.
    bool rebuild = false;
    auto chain = reader::read_xref_chain(ctx.source(), notes);
    if (!chain) {
        notes.push_back(fmt::format(
            "cross-reference data unreadable ({}); rebuilding from object headers",
            chain.error().message()));
        rebuild = true;
    } else {
        doc.trailer_ = std::move(chain->trailer);
        doc.revisions_ = std::make_shared<const std::vector<Revision>>(std::move(chain->revisions));
        doc.xref_ = std::make_shared<const XrefIndex>(std::move(chain->index));
        doc.doubtful_ = std::make_shared<const std::vector<std::pair<std::uint64_t, std::uint32_t>>>(
            std::move(chain->conflicts));
        chain = std::unexpected(CosError::syntax("", 0));  // release the chain's data

        // 4. Supplement.
        const FileBytes fb = doc.file_bytes();
        // The supplement scans the whole file, so it runs only on evidence: object 0 in use, or a
        // conflicting number for which the index has no entry.
        const auto zero = doc.xref_->lookup(0, fb);
        bool need = zero && zero->in_use();
        for (const auto& [off, n] : *doc.doubtful_) {
            if (need) break;
            if (!doc.xref_->lookup(n, fb)) need = true;
        }
        if (need) (void)ctx.supplement();

        // 5. Encryption.
        if (const Object* enc = doc.trailer_.get("Encrypt")) {
            const Object copy = *enc;
            QV_TRY(doc.authenticate(copy, credentials));
            // Authentication may note a repair; keep it in the order met.
            notes.insert(notes.end(), doc.repair_notes_->begin(), doc.repair_notes_->end());
            doc.repair_notes_ = std::make_shared<const std::vector<std::string>>();
        }

        // 6. Catalog check.
        if (!ctx.catalog_ok()) {
            if (doc.xref_->has_entries())
                notes.push_back(
                    "cross-reference data does not lead to a valid catalog; rebuilding from "
                    "object headers");
            rebuild = true;
        }
    }

    // 7. Rebuild.
    if (rebuild) {
        // The file's data was decrypted with the dictionary the damaged trailer named; a rebuilt
        // trailer that lost it (or the /ID its key came from) would leave the data decrypted
        // while saying the file is not encrypted, and a save would then write ciphertext that no
        // reader can open.
        std::optional<Object> authenticated_encrypt;
        std::optional<Object> authenticated_id;
        if (doc.read_handler_) {
            if (const Object* enc = doc.trailer_.get("Encrypt")) authenticated_encrypt = *enc;
            if (const Object* id = doc.trailer_.get("ID")) authenticated_id = *id;
        }
        QV_TRY(ctx.reconstruct());
        // A rebuilt trailer's own /Encrypt is preferred. The old /ID is restored only together
        // with the old /Encrypt, because the key came from that pair.
        if (authenticated_encrypt && !doc.trailer_.get("Encrypt")) {
            doc.trailer_.set("Encrypt", std::move(*authenticated_encrypt));
            if (authenticated_id && !doc.trailer_.get("ID"))
                doc.trailer_.set("ID", std::move(*authenticated_id));
        }
        if (const Object* enc = doc.trailer_.get("Encrypt")) {
            const Object copy = *enc;
            QV_TRY(doc.authenticate(copy, credentials));
            // Authentication may note a repair; keep it in the order met.
            notes.insert(notes.end(), doc.repair_notes_->begin(), doc.repair_notes_->end());
            doc.repair_notes_ = std::make_shared<const std::vector<std::string>>();
            // Object streams of an encrypted file decode only now.
            QV_TRY(doc.caches_->objstms.with([&](auto& m) {
                m.clear();
                doc.caches_->objstm_bytes_held = 0;
                return true;
            }));
            QV_TRY(doc.caches_->objstm_failures.with([](auto& m) {
                m.clear();
                return true;
            }));
            (void)QV_TRY(ctx.index_object_streams());
        }
    }

    // 8. Finish.
    if (doc.xref_->is_map()) {
        // The index is shared and const, so the entry is removed from a copy. Dropping the highest
        // 32-bit number leaves room for highest + 1 below.
        const auto& m = std::get<XrefIndex::Map>(doc.xref_->value);
        if (m.entries->contains(0xffffffffU)) {
            EntryMap copy = *m.entries;
            copy.erase(0xffffffffU);
            doc.xref_ = std::make_shared<const XrefIndex>(std::move(copy));
            notes.push_back("skipped exhausted xref object number 4294967295");
        }
    }
    const std::uint32_t highest = doc.xref_->highest();
    std::uint64_t size = 0;
    if (const Object* s = doc.trailer_.get("Size")) {
        if (auto v = s->as_int(); v && *v > 0) size = static_cast<std::uint64_t>(*v);
    }
    if (size >= 0xffffffffULL) {
        size = 0xffffffffULL;
        notes.push_back("exhausted trailer /Size; new objects use unused object numbers");
    }
    // Added in 64 bits so that it cannot wrap. With highest 41, a /Size of 40 makes 42 the next
    // number and a /Size of 60 makes it 60.
    const std::uint64_t next = highest == 0xffffffffU ? highest : std::uint64_t{highest} + 1;
    doc.next_num_ = static_cast<std::uint32_t>(std::max(size, next));
    doc.repair_notes_ = std::make_shared<const std::vector<std::string>>(std::move(notes));
    return doc;
}

}  // namespace quorvant_cos::document
