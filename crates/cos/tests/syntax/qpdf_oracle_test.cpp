// Compares parsed objects with qpdf's reading of the same files: every value, string byte and
// name byte of each top-level object whose header stands in the file.

#include "quorvant_cos/parser.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>

namespace qpdf_oracle_test {

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::parser::EndstreamOffsets;
using quorvant_cos::parser::no_length;
using quorvant_cos::parser::parse_indirect_in;
using namespace quorvant_cos::object;
using nlohmann::json;

// Returns -1 for a character that is not a hex digit, which unescape_name relies on to tell an
// escape from a plain "#".
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// qpdf writes names in their escaped form ("/A#20B").
std::string unescape_name(std::string_view n) {
    std::string out;
    // Starts at 1 to drop the leading slash, so "/A#20B" becomes "A B".
    for (std::size_t i = 1; i < n.size(); ++i) {
        // An escape needs two hex digits inside the text; otherwise the "#" is kept as an ordinary
        // character. The digits are skipped by the extra step of 2 on top of the loop's own.
        if (n[i] == '#' && i + 2 < n.size() && hex_digit(n[i + 1]) >= 0 &&
            hex_digit(n[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(n[i + 1]) * 16 + hex_digit(n[i + 2])));
            i += 2;
        } else {
            out.push_back(n[i]);
        }
    }
    return out;
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Empty when equal, else where they differ.
std::string diff(const Object& ours, const json& theirs, const std::string& path, bool stream_dict);

// Works in two passes: each entry of theirs must have an equal partner in ours, then each of ours
// must be known to theirs. The first difference ends the comparison, and its path tells where it
// lies.
std::string diff_dict(const Dict& d, const json& theirs, const std::string& path,
                      bool stream_dict) {
    if (!theirs.is_object()) return path + ": qpdf has no dictionary";
    // Holds pointers into d, so the values are not copied and d has to outlive the map.
    std::map<std::string, const Object*> mine;
    for (const auto& [k, v] : d) {
        if (v.is_null()) continue; // a null value is the same as no entry (ISO 32000-1 §7.3.7)
        if (stream_dict && k == "Length") continue; // ours holds the true data length
        mine[k] = &v;
    }
    for (const auto& [key, value] : theirs.items()) {
        std::string k = unescape_name(key);
        if (stream_dict && k == "Length") continue;
        if (value.is_null()) continue;
        auto it = mine.find(k);
        if (it == mine.end()) return path + "/" + k + ": missing here";
        if (auto e = diff(*it->second, value, path + "/" + k, false); !e.empty()) return e;
    }
    for (const auto& [k, v] : mine) {
        // qpdf leaves out references to objects its cross-reference table lists as free.
        if (!theirs.contains("/" + k) && !v->as_ref()) {
            // The direct lookup fails for a key written with escapes: "A B" is searched as "/A B"
            // while the JSON holds "/A#20B". Unescaping each key settles whether the entry is
            // really extra.
            bool escaped_elsewhere = false;
            for (const auto& [key, value] : theirs.items()) {
                escaped_elsewhere = escaped_elsewhere || unescape_name(key) == k;
            }
            if (!escaped_elsewhere) return path + "/" + k + ": extra key here";
        }
    }

    return {};
}

// The kind of our value picks the comparison, and containers recurse with a longer path. The last
// parameter is unnamed because the Stream case itself tells diff_dict to treat the dictionary as a
// stream's.
std::string diff(const Object& ours, const json& theirs, const std::string& path, bool) {
    switch (ours.kind()) {
    case ObjectKind::Null:
        return theirs.is_null() ? "" : path + ": null here";
    case ObjectKind::Boolean:
        return theirs.is_boolean() && theirs.get<bool>() == *ours.as_bool() ? "" : path + ": bool";
    case ObjectKind::Integer:
        if (theirs.is_number_integer() && theirs.get<std::int64_t>() == *ours.as_int()) return {};
        return path + ": integer " + std::to_string(*ours.as_int()) + " vs " + theirs.dump();
    case ObjectKind::Real: {
        if (!theirs.is_number()) return path + ": real vs " + theirs.dump();
        double a = *ours.as_f64(), b = theirs.get<double>();
        // The tolerance is absolute up to magnitude 1 and relative above it: 1e-9 for 0.5, but
        // 1e-6 for 1000. Decimal text of differing precision can therefore still match.
        if (std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b))) return {};
        return path + ": real " + std::to_string(a) + " vs " + theirs.dump();
    }
    case ObjectKind::String: {
        if (!theirs.is_string()) return path + ": string vs " + theirs.dump();
        auto t = theirs.get<std::string>();
        const std::string& bytes = ours.as_string()->bytes;
        // The "b:" form lists the bytes as hex pairs from index 2 on, so "b:4142" stands for the
        // two bytes "AB".
        if (t.starts_with("b:")) {
            std::string want;
            for (std::size_t i = 2; i + 1 < t.size(); i += 2) {
                want.push_back(static_cast<char>(hex_digit(t[i]) * 16 + hex_digit(t[i + 1])));
            }
            return want == bytes ? "" : path + ": string bytes differ";
        }
        if (t.starts_with("u:")) {
            // Text strings: only plain ASCII text pins down the bytes.
            std::string text = t.substr(2);
            // If either side has a byte outside ASCII, the strings count as equal without a
            // comparison, because the decoded text does not tell how it was encoded.
            if (!is_ascii(text) || !is_ascii(bytes)) return {};
            return text == bytes ? "" : path + ": string text differs";
        }
        return path + ": string form " + t;
    }
    case ObjectKind::Name:
        if (theirs.is_string() && theirs.get<std::string>().starts_with("/") &&
            unescape_name(theirs.get<std::string>()) == *ours.as_name()) {
            return {};
        }
        return path + ": name " + std::string(*ours.as_name()) + " vs " + theirs.dump();
    case ObjectKind::Array: {
        const Array& a = *ours.as_array();
        // The size check comes first, so that the loop can index both arrays with the same i.
        if (!theirs.is_array() || theirs.size() != a.size()) return path + ": array size";
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (auto e = diff(a[i], theirs[i], path + "[" + std::to_string(i) + "]", false);
                !e.empty()) {
                return e;
            }
        }
        return {};
    }
    case ObjectKind::Dictionary:
        return diff_dict(*ours.as_dict(), theirs, path, false);
    case ObjectKind::Stream:
        return diff_dict(ours.as_stream()->dict, theirs, path, true);
    case ObjectKind::Reference: {
        auto r = *ours.as_ref();
        std::string want = std::to_string(r.num) + " " + std::to_string(r.generation) + " R";
        return theirs.is_string() && theirs.get<std::string>() == want ? "" : path + ": reference";
    }
    }
    return "unreachable";
}

// Each file is read twice, by qpdf into JSON and by this parser from its object headers, and the
// two results are joined on the object's number and generation.
TEST(QpdfOracle, ObjectsMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    std::size_t compared = 0, files = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        // Clean, unencrypted files: qpdf shows decrypted and repaired objects otherwise.
        if (f.qpdf_check != 0 || f.has_feature("enc:") || f.has_feature("damaged:") ||
            f.rel.starts_with("perf/")) {
            continue;
        }
        SCOPED_TRACE(f.rel);
        auto run = quorvant_testkit::run_tool(
            {"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=none", f.path.string()});
        // A file that qpdf does not finish with exit code 0 is passed over and does not add to the
        // file count.
        if (run.exit_code != 0) continue;
        // With exceptions turned off, bad JSON comes back as a discarded value, which the next
        // line turns into a test failure.
        auto doc = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        // The second element of the "qpdf" array is the map of objects, with keys such as "obj:5 0
        // R".
        const json& objects = doc["qpdf"][1];
        std::string raw = quorvant_testkit::read_file(f.path.string());
        // The span only views raw, so raw must stay alive and unchanged while objects are parsed
        // from it.
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(raw.data()),
                                            raw.size());
        // The last definition of a number in the file is the one qpdf reads.
        std::map<ObjRef, Object> last;
        EndstreamOffsets ends;
        for (std::size_t at : quorvant_cos::parser::object_header_offsets(raw)) {
            auto r = parse_indirect_in(bytes, nullptr, at, no_length, &ends);
            // A later definition overwrites an earlier one with the same number and generation. A
            // header that does not parse changes nothing, so the previous definition stays.
            if (r) last[r->first] = std::move(r->second);
        }
        ++files;
        for (const auto& [ref, value] : last) {
            auto key = "obj:" + ref.to_string();
            if (!objects.contains(key)) continue;
            const json& entry = objects[key];
            const json& theirs =
                entry.contains("stream") ? entry["stream"]["dict"] : entry["value"];
            // A number the cross-reference table lists as free reads as null there.
            if (theirs.is_null()) continue;
            // Checked before diff, since theirs was taken from a different place in the entry
            // depending on whether it is a stream.
            if (entry.contains("stream") != (value.kind() == ObjectKind::Stream)) {
                ADD_FAILURE() << key << ": stream kind differs";
                continue;
            }
            auto e = diff(value, theirs, key, false);
            EXPECT_TRUE(e.empty()) << e;
            ++compared;
        }
    }
    // The loops skip files and objects in several places; these floors keep the test from passing
    // when almost nothing was compared.
    EXPECT_GT(files, 100u);
    EXPECT_GT(compared, 5000u);
}

} // namespace

}  // namespace qpdf_oracle_test
