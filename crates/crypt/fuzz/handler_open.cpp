// Hostile /Encrypt values: any field lengths, revisions, key lengths and passwords must give a
// handler or an error, never a crash, and decryption must never fail.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorvant_crypt/handler.hpp"

namespace {

// Hands out the fuzz input from front to back. Once it runs out, bytes read as 0 and fields come
// out short or empty, so input of any length builds a complete dictionary.
struct Reader {
    std::span<const std::uint8_t> rest;
    std::uint8_t byte() {
        if (rest.empty()) return 0;
        const std::uint8_t b = rest[0];
        rest = rest.subspan(1);
        return b;
    }
    quorvant_crypt::Bytes take(std::size_t n) {
        // The length is cut to what remains, which keeps the copy and the subspan within the
        // input.
        n = std::min(n, rest.size());
        quorvant_crypt::Bytes out(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
        rest = rest.subspan(n);
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{std::span(data, size)};
    quorvant_crypt::EncryptDict d;
    d.filter = {'S', 't', 'a', 'n', 'd', 'a', 'r', 'd'};
    // Covers 0 to 7, so revisions on both sides of the supported 2 to 6 are tried.
    d.r = in.byte() % 8;
    d.v = in.byte() % 6;
    // The signed byte gives −512 to 508 bits, including negative lengths and ones that aren't
    // whole bytes.
    d.length = static_cast<std::int8_t>(in.byte()) * 4;
    d.p = static_cast<std::int32_t>(in.byte()) << 24 | in.byte();
    d.encrypt_metadata = (in.byte() & 1) != 0;
    const std::uint8_t method = in.byte();
    d.cf.emplace_back(quorvant_crypt::Bytes{'S', 't', 'd', 'C', 'F'},
                      static_cast<quorvant_crypt::Method>(method % 4));
    d.stm_f = d.str_f = {'S', 't', 'd', 'C', 'F'};
    // A length byte comes before each field's data. The ranges reach past the usual sizes, such as
    // 32 or 48 bytes here, so short, exact and long values all occur.
    d.o = in.take(in.byte() % 64);
    d.u = in.take(in.byte() % 64);
    d.oe = in.take(in.byte() % 40);
    d.ue = in.take(in.byte() % 40);
    d.perms = in.take(in.byte() % 20);
    const quorvant_crypt::Bytes id = in.take(in.byte() % 20);
    // Up to 139 bytes, beyond the 127-byte limit for revisions 5 and 6.
    const quorvant_crypt::Bytes pw = in.take(in.byte() % 140);
    // The view borrows from pw, which must outlive the calls below.
    const std::string_view password(reinterpret_cast<const char*>(pw.data()), pw.size());
    auto h = quorvant_crypt::SecurityHandler::open(d, id, password);
    if (h) {
        (void)h->permissions();
        (void)h->authenticate_owner(id, password);
        // Tries all four methods on the leftover input, whichever one the dictionary chose, so
        // keys also meet ciphers they weren't made for.
        for (int m = 0; m < 4; ++m)
            (void)quorvant_crypt::SecurityHandler::apply(h->key(), static_cast<quorvant_crypt::Method>(m),
                                                       7, 0, in.rest, false);
    } else {
        (void)h.error().message();
    }
    return 0;
}
