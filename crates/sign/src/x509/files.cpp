/*
 * Loads certificates from DER, PEM or PKCS #7 bytes and writes one back as PEM. load_certificates
 * picks the route by the first byte: binary input goes straight to the parsers, everything else to
 * load_text, which collects the lines of each PEM block, decodes them with base64 and parses the
 * result. A block that is recognised but broken fails the whole load, so a caller does not get a
 * partial list.
 */
#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/x509.hpp"

#include <string_view>

namespace quorvant_sign::x509 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Gives the 6-bit value of a base64 character, or -1 outside the alphabet. Padding is not known
// here; base64 drops it first.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// White space and "=" are skipped wherever they stand; a final single character gives nothing.
Result<Bytes> base64(std::string_view text) {
    Bytes out;
    std::uint32_t acc = 0;
    int n = 0;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
        const int v = sextet(c);
        if (v < 0) return std::unexpected(der::bad("PEM base64"));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        // Four characters of 6 bits fill acc with 24 bits, which are three bytes.
        if (++n == 4) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            n = 0;
        }
    }
    // Two characters left hold 12 bits, of which the top 8 count: "QQ==" gives 16 and 16, acc is
    // 1040, and 1040 >> 4 is 0x41. Three hold 18 bits and give two bytes: "QUI=" yields 41 42.
    if (n == 2) {
        out.push_back(static_cast<std::uint8_t>(acc >> 4));
    } else if (n == 3) {
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

bool wrapped(std::string_view line, std::string_view head) {
    // The length condition guarantees that load_text can subtract both markers from the line size
    // without going below zero.
    return line.starts_with(head) && line.ends_with(kDashes) &&
           line.size() >= head.size() + kDashes.size();
}

Result<std::vector<Certificate>> load_text(std::string_view text) {
    std::vector<Certificate> out;
    std::optional<std::string> label; // the open block's
    std::string body;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        line = trim(line); // also drops a carriage return before the line feed
        if (line.size() > 15 && wrapped(line, kBegin)) {
            const auto name =
                line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
            // A BEGIN line starts afresh even when a block is still open; what that block had
            // collected is dropped.
            body.clear();
            if (name == "CERTIFICATE" || name == "PKCS7" || name == "CMS") {
                label = std::string(name);
            } else {
                label.reset(); // an unread block: its lines are outside any block
            }
            continue;
        }
        if (label && wrapped(line, kEnd)) {
            const auto name = line.substr(kEnd.size(), line.size() - kEnd.size() - kDashes.size());
            // An END line with a different label is skipped and the block stays open, so it must
            // still be closed by its own label.
            if (name == *label) {
                const auto der = QV_TRY(base64(body));
                if (*label == "CERTIFICATE") {
                    out.push_back(QV_TRY(Certificate::parse(der)));
                } else {
                    for (auto& c : QV_TRY(cms::certificate_bundle(der)))
                        out.push_back(std::move(c));
                }
                label.reset();
                body.clear();
            }
            continue;
        }
        if (label) {
            // Headers inside a block are not treated specially: the colon in such a line makes
            // base64 fail.
            body += line;
            body += '\n';
        }
    }
    // Input that was cut off is reported even when earlier blocks gave certificates.
    if (label) return std::unexpected(der::bad("a PEM block is not closed"));
    if (out.empty()) {
        return std::unexpected(
            der::bad("no certificate found (expected DER, PEM or a PKCS #7 bundle)"));
    }
    return out;
}

} // namespace

Result<std::vector<Certificate>> load_certificates(View bytes) {
    // 0x30 is the DER SEQUENCE tag with which both a certificate and a PKCS #7 bundle begin, so
    // one is tried after the other. If both fail, the error from the certificate attempt is
    // returned.
    if (!bytes.empty() && bytes[0] == 0x30) {
        auto cert = Certificate::parse(bytes);
        if (cert) return std::vector<Certificate>{std::move(*cert)};
        auto bundle = cms::certificate_bundle(bytes);
        if (bundle) return std::move(*bundle);
        return std::unexpected(std::move(cert.error()));
    }
    // Bytes that are not UTF-8 cannot be base64 text, so they are taken as they stand: inside a
    // block they fail the alphabet check just as replacement characters would.
    return load_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string to_pem(const Certificate& cert) {
    std::string b64;
    const auto& d = cert.der;
    std::size_t i = 0;
    // Every three bytes become four characters. The loop leaves i at the first byte not yet
    // written, so zero, one or two bytes remain.
    for (; i + 3 <= d.size(); i += 3) {
        const std::uint32_t v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        b64 += kAlphabet[(v >> 18) & 63];
        b64 += kAlphabet[(v >> 12) & 63];
        b64 += kAlphabet[(v >> 6) & 63];
        b64 += kAlphabet[v & 63];
    }
    // One remaining byte needs two characters and "==", two need three and "="; the missing low
    // bits are zero. A single 0x41 becomes "QQ==".
    if (d.size() - i == 1) {
        const std::uint32_t v = d[i] << 16;
        b64 += kAlphabet[(v >> 18) & 63];
        b64 += kAlphabet[(v >> 12) & 63];
        b64 += "==";
    } else if (d.size() - i == 2) {
        const std::uint32_t v = (d[i] << 16) | (d[i + 1] << 8);
        b64 += kAlphabet[(v >> 18) & 63];
        b64 += kAlphabet[(v >> 12) & 63];
        b64 += kAlphabet[(v >> 6) & 63];
        b64 += '=';
    }
    std::string out = "-----BEGIN CERTIFICATE-----\n";
    // PEM lines hold 64 characters, which is 48 bytes. substr shortens the last line by itself.
    for (std::size_t at = 0; at < b64.size(); at += 64) {
        out += b64.substr(at, 64);
        out += '\n';
    }
    out += "-----END CERTIFICATE-----\n";
    return out;
}

} // namespace quorvant_sign::x509
