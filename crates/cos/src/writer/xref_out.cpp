// Cross-reference tables and streams (ISO 32000-1 §7.5.4, §7.5.8) and object streams
// (ISO 32000-1 §7.5.7) as the writers emit them.

#include "quorvant_cos/writer/xref_out.hpp"
#include "writer/bytes_out.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_filters/flate.hpp"

namespace quorvant_cos::writer {

namespace {

using bytes_out::put;
using bytes_out::put_uint;

struct Fields {
    std::uint8_t type = 0;
    std::uint64_t f2 = 0;
    std::uint64_t f3 = 0;
};

Fields fields_of(const Row& row) {
    if (const auto* f = std::get_if<Row::Free>(&row.value)) return {0, 0, f->generation};
    if (const auto* u = std::get_if<Row::InUse>(&row.value)) return {1, u->offset, u->generation};
    const auto& c = std::get<Row::Compressed>(row.value);
    return {2, c.stream, c.index};
}

int bytes_needed(std::uint64_t v) {
    int n = 1;
    while (v >>= 8) ++n;
    return n;
}

void put_be(std::vector<std::uint8_t>& row, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        row.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

// A FlateDecode stream of `data` deflated at `level`.
object::Stream deflated(Dict dict, std::span<const std::uint8_t> data, int level) {
    dict.set("Filter", Object::name("FlateDecode"));
    dict.remove("DecodeParms");
    return object::Stream(std::move(dict),
                          bytes::Bytes::from_vec(quorvant_filters::flate::encode(data, level)));
}

// Object `num` holding `stream`, its dictionary written tight (see serialize_tight).
void write_stream_tight(std::uint32_t num, const object::Stream& stream,
                        std::vector<std::uint8_t>& out) {
    put_uint(out, num);
    put(out, " 0 obj\n");
    Dict dict = stream.dict;
    const auto data = stream.data.view();
    dict.set("Length", Object::integer(static_cast<std::int64_t>(data.size())));
    write_dict_tight(dict, out);
    put(out, "\nstream\n");
    out.insert(out.end(), data.begin(), data.end());
    put(out, "\nendstream\nendobj\n");
}

// The bytes write_stream_tight appends for `stream` as object `num`.
std::size_t tight_size(std::uint32_t num, const object::Stream& stream) {
    std::vector<std::uint8_t> scratch;
    write_stream_tight(num, stream, scratch);
    return scratch.size();
}

}  // namespace

std::size_t subsection_count(const Rows& rows) {
    std::size_t runs = 0;
    std::uint64_t next = UINT64_MAX;
    for (const auto& [n, row] : rows) {
        if (n != next) ++runs;
        next = std::uint64_t{n} + 1;
    }
    return runs;
}

void bridge_gaps(Rows& rows, const std::function<std::optional<Row>(std::uint32_t)>& current,
                 std::size_t entry_bytes, std::size_t header_bytes, std::size_t max_subsections) {
    struct Gap {
        std::uint32_t first = 0;  // first number missing from rows
        std::uint32_t count = 0;
    };
    std::vector<Gap> gaps;
    std::uint32_t prev = 0;
    bool any = false;
    for (const auto& [n, row] : rows) {
        if (any && n > prev + 1) gaps.push_back(Gap{prev + 1, n - prev - 1});
        prev = n;
        any = true;
    }
    if (gaps.empty()) return;
    std::size_t runs = gaps.size() + 1;
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const Gap& a, const Gap& b) { return a.count < b.count; });
    std::vector<Row> found;
    for (const Gap& g : gaps) {
        const bool cheap = std::uint64_t{g.count} * entry_bytes <= header_bytes;
        if (!cheap && runs <= max_subsections) break;
        found.clear();
        found.reserve(g.count);
        for (std::uint32_t i = 0; i < g.count; ++i) {
            auto e = current(g.first + i);
            if (!e) break;
            found.push_back(*e);
        }
        // A number no earlier revision answers keeps its gap: listing it would say more than
        // the file does.
        if (found.size() != g.count) continue;
        auto hint = rows.lower_bound(g.first);
        for (std::uint32_t i = 0; i < g.count; ++i) {
            hint = std::next(rows.emplace_hint(hint, g.first + i, found[i]));
        }
        --runs;
    }
}

void write_xref_table(std::vector<std::uint8_t>& out, const TableRows& rows, bool with_zero) {
    const std::vector<std::pair<std::uint32_t, TableRow>> list(rows.begin(), rows.end());
    write_xref_table(out, list, with_zero);
}

void write_xref_table(std::vector<std::uint8_t>& out,
                      std::span<const std::pair<std::uint32_t, TableRow>> rows, bool with_zero) {
    put(out, "xref\n");
    std::vector<std::pair<std::uint32_t, TableRow>> head;
    if (with_zero) {
        head.push_back({0, TableRow{0, 65535, false}});
        if (!rows.empty() && rows.front().first == 0) rows = rows.subspan(1);
    }
    if (rows.empty() && head.empty()) {
        put(out, "0 0\n");
        return;
    }
    // The free head entry, when asked for, runs into the rows from number 1 on.
    const auto at = [&](std::size_t k) -> const std::pair<std::uint32_t, TableRow>& {
        return k < head.size() ? head[k] : rows[k - head.size()];
    };
    const std::size_t count = head.size() + rows.size();
    std::size_t i = 0;
    while (i < count) {
        std::size_t j = i + 1;
        while (j < count && at(j).first == at(j - 1).first + 1) ++j;
        put_uint(out, at(i).first);
        out.push_back(' ');
        put_uint(out, j - i);
        out.push_back('\n');
        for (std::size_t k = i; k < j; ++k) {
            const TableRow& r = at(k).second;
            put_uint(out, r.offset, 10);
            out.push_back(' ');
            put_uint(out, r.generation, 5);
            put(out, r.in_use ? " n \n" : " f \n");
        }
        i = j;
    }
}

void write_xref_stream(std::vector<std::uint8_t>& out, std::uint64_t base, Dict& trailer,
                       Rows rows, std::uint32_t num, int flate_level, bool tight) {
    const std::uint64_t x = base + out.size();
    rows.insert_or_assign(num, Row::InUse{0, x});
    if (!trailer.get("Prev") && !rows.contains(0)) rows.emplace(0, Row::Free{65535});

    int w2 = 1;
    int w3 = 1;
    for (const auto& [n, row] : rows) {
        const Fields f = fields_of(row);
        w2 = std::max(w2, bytes_needed(f.f2));
        // Tight: the free head's generation only says "never reuse", which the largest value the
        // other rows' width holds says as well; it alone would widen every row.
        if (!(tight && n == 0 && f.type == 0)) w3 = std::max(w3, bytes_needed(f.f3));
    }
    const auto columns = static_cast<std::size_t>(1 + w2 + w3);
    const std::uint64_t w3_max = w3 >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * w3)) - 1;

    Array index;
    std::vector<std::uint8_t> data;
    data.reserve(rows.size() * (columns + 1));
    // Tight: the rows as they are, beside the predicted ones, for the smaller of the encodings.
    std::vector<std::uint8_t> plain;
    if (tight) plain.reserve(rows.size() * columns);
    std::vector<std::uint8_t> prev(columns, 0);
    std::vector<std::uint8_t> cur;
    cur.reserve(columns);
    std::uint32_t run_first = 0;
    std::int64_t run_count = 0;
    for (const auto& [n, row] : rows) {
        if (run_count > 0 && n != run_first + static_cast<std::uint32_t>(run_count)) {
            index.push_back(Object::integer(run_first));
            index.push_back(Object::integer(run_count));
            run_count = 0;
        }
        if (run_count == 0) run_first = n;
        ++run_count;
        Fields f = fields_of(row);
        if (tight && n == 0 && f.type == 0) f.f3 = std::min(f.f3, w3_max);
        cur.clear();
        cur.push_back(f.type);
        put_be(cur, f.f2, w2);
        put_be(cur, f.f3, w3);
        if (tight) plain.insert(plain.end(), cur.begin(), cur.end());
        // PNG Up predictor (ISO 32000-1 §7.4.4.4): each byte minus the byte above it.
        data.push_back(2);
        for (std::size_t i = 0; i < columns; ++i) {
            data.push_back(static_cast<std::uint8_t>(cur[i] - prev[i]));
        }
        prev.swap(cur);
    }
    if (run_count > 0) {
        index.push_back(Object::integer(run_first));
        index.push_back(Object::integer(run_count));
    }

    Dict dict = trailer;
    dict.set("Type", Object::name("XRef"));
    dict.set("Size", Object::integer(std::int64_t{num} + 1));
    dict.set("W", Object(Array{Object::integer(1), Object::integer(w2), Object::integer(w3)}));
    // Tight: no /Index where it is the default, one run from 0 to /Size.
    const bool default_index = index.size() == 2 && index[0].as_int() == 0 &&
                               index[1].as_int() == std::int64_t{num} + 1;
    if (!(tight && default_index)) dict.set("Index", Object(std::move(index)));
    Stream stream = deflated(dict, data, flate_level);
    Dict parms;
    parms.set("Predictor", Object::integer(12));
    parms.set("Columns", Object::integer(static_cast<std::int64_t>(columns)));
    stream.dict.set("DecodeParms", Object(std::move(parms)));
    if (tight) {
        // The smallest of the predicted rows deflated, the rows deflated, and the rows as they
        // are: a short table is smaller without the predictor's parameters or any filter. The
        // rows are deflated a second time only for a short table, where the parameters weigh;
        // the strongest level on a long run of like rows costs far more than it could save.
        // Rows as they are only while a row is narrower than "endstream", so that a reader
        // looking for the keyword never finds it inside the data (each row starts with 0-2).
        constexpr std::size_t kMaxTrialRows = 4096;
        std::size_t best = tight_size(num, stream);
        if (rows.size() <= kMaxTrialRows) {
            Stream flate = deflated(dict, plain, flate_level);
            if (const std::size_t size = tight_size(num, flate); size < best) {
                best = size;
                stream = std::move(flate);
            }
        }
        if (columns < std::string_view("endstream").size()) {
            Stream raw(dict, bytes::Bytes::from_vec(std::move(plain)));
            if (tight_size(num, raw) < best) stream = std::move(raw);
        }
        write_stream_tight(num, stream, out);
    } else {
        write_indirect(num, 0, Object(std::move(stream)), out);
    }
    put(out, "startxref\n");
    put_uint(out, x);
    put(out, "\n%%EOF\n");
    trailer.set("Size", Object::integer(std::int64_t{num} + 1));
}

quorvant_core::Result<void, CosError>
ObjectStreamBatch::push(std::uint32_t num, const std::vector<std::uint8_t>& serialized,
                        const document::Document& doc, std::uint32_t& next_stream, Rows& rows,
                        std::vector<std::uint8_t>& out) {
    if (count > 0 && body.size() + serialized.size() > kMaxBody - 1) {
        QV_TRY(flush(doc, next_stream, rows, out));
    }
    put_uint(header, num);
    header.push_back(' ');
    put_uint(header, body.size());
    header.push_back(' ');
    body.insert(body.end(), serialized.begin(), serialized.end());
    body.push_back('\n');
    rows.insert_or_assign(num, Row::Compressed{next_stream, static_cast<std::uint32_t>(count)});
    ++count;
    if (count >= kMaxObjects || body.size() >= kMaxBody) {
        QV_TRY(flush(doc, next_stream, rows, out));
    }
    return {};
}

quorvant_core::Result<void, CosError> ObjectStreamBatch::flush(const document::Document& doc,
                                                              std::uint32_t& next_stream,
                                                              Rows& rows,
                                                              std::vector<std::uint8_t>& out) {
    if (count == 0) return {};
    if (next_stream == 0xFFFFFFFFu) {
        return std::unexpected(CosError::syntax("too many objects to save", 0));
    }
    std::vector<std::uint8_t> data;
    data.reserve(header.size() + body.size());
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), body.begin(), body.end());
    Dict dict;
    dict.set("Type", Object::name("ObjStm"));
    dict.set("N", Object::integer(static_cast<std::int64_t>(count)));
    dict.set("First", Object::integer(static_cast<std::int64_t>(header.size())));
    Object stream(deflated(std::move(dict), data, flate_level));
    rows.insert_or_assign(next_stream, Row::InUse{0, base + out.size()});

    const bool changed = doc.security_changed();
    const auto& handler = changed ? doc.write_handler() : doc.read_handler();
    if (handler) {
        stream = security::walk(stream, *handler, next_stream, 0,
                                changed ? security::WalkMode::EncryptChanged
                                        : security::WalkMode::Encrypt);
    }
    if (tight && stream.as_stream() != nullptr) {
        write_stream_tight(next_stream, *stream.as_stream(), out);
    } else {
        write_indirect(next_stream, 0, stream, out);
    }
    ++next_stream;
    header.clear();
    body.clear();
    count = 0;
    return {};
}

}  // namespace quorvant_cos::writer
