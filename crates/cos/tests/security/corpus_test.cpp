// Every encrypted file of the corpus: opens with its known password, in the role qpdf reports,
// and every object (strings, and raw stream data, object streams included) equals qpdf's.
#include <gtest/gtest.h>

#include <fmt/core.h>
#include <fmt/format.h>

#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace quorvant_cos::security {

namespace corpus_test_file {

namespace {

struct Passwords {
    bool known = false;
    std::vector<std::string> passwords;  // every password the manifest names
};

// The manifest's password column: 'pw (user)', 'pw (owner)', ' (user)', 'a (user) / b',
// 'a (b)', a bare 'pw', or 'none known; ...'. "\xad" stands for a soft hyphen.
Passwords parse_password(std::string text) {
    Passwords out;
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    if (text.starts_with("none known")) return out;
    for (std::size_t p; (p = text.find("\\xad")) != std::string::npos;) text.replace(p, 4, "\xC2\xAD");
    out.known = true;
    std::string first = text, second;
    if (const auto slash = text.find(" / "); slash != std::string::npos) {
        first = text.substr(0, slash);
        second = text.substr(slash + 3);
    }
    if (const auto paren = first.rfind(" ("); paren != std::string::npos && first.back() == ')') {
        const std::string inside = first.substr(paren + 2, first.size() - paren - 3);
        first = first.substr(0, paren);
        if (inside != "user" && inside != "owner" && inside.find("->") == std::string::npos)
            second = inside;
    } else if (first.starts_with("(") && first.back() == ')') {
        first.clear();  // " (user)" after trimming the quote
    }
    out.passwords.push_back(first);
    if (!second.empty()) out.passwords.push_back(second);
    return out;
}

TEST(Corpus, PasswordColumn) {
    struct Row {
        const char* text;
        std::vector<std::string> passwords;
    };
    const Row rows[] = {{"'view (user)'", {"view"}},
                        {"' (owner)'", {""}},
                        {"'abc (user) / owner'", {"abc", "owner"}},
                        {"'user2 (owner2)'", {"user2", "owner2"}},
                        {"'000000'", {"000000"}},
                        {"'S\xC2\xAASL\\xadprep (SASLprep -> SaSLprep)'", {"S\xC2\xAASL\xC2\xADprep"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto p = parse_password(row.text);
        EXPECT_TRUE(p.known);
        EXPECT_EQ(p.passwords, row.passwords);
    }
    EXPECT_FALSE(parse_password("'none known; pdf.js renders it'").known);
}

TEST(Corpus, EncryptedFilesMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    int files = 0, opened = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (!f.has_feature("enc:")) continue;
        SCOPED_TRACE(f.rel);
        ++files;
        const std::string bytes = quorvant_testkit::read_file(f.path.string());
        const Passwords pw = parse_password(f.password);
        const bool unknown = f.has_feature("enc:password-unknown");
        // Without a password every encrypted file either opens (empty user password) or says
        // why not; never anything else.
        auto bare = test::open_bytes(bytes);
        if (!bare) {
            const auto k = bare.error().kind;
            EXPECT_TRUE(k == CosError::Kind::PasswordRequired || k == CosError::Kind::Unsupported ||
                        unknown)
                << bare.error().message();
        }
        for (const std::string& password : pw.passwords) {
            SCOPED_TRACE(password);
            auto doc = test::open_bytes(bytes, password);
            const auto shown = test::qpdf_show_encryption(f.path.string(), password);
            // qpdf/bad-encryption-length.pdf misspells its /Length, which leaves the default 40
            // bits; it was written with 128, and opens (as qpdf opens it) because a key length
            // that opens nothing is tried again as 128 bits.
            if (unknown) {
                // Files no tool opens: a clear error, or (when we manage) a readable document.
                if (!doc) {
                    EXPECT_FALSE(doc.error().message().empty());
                }
                continue;
            }
            ASSERT_TRUE(doc.has_value()) << doc.error().message();
            ++opened;
            ASSERT_TRUE(doc->read_handler());
            if (shown.ok) {
                const auto perms = doc->read_handler()->permissions();
                EXPECT_EQ(perms.owner, shown.owner);
                if (doc->read_handler()->dict().r < 5) {
                    EXPECT_EQ(perms.bits, static_cast<std::uint32_t>(shown.p));
                }
            }
            std::size_t compared = 0;
            const auto diffs = test::differences_from_qpdf(*doc, f.path.string(), password, &compared);
            EXPECT_TRUE(diffs.empty()) << fmt::format("{}", fmt::join(diffs, "\n"));
            EXPECT_GT(compared, 0u);
        }
    }
    EXPECT_GT(files, 40);
    EXPECT_GT(opened, 40);
}

}  // namespace

}  // namespace corpus_test_file

}  // namespace quorvant_cos::security

namespace quorvant_cos::security {

namespace corpus_test_file {

namespace {

std::string syntax(const Object& o) {
    std::vector<std::uint8_t> out;
    writer::serialize(o, out);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(out.size(), 300)));
}

// Encrypted strings are written in hex and decryption keeps the form it finds: compare bytes.
Object without_hex(Object o) {
    if (PdfString* s = std::get_if<PdfString>(&o.value)) s->hex = false;
    if (Array* a = o.as_array_mut())
        for (Object& item : *a) item = without_hex(std::move(item));
    const auto dict = [](Dict& d) {
        for (const auto& [k, v] : Dict(d)) d.set(k, without_hex(v));
    };
    if (Dict* d = o.as_dict_mut()) dict(*d);
    if (Stream* s = o.as_stream_mut()) dict(s->dict);
    return o;
}

// Files qpdf --check refuses that still open here with the manifest's password: SASLprep
// (soft hyphen removed, U+00AA to "a") and damaged files whose encryption is sound.
TEST(Corpus, PasswordsOtherToolsMiss) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* rel;
        std::string password;
        bool restricted;
    };
    const Row rows[] = {
        {"pdfjs/saslprep-r6.pdf", "S\xC2\xAASL\xC2\xADprep", true},
        {"pdfjs/saslprep-r6.pdf", "SaSLprep", true},
        {"qpdf/c-r2.pdf", "user1", true},
        {"qpdf/c-r5-in.pdf", "user3", true},
        {"qpdf/c-r6-in.pdf", "owner4", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rel);
        const std::string bytes =
            quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / row.rel).string());
        auto doc = test::open_bytes(bytes, row.password);
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        EXPECT_EQ(doc->read_handler()->restricted(), row.restricted);
        EXPECT_TRUE(doc->root());
        auto wrong = test::open_bytes(bytes, row.password + "x");
        ASSERT_FALSE(wrong.has_value());
        EXPECT_EQ(wrong.error().kind, CosError::Kind::WrongPassword);
    }
}

// Every object of real files, encrypted by the handler set_encryption installs, decrypts back
// to itself through a handler opened afresh from the /Encrypt dictionary and /ID it wrote.
TEST(Corpus, SetEncryptionRoundTrip) {
    QV_REQUIRE_CORPUS();
    const char* files[] = {"pdfjs/annotation-choice-widget.pdf", "pdfjs/160F-2019.pdf"};
    for (const char* rel : files) {
        SCOPED_TRACE(rel);
        const std::string bytes = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
        auto original = test::open_bytes(bytes);
        ASSERT_TRUE(original.has_value()) << original.error().message();
        for (auto method : {quorvant_crypt::EncryptionMethod::Rc4_40, quorvant_crypt::EncryptionMethod::Rc4_128,
                            quorvant_crypt::EncryptionMethod::Aes128, quorvant_crypt::EncryptionMethod::Aes256}) {
            for (bool metadata : {true, false}) {
                SCOPED_TRACE(fmt::format("method {} metadata {}", static_cast<int>(method), metadata));
                document::Document doc = original->clone();
                quorvant_crypt::EncryptionOptions o;
                o.user_password = quorvant_crypt::SecretBytes::from_text("user");
                o.owner_password = quorvant_crypt::SecretBytes::from_text("owner");
                o.method = method;
                o.encrypt_metadata = metadata;
                ASSERT_TRUE(doc.set_encryption(o).has_value());
                const auto written = doc.dict(*doc.get(*doc.write_encrypt_num()));
                ASSERT_TRUE(written);
                auto fresh = quorvant_crypt::SecurityHandler::open(
                    read_encrypt_dict(doc, *written), first_id(doc.trailer()), "user");
                ASSERT_TRUE(fresh.has_value());
                EXPECT_TRUE(fresh->restricted());
                std::size_t objects = 0, changed = 0, signatures = 0;
                for (std::uint32_t n : doc.object_numbers()) {
                    if (n == *doc.write_encrypt_num()) continue;
                    const auto obj = doc.get(n);
                    if (const Stream* s = obj->as_stream(); s && s->dict.name("Type") == std::optional<std::string_view>("XRef"))
                        continue;  // written anew by the writers, never through the walk
                    const std::uint16_t gen = doc.generation(n);
                    const Object enc = walk(*obj, *doc.write_handler(), n, gen, WalkMode::EncryptChanged);
                    const Object back = walk(enc, *fresh, n, gen, WalkMode::Decrypt);
                    EXPECT_EQ(without_hex(back), without_hex(*obj)) << "object " << n << ": " << syntax(back) << " vs " << syntax(*obj);
                    ++objects;
                    changed += enc == *obj ? 0 : 1;
                    if (const Dict* d = obj->as_dict(); d && d->name("Type") == std::optional<std::string_view>("Sig")) {
                        EXPECT_EQ(*enc.as_dict()->get("Contents"), *d->get("Contents"));
                        ++signatures;
                    }
                }
                EXPECT_GT(objects, 20u);
                EXPECT_GT(changed, objects / 4);
                if (std::string_view(rel) == "pdfjs/160F-2019.pdf") {
                    EXPECT_GT(signatures, 0u);
                }
            }
        }
    }
}

}  // namespace

}  // namespace corpus_test_file

}  // namespace quorvant_cos::security
