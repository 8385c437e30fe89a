#include "support.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <memory>

#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_cos::security::test {
namespace {

using nlohmann::json;

std::string hex(std::string_view s) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : s) {
        const auto v = static_cast<std::uint8_t>(c);
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 15]);
    }
    return out;
}

std::string base64_decode(std::string_view in) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

std::string name_form(std::string_view bytes) {
    std::vector<std::uint8_t> out;
    writer::write_name(bytes, out);
    return std::string(out.begin(), out.end());
}

struct Comparer {
    std::vector<std::string>& diffs;

    void differ(const std::string& where, const std::string& what) {
        if (diffs.size() < 50) diffs.push_back(where + ": " + what);
    }

    // qpdf decrypts the /Contents of signature dictionaries, which ISO 32000-2 §7.6.2 says are
    // never encrypted; there the comparison is skipped (the walk tests cover it).
    static bool signature_like(const Dict& d) {
        if (d.get("Subtype")) return false;
        if (const auto t = d.name("Type")) return *t == "Sig" || *t == "DocTimeStamp";
        const Object* range = d.get("ByteRange");
        return range && range->as_array();
    }

    void dict(const Dict& ours, const json& theirs, const std::string& where, bool stream) {
        if (!theirs.is_object()) return differ(where, "dictionary where qpdf has " + theirs.dump());
        const bool signature = !stream && signature_like(ours);
        // qpdf writes keys with or without # escapes: accept either form.
        const auto their_key = [&](std::string_view key) -> std::optional<std::string> {
            for (const std::string& k : {name_form(key), "/" + std::string(key)})
                if (theirs.contains(k)) return k;
            return std::nullopt;
        };
        for (const auto& [key, value] : ours) {
            if (stream && key == "Length") continue;
            const auto k = their_key(key);
            if (!k) {
                if (!value.is_null()) differ(where, "extra key " + name_form(key));
                continue;
            }
            if (signature && key == "Contents") continue;
            compare(value, theirs.at(*k), where + *k);
        }
        for (const auto& [k, v] : theirs.items()) {
            if (stream && k == "/Length") continue;
            bool found = false;
            for (const auto& entry : ours) found = found || their_key(entry.first) == k;
            if (!found) differ(where, "missing key " + k);
        }
    }

    void compare(const Object& ours, const json& theirs, const std::string& where) {
        switch (ours.kind()) {
            case object::ObjectKind::Null:
                if (!theirs.is_null()) differ(where, "null where qpdf has " + theirs.dump());
                return;
            case object::ObjectKind::Boolean:
                if (!theirs.is_boolean() || theirs.get<bool>() != *ours.as_bool())
                    differ(where, "boolean differs");
                return;
            case object::ObjectKind::Integer:
            case object::ObjectKind::Real: {
                if (!theirs.is_number()) return differ(where, "number where qpdf has " + theirs.dump());
                const double a = *ours.as_f64(), b = theirs.get<double>();
                if (std::fabs(a - b) > 1e-4 * std::max(1.0, std::fabs(b)))
                    differ(where, fmt::format("number {} vs {}", a, b));
                return;
            }
            case object::ObjectKind::Name: {
                const std::string mine = name_form(*ours.as_name());
                if (!theirs.is_string() || (theirs.get<std::string>() != mine &&
                                            theirs.get<std::string>() != "/" + std::string(*ours.as_name())))
                    differ(where, "name " + mine + " vs " + theirs.dump());
                return;
            }
            case object::ObjectKind::Reference: {
                const auto r = *ours.as_ref();
                const std::string mine = fmt::format("{} {} R", r.num, r.generation);
                if (!theirs.is_string() || theirs.get<std::string>() != mine)
                    differ(where, mine + " vs " + theirs.dump());
                return;
            }
            case object::ObjectKind::String: {
                if (!theirs.is_string()) return differ(where, "string where qpdf has " + theirs.dump());
                const std::string t = theirs.get<std::string>();
                const PdfString& s = *ours.as_string();
                if (t.starts_with("b:")) {
                    if (hex(s.bytes) != t.substr(2)) differ(where, "string bytes " + hex(s.bytes) + " vs " + t);
                } else if (t.starts_with("u:")) {
                    if (s.to_text() != t.substr(2)) differ(where, "string text " + hex(s.bytes) + " vs " + t);
                } else {
                    differ(where, "string where qpdf has " + t);
                }
                return;
            }
            case object::ObjectKind::Array: {
                const Array& a = *ours.as_array();
                if (!theirs.is_array() || theirs.size() != a.size())
                    return differ(where, "array differs from " + theirs.dump().substr(0, 80));
                for (std::size_t i = 0; i < a.size(); ++i)
                    compare(a[i], theirs[i], fmt::format("{}[{}]", where, i));
                return;
            }
            case object::ObjectKind::Dictionary:
                return dict(*ours.as_dict(), theirs, where, false);
            case object::ObjectKind::Stream:
                return differ(where, "stream inside a value");
        }
    }

    void top(const Object& ours, const json& theirs, const std::string& where) {
        if (theirs.contains("stream")) {
            const Stream* s = ours.as_stream();
            if (!s) return differ(where, "not a stream");
            const json& st = theirs.at("stream");
            dict(s->dict, st.at("dict"), where, true);
            if (st.contains("data")) {
                const auto v = s->data.view();
                const std::string mine(v.begin(), v.end());
                const std::string their = base64_decode(st.at("data").get<std::string>());
                if (mine != their)
                    differ(where, fmt::format("stream data differ ({} vs {} bytes)", mine.size(),
                                              their.size()));
            }
            return;
        }
        if (theirs.contains("value")) return compare(ours, theirs.at("value"), where);
        differ(where, "unexpected qpdf entry");
    }
};

}  // namespace

document::Result<Document> open_bytes(const std::string& bytes, std::optional<std::string> password) {
    document::Credentials credentials;
    credentials.password = std::move(password);
    return Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                             credentials, Document::kMaxDecodeLimit);
}

std::string save_full(const Document& doc) {
    std::vector<std::uint8_t> out;
    const std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    out.insert(out.end(), header.begin(), header.end());
    std::vector<std::pair<std::uint32_t, std::pair<std::size_t, std::uint16_t>>> offsets;
    const auto& handler = doc.write_handler();
    for (std::uint32_t n : doc.object_numbers()) {
        auto obj = doc.try_get(n);
        if (!obj) continue;
        if (const Stream* s = (*obj)->as_stream()) {
            const auto t = s->dict.name("Type");
            if (t && (*t == "ObjStm" || *t == "XRef")) continue;
        }
        const std::uint16_t gen = doc.generation(n);
        Object value = **obj;
        if (handler && doc.write_encrypt_num() != n)
            value = walk(value, *handler, n, gen, WalkMode::EncryptChanged);
        offsets.push_back({n, {out.size(), gen}});
        writer::write_indirect(n, gen, value, out);
    }
    const std::size_t xref = out.size();
    std::uint32_t size = offsets.empty() ? 1 : offsets.back().first + 1;
    std::string table = fmt::format("xref\n0 {}\n", size);
    std::size_t k = 0;
    for (std::uint32_t n = 0; n < size; ++n) {
        if (k < offsets.size() && offsets[k].first == n) {
            table += fmt::format("{:010} {:05} n \n", offsets[k].second.first, offsets[k].second.second);
            ++k;
        } else {
            table += fmt::format("{:010} {:05} f \n", 0, n == 0 ? 65535 : 0);
        }
    }
    Dict trailer;
    for (const char* key : {"Root", "Info", "ID", "Encrypt"})
        if (const Object* v = doc.trailer().get(key)) trailer.set(key, *v);
    trailer.set("Size", Object::integer(size));
    table += "trailer\n";
    out.insert(out.end(), table.begin(), table.end());
    writer::write_dict(trailer, out);
    const std::string tail = fmt::format("\nstartxref\n{}\n%%EOF\n", xref);
    out.insert(out.end(), tail.begin(), tail.end());
    return std::string(out.begin(), out.end());
}

std::vector<std::string> differences_from_qpdf(const Document& doc, const std::string& path,
                                               const std::string& password, std::size_t* compared) {
    std::vector<std::string> diffs;
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf",
                                                "--json-stream-data=inline", "--decode-level=none",
                                                "--password=" + password, path});
    if (r.exit_code != 0 && r.exit_code != 3) {
        diffs.push_back("qpdf failed: " + r.err);
        return diffs;
    }
    const json j = json::parse(r.out, nullptr, false);
    if (j.is_discarded()) {
        diffs.push_back("qpdf output is no JSON");
        return diffs;
    }
    Comparer cmp{diffs};
    std::size_t count = 0;
    for (const auto& [key, value] : j.at("qpdf").at(1).items()) {
        if (!key.starts_with("obj:")) continue;
        std::uint32_t num = 0;
        const char* first = key.data() + 4;
        std::from_chars(first, key.data() + key.size(), num);
        auto ours = doc.try_get(num);
        if (!ours) {
            // An empty "N 0 obj endobj" is null to qpdf and no object here.
            if (!(value.contains("value") && value.at("value").is_null()))
                cmp.differ(key, "not loaded: " + ours.error().message());
            continue;
        }
        cmp.top(**ours, value, key);
        ++count;
    }
    if (compared) *compared = count;
    return diffs;
}

QpdfEncryption qpdf_show_encryption(const std::string& path, const std::string& password) {
    QpdfEncryption e;
    const auto r = quorvant_testkit::run_tool({"qpdf", "--show-encryption", "--password=" + password, path});
    if (r.exit_code != 0 && r.exit_code != 3) return e;
    const auto p = r.out.find("P = ");
    if (p == std::string::npos) return e;
    const char* s = r.out.data() + p + 4;
    std::from_chars(s, r.out.data() + r.out.size(), e.p);
    e.owner = r.out.find("Supplied password is owner password") != std::string::npos;
    e.ok = true;
    return e;
}

std::string qpdf_encrypt(const std::string& plain, const std::vector<std::string>& args) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), plain);
    std::vector<std::string> argv{"qpdf", "--static-id", dir.file("in.pdf"), dir.file("out.pdf")};
    argv.insert(argv.begin() + 1, args.begin(), args.end());
    const auto r = quorvant_testkit::run_tool(argv);
    if (r.exit_code != 0 && r.exit_code != 3) return {};
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

std::string plain_pdf() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /Names << /EmbeddedFiles << /Names [(a.txt) 7 0 R] >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Caf\351 note) >>] >> endobj
4 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf 72 720 Td (Hello, encrypted world) Tj ET
endstream
endobj
5 0 obj << /Title (A title) /Author <FEFF041004320442043E0440> /Producer (fixture) >> endobj
6 0 obj << /Type /Metadata /Subtype /XML /Length {{len}} >>
stream
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>
endstream
endobj
7 0 obj << /Type /Filespec /F (a.txt) /EF << /F 8 0 R >> >> endobj
8 0 obj << /Type /EmbeddedFile /Length {{len}} >>
stream
attached bytes
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>
startxref
{{startxref}}
%%EOF
)");
}

}  // namespace quorvant_cos::security::test
