// Edits of signed files keep every earlier signature valid: real files, signed by the session
// (approval, and certified at the three levels) or by others, changed through the session with
// the engine's own edits and saved incrementally. After each save the signed bytes are intact
// and other programs still accept the signatures; the changes after each signature fall into
// the classes the edit stands for, permitted or not as its certification says, saved and still
// unsaved.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_redact/types.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pdf/validate.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "save_support.hpp"

namespace signed_edits_test {

namespace {

using namespace quorvant_engine;
using namespace save_test;
namespace tk = quorvant_testkit;
namespace changes = quorvant_sign::pdf::changes;
using quorvant_cos::document::Document;
using quorvant_sign::pdf::types::Modification;
using Kind = Modification::Kind;
using ClassSet = std::set<std::string>;
using quorvant_engine::doc_state::DocId;

// A signer whose self-signed certificate is its own trust anchor.
const quorvant_sign::pkcs12::DigitalId& signer() {
    static const quorvant_sign::pkcs12::DigitalId id = [] {
        auto key = quorvant_sign::keys::PrivateKey::generate_p256().value();
        const auto name = quorvant_sign::x509::Name::build("Edit Tests Signer", "", "Quorvant Test", "", "");
        const std::uint8_t serial[] = {0x01, 0x85};
        auto cert = quorvant_sign::x509::Certificate::self_signed(name, key, {2024, 1, 1, 0, 0, 0}, 5, serial)
                        .value();
        return quorvant_sign::pkcs12::DigitalId{std::move(key), std::move(cert), {}, {}};
    }();
    return id;
}

std::string write_temp(const tk::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir.file(name);
    tk::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
}

// One signature of a file: its dictionary's byte range.
struct Range {
    std::uint64_t b = 0, c = 0, end = 0;
};

std::vector<Range> signature_ranges(const Document& doc) {
    std::vector<Range> out;
    for (const auto& f : quorvant_sign::pdf::listing::sig_fields(doc)) {
        const auto sig = f.signature(doc);
        if (!sig) continue;
        const auto n = quorvant_sign::pdf::listing::nums(doc, *sig, "ByteRange");
        if (!n || n->size() != 4) continue;
        const auto v = [&](std::size_t i) { return static_cast<std::uint64_t>((*n)[i]); };
        out.push_back({v(1), v(2), v(2) + v(3)});
    }
    return out;
}

Document open_doc(const Bytes& bytes) {
    return Document::open_as(bytes, {}, Document::kMaxDecodeLimit).value();
}

// The certification each signature of the signed revision states.
std::optional<std::uint8_t> certification(const Document& revision) {
    for (const auto& f : quorvant_sign::pdf::listing::sig_fields(revision))
        if (const auto sig = f.signature(revision)) return quorvant_sign::pdf::validate::docmdp(revision, *sig);
    return std::nullopt;
}

ClassSet as_set(const Modification& m) {
    return {m.classes.begin(), m.classes.end()};
}

// The permission table: approval or level 1, 2, 3.
bool allowed(const std::string& change, std::optional<std::uint8_t> level) {
    if (change == "signature" || change == "metadata" || change == "document security store") return true;
    if (change == "form fill") return !level || *level >= 2;
    if (change == "comments") return !level || *level == 3;
    return false;
}

// `strict`: the changes are neither document timestamps nor a security store growing, which is
// all a certification that permits no change (level 1) allows of the classes it otherwise does.
std::pair<Kind, ClassSet> routed(const ClassSet& found, std::optional<std::uint8_t> level,
                                 bool strict = true) {
    ClassSet refused;
    for (const auto& c : found)
        if (!allowed(c, level) || (strict && level == 1)) refused.insert(c);
    if (!refused.empty()) return {Kind::NotPermitted, refused};
    return {Kind::Permitted, found};
}

std::string describe(Kind kind, const ClassSet& classes) {
    std::string out = kind == Kind::Permitted ? "Permitted [" : kind == Kind::NotPermitted ? "NotPermitted [" : "Unchanged [";
    for (const auto& c : classes) out += c + ";";
    return out + "]";
}

// What one edit does to a signed file, and the classes it stands for (the save's /ModDate adds
// "metadata" to the saved result).
struct Row {
    const char* name;
    // Applies the edit: through the session, or (for the security store) by writing an update.
    std::function<void(Session&, DocId)> edit;
    ClassSet unsaved;
    ClassSet saved;
    bool needs_text_field = false;
    bool needs_two_pages = false;
    bool signs = false; // the saved file is the session's signature of the edited document
    // The unsaved classes under a certification, when they differ.
    std::optional<ClassSet> unsaved_certified;
};

quorvant_annot::NewAnnotation note() {
    quorvant_annot::NewAnnotation n;
    n.shape = quorvant_annot::shape::Note{{}, {72, 720}};
    n.contents = "Checked";
    n.author = "Ann";
    return n;
}

std::vector<Row> rows(const std::string& text_field) {
    return {
        {"a text note", [](Session& s, DocId id) { ASSERT_TRUE(s.apply(id, edit::AddAnnotation{note()})); },
         {"comments"}, {"comments", "metadata"}},
        {"a text field filled",
         [text_field](Session& s, DocId id) {
             auto r = s.apply(id, edit::FillIn{text_field, quorvant_forms::FieldValue::Text{"Filled in"}});
             ASSERT_TRUE(r) << r.error().message();
         },
         {"form fill"}, {"form fill", "metadata"}, true},
        {"a signature field added, then signed",
         [](Session& s, DocId id) {
             auto r = s.apply(id, edit::AddField{"Second", quorvant_forms::NewField::Signature{}, 0, {300, 50, 500, 110}});
             ASSERT_TRUE(r) << r.error().message();
         },
         // Until it is signed, the new field's widget draws a look of its own: form filling
         // after an approval, and under a certification no field it was signed with (the
         // page and the form gaining a signature field stay "signature", which only this
         // refusal outweighs).
         {"signature", "form fill"}, {"signature", "metadata"}, false, false, true,
         ClassSet{"other changes"}},
        {"the title changed", [](Session& s, DocId id) { ASSERT_TRUE(s.apply(id, edit::SetInfoEntry{"Title", "Edited"})); },
         {"metadata"}, {"metadata"}},
        {"a page rotated", [](Session& s, DocId id) { ASSERT_TRUE(s.apply(id, edit::RotatePages{{0}, 90})); },
         {"page content"}, {"page content", "metadata"}},
        {"a page deleted", [](Session& s, DocId id) { ASSERT_TRUE(s.apply(id, edit::DeletePages{{1}})); },
         // The deleted page object goes too: a removed signed page is a change of page content.
         {"pages added or removed", "page content"}, {"pages added or removed", "page content", "metadata"}, false, true},
        {"a link added",
         [](Session& s, DocId id) {
             quorvant_annot::LinkAction web;
             web.kind = quorvant_annot::LinkAction::Kind::Uri;
             web.target = "https://example.com/";
             auto r = s.apply(id, edit::AddLink{web, {}, 0, {72, 72, 200, 100}});
             ASSERT_TRUE(r) << r.error().message();
         },
         // The page's annotation list gains an entry that is no widget: comments as well.
         {"links", "comments"}, {"links", "comments", "metadata"}},
    };
}

struct Base {
    std::string file;
    std::optional<std::uint8_t> level; // certification of our own signature; none: approval
    bool ours = true;
    std::string text_field;
    bool two_pages = true;
};

// The file signed by the session (invisibly), or as it is when others signed it.
Bytes signed_copy(const Base& base) {
    const auto original = read_bytes(corpus(base.file));
    if (!base.ours) return original;
    Session s;
    s.clock = [] { return std::int64_t{1767000000}; };
    s.utc_offset = [] { return std::int32_t{0}; };
    const auto id = s.open("in.pdf", {}, original, std::nullopt).value();
    quorvant_sign::SignOptions o;
    o.reason = "approved";
    o.certify = base.level.has_value();
    o.docmdp = base.level.value_or(2);
    auto signed_bytes = s.sign(id, signer(), o);
    EXPECT_TRUE(signed_bytes) << signed_bytes.error().message();
    return *signed_bytes;
}

// The other programs' view of a saved file: every earlier signature valid and not covering the
// whole file; ours verified by openssl over its two ranges.
void check_peers(const tk::TempDir& dir, const std::string& tag, const Bytes& saved, const Bytes& signed_file,
                 const std::vector<Range>& earlier, bool ours, std::size_t total_signatures) {
    ASSERT_GE(saved->size(), signed_file->size());
    EXPECT_TRUE(std::equal(signed_file->begin(), signed_file->end(), saved->begin())) << "signed bytes changed";
    const auto path = write_temp(dir, tag + ".pdf", *saved);
    const auto said = tk::run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = said.out.find(what); at != std::string::npos; at = said.out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Signature is Valid."), total_signatures) << said.out << said.err;
    EXPECT_EQ(count("Not total document signed"), earlier.size()) << said.out;
    if (!ours) return;
    const Range& r = earlier.front();
    std::vector<std::uint8_t> content(saved->begin(), saved->begin() + static_cast<std::ptrdiff_t>(r.b));
    content.insert(content.end(), saved->begin() + static_cast<std::ptrdiff_t>(r.c),
                   saved->begin() + static_cast<std::ptrdiff_t>(r.end));
    std::vector<std::uint8_t> cms;
    const std::string hex(saved->begin() + static_cast<std::ptrdiff_t>(r.b) + 1,
                          saved->begin() + static_cast<std::ptrdiff_t>(r.c) - 1);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        cms.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const auto cert = write_temp(dir, "ca.der", signer().certificate.der);
    const auto pem = dir.file("ca.pem");
    tk::run_tool({"openssl", "x509", "-inform", "DER", "-in", cert, "-out", pem});
    const auto v = tk::run_tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                 write_temp(dir, tag + ".p7s", cms), "-content",
                                 write_temp(dir, tag + ".content", content), "-CAfile", pem, "-purpose",
                                 "any", "-out", "/dev/null"});
    EXPECT_NE((v.out + v.err).find("Verification successful"), std::string::npos) << v.out << v.err;
}

// The classes found after the first signature of `signed_file`, with `current` as the document.
Modification classify(const Document& current, const Bytes& signed_file, const Range& first) {
    quorvant_sign::DigestCache cache;
    auto revision = cache.revision(current, *signed_file, first.end);
    const auto level = revision ? certification(*revision) : std::nullopt;
    return changes::classify_changes(current, std::move(revision), level.has_value(), level.value_or(2));
}

// The security store a validator would append: certificates, a CRL and an OCSP response.
Bytes with_security_store(const Bytes& signed_file) {
    Document doc = open_doc(signed_file);
    const auto stream = [&](std::string_view data) {
        return doc.add(quorvant_cos::Object(
            quorvant_cos::Stream::from_raw({}, std::vector<std::uint8_t>(data.begin(), data.end()))));
    };
    quorvant_cos::Array certs{quorvant_cos::Object(stream("certificate"))};
    quorvant_cos::Array crls{quorvant_cos::Object(stream("crl"))};
    quorvant_cos::Array ocsps{quorvant_cos::Object(stream("ocsp"))};
    quorvant_cos::Dict store;
    store.set("Type", quorvant_cos::Object::name("DSS"));
    store.set("Certs", quorvant_cos::Object(doc.add(quorvant_cos::Object(certs))));
    store.set("CRLs", quorvant_cos::Object(doc.add(quorvant_cos::Object(crls))));
    store.set("OCSPs", quorvant_cos::Object(doc.add(quorvant_cos::Object(ocsps))));
    const auto store_ref = doc.add(quorvant_cos::Object(store));
    const auto root = doc.root().value();
    EXPECT_TRUE(doc.update_dict(root.num, root.generation,
                                [&](quorvant_cos::Dict& d) { d.set("DSS", quorvant_cos::Object(store_ref)); }));
    return std::make_shared<const std::vector<std::uint8_t>>(quorvant_cos::writer::write_incremental(doc, {}).value());
}

void run_base(const Base& base, std::map<std::string, std::string>& report) {
    SCOPED_TRACE(base.file + (base.ours ? (base.level ? " level " + std::to_string(*base.level) : " approval") : " (theirs)"));
    tk::TempDir dir;
    const Bytes signed_file = signed_copy(base);
    const auto earlier = signature_ranges(open_doc(signed_file));
    ASSERT_EQ(earlier.size(), 1u);
    const auto level = base.ours ? base.level : std::nullopt;
    int n = 0;
    for (const Row& row : rows(base.text_field)) {
        if (row.needs_text_field && base.text_field.empty()) continue;
        if (row.needs_two_pages && !base.two_pages) continue;
        SCOPED_TRACE(row.name);
        Session s;
        s.clock = [] { return std::int64_t{1767100000}; };
        s.utc_offset = [] { return std::int32_t{0}; };
        const auto id = s.open("signed.pdf", {}, signed_file, std::nullopt).value();
        row.edit(s, id);
        if (::testing::Test::HasFatalFailure()) return;

        const auto unsaved = classify((*s.find(id))->editor->doc, signed_file, earlier.front());
        const auto want_unsaved =
            routed(level && row.unsaved_certified ? *row.unsaved_certified : row.unsaved, level);
        EXPECT_EQ(describe(unsaved.kind, as_set(unsaved)), describe(want_unsaved.first, want_unsaved.second)) << "unsaved";

        Bytes saved;
        std::size_t signatures = 1;
        if (row.signs) {
            quorvant_sign::SignOptions o;
            o.field = "Second";
            auto b = s.sign(id, signer(), o);
            ASSERT_TRUE(b) << b.error().message();
            saved = *b;
            signatures = 2;
        } else {
            auto b = s.save_bytes(id);
            ASSERT_TRUE(b) << b.error().message();
            ASSERT_TRUE(s.check_save(id, *b));
            saved = *b;
        }
        const std::string tag = "edit" + std::to_string(n++);
        check_peers(dir, tag, saved, signed_file, earlier, base.ours, signatures);
        const auto after = classify(open_doc(saved), signed_file, earlier.front());
        const auto want = routed(row.saved, level);
        EXPECT_EQ(describe(after.kind, as_set(after)), describe(want.first, want.second)) << "saved";
        report[base.file + " / " + row.name] = describe(after.kind, as_set(after));
    }

    // The security store, written as a validator appends it.
    SCOPED_TRACE("a security store added");
    const Bytes stored = with_security_store(signed_file);
    check_peers(dir, "dss", stored, signed_file, earlier, base.ours, 1);
    const auto after = classify(open_doc(stored), signed_file, earlier.front());
    const auto want = routed({"document security store", "metadata"}, level, false);
    EXPECT_EQ(describe(after.kind, as_set(after)), describe(want.first, want.second));
}

TEST(SignedEdits, EarlierSignaturesStayValidAndChangesAreClassified) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdfsig", "openssl"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const std::vector<Base> bases = {
        {"pdfjs/tracemonkey.pdf", std::nullopt, true, "", true},
        {"pdfjs/tracemonkey.pdf", 1, true, "", true},
        {"pdfjs/tracemonkey.pdf", 2, true, "", true},
        {"pdfjs/tracemonkey.pdf", 3, true, "", true},
        {"qpdf/form-document-defaults.pdf", std::nullopt, true, "Text Box 1", true},
        {"qpdf/form-document-defaults.pdf", 1, true, "Text Box 1", true},
        {"qpdf/form-document-defaults.pdf", 2, true, "Text Box 1", true},
        {"qpdf/form-document-defaults.pdf", 3, true, "Text Box 1", true},
        {"pdfjs/bug854315.pdf", std::nullopt, false, "", false},
        {"pdfjs/issue16553.pdf", std::nullopt, false, "", false},
    };
    std::map<std::string, std::string> report;
    for (const Base& b : bases) run_base(b, report);
    for (const auto& [k, v] : report) std::printf("%s: %s\n", k.c_str(), v.c_str());
}

// Removing content for good makes the next save rewrite the whole file, which no signature's byte
// range survives: on files others signed, applying marks, removing hidden information and
// sanitizing are refused with the edit's name, and the file saves as it was opened.
TEST(SignedEdits, RemovingContentForGoodIsRefused) {
    QV_REQUIRE_CORPUS();
    std::vector<quorvant_redact::Hidden> every;
    for (std::size_t i = 0; i < quorvant_redact::sanitize::kHiddenCount; ++i)
        every.push_back(static_cast<quorvant_redact::Hidden>(i));
    for (const char* file : {"pdfjs/bug854315.pdf", "pdfjs/signed_verified.pdf", "pdfjs/issue16553.pdf"}) {
        SCOPED_TRACE(file);
        const Bytes original = read_bytes(corpus(file));
        const std::vector<std::pair<const char*, edit::Edit>> edits = {
            {"Apply redactions", edit::Edit{edit::ApplyRedactions{}}},
            {"Remove hidden information", edit::Edit{edit::RemoveHiddenInformation{every}}},
            {"Sanitize document", edit::Edit{edit::SanitizeDocument{}}},
        };
        for (const auto& [name, e] : edits) {
            SCOPED_TRACE(name);
            Session s;
            const auto id = s.open("signed.pdf", {}, original, std::nullopt).value();
            const bool marks = std::holds_alternative<edit::ApplyRedactions>(e.value);
            if (marks) {
                quorvant_annot::NewAnnotation n;
                quorvant_annot::shape::Redaction r;
                r.quads.push_back({0, 800, 600, 800, 0, 0, 600, 0});
                n.shape = r;
                auto added = s.apply(id, edit::AddAnnotation{n});
                ASSERT_TRUE(added) << added.error().message();
            }
            auto refused = s.apply(id, e);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().kind, EditError::Kind::SignedDocument);
            EXPECT_THAT(refused.error().message(),
                        ::testing::StartsWith(std::string(e.label().text) + " isn't possible in a signed document"));
            const auto& working = (*s.find(id))->editor->doc;
            EXPECT_FALSE(working.content_removed());
            if (marks) {
                ASSERT_TRUE(s.undo(id));
            }
            auto saved = s.save_bytes(id);
            ASSERT_TRUE(saved) << saved.error().message();
            EXPECT_TRUE(**saved == *original) << "the file changed";
        }
    }
}

} // namespace

}  // namespace signed_edits_test
