// The real-file corpus: every unencrypted file opens (or qpdf refuses it too), both chain
// passes agree, and object values and decoded stream bytes match qpdf's JSON output.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document/reader.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
namespace tk = quorvant_testkit;
using json = nlohmann::json;

// Copies the file into one shared, read-only byte buffer, the form that both Document::open_as and
// ChainSource take.
quorvant_cos::bytes::SharedBuf load(const std::filesystem::path& p) {
    const std::string s = tk::read_file(p.string());
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Exit code 0 means qpdf found nothing wrong, and 3 means it only had warnings, so both count as a
// file qpdf can read.
bool qpdf_opens(const tk::CorpusFile& f) { return f.qpdf_check == 0 || f.qpdf_check == 3; }

TEST(Corpus, EveryUnencryptedFileOpens) {
    QV_REQUIRE_CORPUS();
    int opened = 0;
    for (const auto& f : tk::corpus_files()) {
        // The files are opened with empty Credentials, so encrypted ones are left out.
        if (f.has_feature("enc:")) continue;
        SCOPED_TRACE(f.rel);
        auto d = Document::open_as(load(f.path), Credentials{}, Document::kMaxDecodeLimit);
        if (!d) {
            // Only a file qpdf cannot make a catalog of either may fail.
            EXPECT_FALSE(qpdf_opens(f) && f.pages > 0) << d.error().message();
            continue;
        }
        ++opened;
        // Every object loads or fails cleanly.
        for (std::uint32_t n : d->object_numbers()) (void)d->get(n);
    }
    // A refused file is passed over with continue, so without this floor a corpus that yielded no
    // files would pass.
    EXPECT_GT(opened, 200);
}

TEST(Corpus, EagerPassGivesTheSameLookups) {
    QV_REQUIRE_CORPUS();
    namespace r = quorvant_cos::document::reader;
    // Counts only the files whose entries were compared one by one, so the floor at the end can't
    // be met by files skipped on the way.
    int compared = 0;
    for (const auto& f : tk::corpus_files()) {
        SCOPED_TRACE(f.rel);
        r::ChainSource src{load(f.path), 0, Document::kMaxDecodeLimit};
        const auto fb = src.bytes();
        // The marker must lie whole within the first 1024 bytes, so the last position tried is
        // 1019, and a file under 5 bytes is not searched at all. With 10 bytes of junk in front,
        // header_offset becomes 10; with no marker it stays 0.
        for (std::size_t p = 0; p + 5 <= std::min<std::size_t>(fb.size(), 1024); ++p) {
            if (std::string_view(reinterpret_cast<const char*>(fb.data()) + p, 5) == "%PDF-") {
                src.header_offset = p;
                break;
            }
        }
        // Each pass writes to a list of its own, so that the two can be compared at the end along
        // with the entries.
        std::vector<std::string> n1, n2;
        auto compact = r::read_xref_chain(src, n1, false);
        auto eager = r::read_xref_chain(src, n2, true);
        ASSERT_EQ(compact.has_value(), eager.has_value());
        // The assertion above makes both passes succeed or fail together, so testing one is
        // enough. An index that is already a map has no compact form to set against the eager one.
        if (!compact || compact->index.is_map()) continue;
        const auto a = compact->index.to_map(fb);
        const auto b = eager->index.to_map(fb);
        ASSERT_EQ(a.size(), b.size());
        // Entries are matched by position, so the two maps must agree in order as well as in
        // content.
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a.items()[i].first, b.items()[i].first);
            ASSERT_TRUE(a.items()[i].second == b.items()[i].second) << a.items()[i].first;
        }
        EXPECT_EQ(compact->index.object_numbers(fb), eager->index.object_numbers(fb));
        EXPECT_EQ(compact->trailer, eager->trailer);
        EXPECT_EQ(n1, n2);
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// ---- qpdf JSON (version 2) comparison ----

std::string hex(const std::string& b) {
    // Two lowercase digits per byte, with the leading zero kept (byte 0x0a gives "0a"), to match
    // the text qpdf puts after "b:".
    std::string out;
    for (unsigned char c : b) out += fmt::format("{:02x}", c);
    return out;
}

// Compares our value with qpdf's JSON form; returns a description of the first difference.
std::string diff(const Document& doc, const Object& o, const json& j, const std::string& path) {
    // An empty result means equal. The path grows with each level, as in "obj:3 0 R/Kids[0]", and
    // the first difference found is handed straight up through the recursion.
    switch (o.kind()) {
    case Object::Kind::Null:
        return j.is_null() ? "" : path + ": null vs " + j.dump();
    case Object::Kind::Boolean:
        return j.is_boolean() && j.get<bool>() == *o.as_bool() ? "" : path + ": bool";
    case Object::Kind::Integer:
    case Object::Kind::Real: {
        if (!j.is_number()) return path + ": number vs " + j.dump();
        const double a = *o.as_f64(), b = j.get<double>();
        // The tolerance is relative for large numbers and absolute for small ones: 0.0001 when
        // qpdf gives 0.5, but 2 when it gives 20000.
        return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b)) ? ""
                                                                       : path + ": " + j.dump();
    }
    case Object::Kind::String: {
        if (!j.is_string()) return path + ": string vs " + j.dump();
        const auto s = j.get<std::string>();
        if (s.starts_with("b:")) return hex(o.as_string()->bytes) == s.substr(2) ? "" : path + ": " + s;
        if (s.starts_with("u:")) {
            // Text decoding rules differ from qpdf's outside plain ASCII; compare ASCII only.
            const auto t = s.substr(2);
            // Bytes of 0x80 and up fail this test whether char is signed or not. Control
            // characters such as a newline fail it too, so a string holding one is passed over,
            // while an empty string is compared.
            const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
            return !ascii || o.as_string()->to_text() == t ? "" : path + ": " + s;
        }
        return path + ": odd string " + s;
    }
    case Object::Kind::Name: {
        if (!j.is_string()) return path + ": name vs " + j.dump();
        const auto s = j.get<std::string>();
        if (s.starts_with("n:")) return "";  // names that are not UTF-8: not compared
        // Our names are held without the slash that qpdf writes: Type here is "/Type" there.
        return s == "/" + std::string(*o.as_name()) ? "" : path + ": " + s;
    }
    case Object::Kind::Reference: {
        // References are compared as text, such as "5 0 R", and never followed, so loops like
        // /Parent and /Kids can't make the recursion endless.
        const auto r = *o.as_ref();
        return j.is_string() && j.get<std::string>() == fmt::format("{} {} R", r.num, r.generation)
                   ? ""
                   : path + ": ref vs " + j.dump();
    }
    case Object::Kind::Array: {
        const auto& a = *o.as_array();
        // The size check must come first: it keeps j[i] in range in the loop below.
        if (!j.is_array() || j.size() != a.size()) return path + ": array size";
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto d = diff(doc, a[i], j[i], path + fmt::format("[{}]", i));
            if (!d.empty()) return d;
        }
        return "";
    }
    case Object::Kind::Dictionary:
    case Object::Kind::Stream: {
        // A stream is compared here by its dictionary alone; ObjectsMatchQpdfJson checks its data.
        const Dict& d = o.as_dict() ? *o.as_dict() : o.as_stream()->dict;
        if (!j.is_object()) return path + ": dict vs " + j.dump().substr(0, 80);
        for (const auto& [k, v] : d) {
            // /Length counts the stored bytes, which says nothing about data qpdf has decoded.
            if (o.as_stream() && k == "Length") continue;
            const auto it = j.find("/" + k);
            // qpdf leaves out the filter keys of the data it decoded.
            if (o.as_stream() && it == j.end() && (k == "Filter" || k == "DecodeParms")) continue;
            // qpdf drops keys whose value is null.
            if (it == j.end()) {
                if (v.is_null()) continue;
                // ... and keys whose reference leads to a free or missing object.
                if (v.as_ref() && doc.get(v.as_ref()->num)->is_null()) continue;
                return path + ": missing /" + k;
            }
            auto e = diff(doc, v, *it, path + "/" + k);
            if (!e.empty()) return e;
        }
        return "";
    }
    }
    return "";
}

TEST(Corpus, ObjectsMatchQpdfJson) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    int files = 0, objects = 0, streams = 0;
    for (const auto& f : tk::corpus_files()) {
        // Stricter than qpdf_opens: files with mere warnings are left out as well, since a
        // repaired file may be read differently by each side.
        if (f.has_feature("enc:") || f.qpdf_check != 0 || f.bytes > 3'000'000) continue;
        SCOPED_TRACE(f.rel);
        auto d = Document::open_as(load(f.path), Credentials{}, Document::kMaxDecodeLimit);
        ASSERT_TRUE(d.has_value()) << d.error().message();
        // Each stream's bytes in a file of its own, read as they are: as base64 inside the JSON
        // text they would be scanned a character at a time, sampled or not.
        const tk::TempDir data;
        // The generalized level undoes filters such as Flate but leaves image filters such as DCT
        // in place, so both decoded and raw data come back.
        const auto q = tk::run_tool({"qpdf", "--json", "--json-key=qpdf", "--json-stream-data=file",
                                     "--json-stream-prefix=" + data.file("s"),
                                     "--decode-level=generalized", f.path.string()});
        if (q.exit_code != 0 && q.exit_code != 3) continue;
        // With exceptions turned off, bad JSON gives a discarded value, tested on the next line,
        // instead of a throw.
        const json all = json::parse(q.out, nullptr, false);
        if (all.is_discarded()) continue;
        // Element 0 of the "qpdf" array holds the header data, and element 1 maps the object keys
        // to their values.
        const json& objs = all["qpdf"][1];
        int sampled = 0;
        // Keys come in text order, so "obj:10 0 R" precedes "obj:2 0 R". Only objects that get
        // past the generation check count toward the 400.
        for (auto it = objs.begin(); it != objs.end() && sampled < 400; ++it) {
            const std::string key = it.key();  // "obj:N G R" or "trailer"
            if (!key.starts_with("obj:")) continue;
            // For "obj:12 0 R", stoul reads "12 0 R" and stops at the space, giving 12; the text
            // after the first space gives generation 0.
            const std::uint32_t num = static_cast<std::uint32_t>(std::stoul(key.substr(4)));
            const auto gen = std::stoul(key.substr(key.find(' ') + 1));
            // qpdf keeps every generation apart; lookups here never compare generations, so
            // only the generation the index holds is comparable.
            if (d->generation(num) != gen) continue;
            ++sampled;
            // try_get reports a failed load as an error, where get would give Null and hide the
            // failure.
            const auto ours = d->try_get(num);
            ASSERT_TRUE(ours.has_value()) << key << ": " << ours.error().message();
            const json& v = it.value();
            if (v.contains("value")) {
                EXPECT_EQ(diff(*d, **ours, v["value"], key), "");
            } else if (v.contains("stream")) {
                const auto* s = (*ours)->as_stream();
                ASSERT_NE(s, nullptr) << key;
                const json& qs = v["stream"];
                EXPECT_EQ(diff(*d, **ours, qs["dict"], key), "");
                if (!qs.contains("datafile")) continue;
                const auto written = tk::read_file(qs["datafile"].get<std::string>());
                const std::vector<std::uint8_t> qdata(written.begin(), written.end());
                // A /Filter that we have and qpdf's dictionary lacks shows that qpdf decoded the
                // data, so ours must be decoded too. If qpdf kept the filter, or there was none,
                // the stored bytes are compared.
                const bool qpdf_decoded = !qs["dict"].contains("/Filter") && s->dict.get("Filter");
                if (qpdf_decoded) {
                    auto dec = s->decoded_within(Document::kMaxDecodeLimit);
                    ASSERT_TRUE(dec.has_value()) << key << ": " << dec.error().message();
                    EXPECT_TRUE(*dec == qdata) << key << " decoded bytes differ";
                } else {
                    const auto raw = s->data.view();
                    // Passing both end iterators makes a difference in length count as a mismatch.
                    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), qdata.begin(), qdata.end()))
                        << key << " raw bytes differ";
                }
                ++streams;
            }
            ++objects;
        }
        ++files;
    }
    // Files are skipped quietly when qpdf fails or its JSON can't be parsed, so this floor shows
    // that enough were really compared.
    EXPECT_GT(files, 50);
    // The two totals go into the test report only; nothing is asserted about them.
    RecordProperty("objects", objects);
    RecordProperty("streams", streams);
}

}  // namespace

}  // namespace corpus_test
