#include "quorvant_render/inspect_core.hpp"

#include <cmath>
#include <functional>
#include <future>
#include <system_error>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "inspect/fallback.hpp"
#include "listed_info.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/outline_read.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_render/page_records.hpp"
#include "raster/mupdf.hpp"
#include "raster/touched.hpp"

namespace quorvant_render::inspect::core {

namespace {

constexpr float kTiny = 1.0f / 4096.0f;

quorvant_core::Result<std::shared_ptr<raster::Parsed>, OpenError> open_parsed(
    const SharedBytes& bytes, const std::optional<std::string>& password) {
    auto parsed = raster::open(bytes, password ? &*password : nullptr);
    if (parsed) return std::move(*parsed);
    OpenError e = parsed.error();
    switch (e.kind) {
    case OpenError::Kind::PasswordRequired:
    case OpenError::Kind::WrongPassword:
        // Without a password the parser tried the empty one: refusing that means one is needed.
        return std::unexpected(password ? OpenError::wrong_password()
                                        : OpenError::password_required());
    case OpenError::Kind::Decryption:
        return std::unexpected(std::move(e));
    case OpenError::Kind::Unreadable:
        break;
    }
    return std::unexpected(
        OpenError::unreadable("no readable page tree or cross-reference data was found"));
}

}  // namespace

PageInfo page_info(std::uint64_t index, const RawPage& page) {
    PageInfo info;
    info.label = std::to_string(index + 1);
    double xlo = std::fmax(page.media[0], page.crop[0]);
    double xhi = std::fmin(page.media[2], page.crop[2]);
    xhi = std::fmax(xhi, xlo);
    double ylo = std::fmax(page.media[1], page.crop[1]);
    double yhi = std::fmin(page.media[3], page.crop[3]);
    yhi = std::fmax(yhi, ylo);
    info.visible_box = {static_cast<float>(xlo), static_cast<float>(ylo),
                        static_cast<float>(xhi), static_cast<float>(yhi)};
    float w = static_cast<float>(xhi - xlo);
    float h = static_cast<float>(yhi - ylo);
    float unit = page.user_unit;
    if (!(std::fabs(w) > kTiny) || !(std::fabs(h) > kTiny)) {
        w = 595.2756f;
        h = 841.8898f;
    } else {
        float m = 1.0f / unit;
        if (unit * m < 1.0f) m = std::nextafter(m, std::numeric_limits<float>::infinity());
        w = std::fmax(w, m);
        h = std::fmax(h, m);
    }
    w *= unit;
    h *= unit;
    int turns = ((page.quarter_turns % 4) + 4) % 4;
    if (turns % 2 == 1) std::swap(w, h);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0f || h < 1.0f) {
        info.size = {612.0f, 792.0f};
    } else {
        info.size = {w, h};
    }
    info.rotation = static_cast<std::uint16_t>(turns * 90);
    return info;
}

namespace {

// A fresh copy of the base for a pass to fill.
DocInfo fresh(const DocInfo& base) {
    DocInfo info;
    info.pages = base.pages;
    return info;
}

// Hands the store pass's structure to a thread of its own when it goes: on a long file it is
// hundreds of thousands of small blocks, tens of milliseconds to free, and the answer the open
// waits for is ready before that.
class FreedApart {
public:
    explicit FreedApart(std::unique_ptr<LazyStructure>& owned) : owned_(owned) {}
    FreedApart(const FreedApart&) = delete;
    FreedApart& operator=(const FreedApart&) = delete;
    ~FreedApart() {
        if (!owned_) return;
        try {
            std::thread([structure = std::move(owned_)]() mutable { structure.reset(); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the structure is freed here, after the closure gave it back.
        }
        owned_.reset();
    }

private:
    std::unique_ptr<LazyStructure>& owned_;
};

// The first pass, over the document store. Nothing when it cannot serve; the reason is not
// kept: the fallback runs instead. `base` waits for the rasteriser's page list, read meanwhile
// on another thread (null when that failed); the store is opened and its page tree read first.
std::optional<DocInfo> store_pass(const SharedBytes& bytes, const std::string* secret,
                                  const std::function<const DocInfo*()>& base) {
    quorvant_cos::document::Credentials cred;
    if (secret) cred.password = *secret;
    auto doc = quorvant_cos::document::Document::open_as(bytes, cred, kDecodeLimit);
    if (!doc || !doc->repair_notes().empty()) return std::nullopt;
    try {
        auto structure = LazyStructure::build(std::move(*doc));
        if (!structure) return std::nullopt;
        // Declared before the inspector, which reads the structure to its end.
        const FreedApart freed(*structure);
        Inspector ins(**structure);
        ins.read_ahead();
        const DocInfo* pages = base();
        if (!pages || ins.page_map().size() != pages->pages.size()) return std::nullopt;
        DocInfo info = fresh(*pages);
        ins.fill(info);
        if ((*structure)->failed()) return std::nullopt;
        return info;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The fallback pass over the parser's objects: its fill, or the base with a note (Pass::Base).
std::pair<DocInfo, Pass> fallback_pass(raster::Parsed& parsed, const DocInfo& base) {
    DocInfo out = base;
    auto structure = LibraryStructure::build(parsed);
    if (!structure) {
        out.notes.push_back("Some document structure (bookmarks, comments, fields) could not be read: " +
                            structure.error().text);
        return {std::move(out), Pass::Base};
    }
    try {
        // Opened after the structure took its turn on the parse: what the parser loads while
        // the fill reads (object streams above all) is charged to it.
        raster::MemoryBudget budget(kParserBudget);
        Inspector ins(**structure);
        DocInfo info = fresh(base);
        ins.fill(info);
        return {std::move(info), Pass::Fallback};
    } catch (const std::exception& e) {
        out.notes.push_back(std::string("Document structure inspection crashed and was skipped: ") +
                            e.what());
        return {std::move(out), Pass::Base};
    }
}

using BaseResult =
    quorvant_core::Result<std::pair<std::shared_ptr<raster::Parsed>, DocInfo>, OpenError>;

// The rasteriser's parse and what it says of the file: version, size and the page list.
BaseResult base_pass(const SharedBytes& bytes, const std::optional<std::string>& password) {
    auto parsed = open_parsed(bytes, password);
    if (!parsed) return std::unexpected(parsed.error());
    raster::Parsed& p = **parsed;
    DocInfo base = listed_info(p, bytes);
    if (base.pages.empty()) return std::unexpected(OpenError::unreadable("the document has no pages"));
    return std::pair{std::move(*parsed), std::move(base)};
}

}  // namespace

quorvant_core::Result<DocInfo, OpenError> inspect(const SharedBytes& bytes,
                                                   const std::optional<std::string>& password) {
    return inspect(bytes, password, nullptr);
}

quorvant_core::Result<DocInfo, OpenError> inspect(const SharedBytes& bytes,
                                                   const std::optional<std::string>& password,
                                                   Pass* served) {
    if (served) *served = Pass::Base;
    // The rasteriser's parse and page list, and the store's open and page tree, each a walk
    // over the whole file: the first runs on a thread of its own while the second reads.
    auto based = [&bytes, &password]() { return base_pass(bytes, password); };
    std::future<BaseResult> job;
    try {
        job = std::async(std::launch::async, based);
    } catch (const std::system_error&) {
        // No thread to be had: the page list is read first, as the store pass waits for it.
    }
    std::optional<BaseResult> base;
    auto wait_base = [&]() -> const DocInfo* {
        if (!base) base = job.valid() ? job.get() : based();
        return *base ? &(*base)->second : nullptr;
    };
    // The password is copied for the readers and wiped after use.
    std::string secret = password.value_or(std::string());
    std::optional<DocInfo> result;
    try {
        result = store_pass(bytes, password ? &secret : nullptr, wait_base);
    } catch (...) {
        std::fill(secret.begin(), secret.end(), '\0');
        if (job.valid()) job.wait();
        throw;
    }
    std::fill(secret.begin(), secret.end(), '\0');
    wait_base();
    if (!*base) return std::unexpected(base->error());
    raster::Parsed& p = *(*base)->first;
    const DocInfo& first = (*base)->second;
    Pass pass = Pass::Store;
    if (!result) {
        auto [info, which] = fallback_pass(p, first);
        result = std::move(info);
        pass = which;
    }
    result->version = first.version;
    result->file_size = first.file_size;
    if (served) *served = pass;
    if (result->pages.empty()) return std::unexpected(OpenError::unreadable("the document has no pages"));
    return std::move(*result);
}

std::optional<OutlineRead> outline_of(const quorvant_cos::document::Document& store) {
    if (!store.repair_notes().empty()) return std::nullopt;
    try {
        auto structure = LazyStructure::build(store);
        if (!structure) return std::nullopt;
        const FreedApart freed(*structure);
        Inspector ins(**structure);
        OutlineRead out;
        out.pages = ins.page_map().size();
        auto cat = (*structure)->catalog();
        if (!cat) return std::nullopt;
        DocInfo info;
        ins.outline(info, **cat);
        if ((*structure)->failed()) return std::nullopt;
        out.items = std::move(info.outline);
        out.truncated = info.outline_truncated;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

quorvant_core::Result<void, OpenError> check_pages(const SharedBytes& bytes,
                                                   const std::optional<std::string>& password,
                                                   std::uint64_t expected) {
    auto parsed = open_parsed(bytes, password);
    if (!parsed) return std::unexpected(parsed.error());
    std::uint64_t found = raster::page_count(**parsed);
    if (found == expected) return {};
    return std::unexpected(OpenError::unreadable("the edit changed the page count from " +
                                                 std::to_string(expected) + " to " +
                                                 std::to_string(found)));
}

quorvant_core::Result<void, OpenError> check_touched_pages(const SharedBytes& bytes,
                                                           const std::optional<std::string>& password,
                                                           std::uint64_t expected,
                                                           const std::vector<std::uint64_t>& pages) {
    if (expected <= std::numeric_limits<std::uint32_t>::max()) {
        std::vector<std::uint32_t> indices;
        indices.reserve(pages.size());
        for (const std::uint64_t p : pages)
            if (p < expected) indices.push_back(static_cast<std::uint32_t>(p));
        auto checked = raster::check_touched(bytes, password ? &*password : nullptr,
                                             static_cast<std::uint32_t>(expected), indices);
        if (checked && *checked) return {};
        // A page that can't be read is this check's own finding; any other failure reads as
        // the full check tells it.
        if (checked && checked->error().kind == OpenError::Kind::Unreadable &&
            checked->error().text.starts_with("page "))
            return std::unexpected(checked->error());
    }
    return check_pages(bytes, password, expected);
}

namespace {

// `pages` as the parser's page indices; nullopt when one is past `expected` or the count is
// past the parser's.
std::optional<std::vector<std::uint32_t>> touched_indices(std::uint64_t expected,
                                                          const std::vector<std::uint64_t>& pages) {
    if (expected > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    std::vector<std::uint32_t> indices;
    indices.reserve(pages.size());
    for (const std::uint64_t p : pages) {
        if (p >= expected) return std::nullopt;
        indices.push_back(static_cast<std::uint32_t>(p));
    }
    return indices;
}

std::vector<PageInfo> infos_of(const std::vector<std::uint32_t>& indices,
                               const std::vector<raster::PageRecord>& records) {
    std::vector<PageInfo> out;
    out.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        RawPage raw;
        raw.media = records[i].media;
        raw.crop = records[i].crop;
        raw.user_unit = records[i].user_unit;
        raw.quarter_turns = records[i].rotation / 90;
        out.push_back(page_info(indices[i], raw));
    }
    return out;
}

}  // namespace

std::optional<std::vector<PageInfo>> touched_page_infos(const SharedBytes& bytes,
                                                        const std::optional<std::string>& password,
                                                        std::uint64_t expected,
                                                        const std::vector<std::uint64_t>& pages) {
    auto touched = touched_indices(expected, pages);
    if (!touched) return std::nullopt;
    const std::vector<std::uint32_t>& indices = *touched;
    std::vector<raster::PageRecord> records;
    auto checked = raster::read_touched(bytes, password ? &*password : nullptr,
                                        static_cast<std::uint32_t>(expected), indices, &records);
    if (!checked || !*checked || records.size() != indices.size()) return std::nullopt;
    return infos_of(indices, records);
}

std::optional<std::vector<PageInfo>> touched_page_infos(const quorvant_cos::document::Document& store,
                                                        std::uint64_t expected,
                                                        const std::vector<std::uint64_t>& pages) {
    auto indices = touched_indices(expected, pages);
    if (!indices) return std::nullopt;
    auto records = raster::walked_records(store, static_cast<std::uint32_t>(expected), *indices);
    if (!records || records->size() != indices->size()) return std::nullopt;
    return infos_of(*indices, *records);
}

std::string pretty_date(std::string_view text) {
    std::string_view rest = text;
    while (rest.starts_with("D:")) rest.remove_prefix(2);
    if (rest.size() < 12) return std::string(text);
    for (std::size_t i = 0; i < 12; ++i)
        if (rest[i] < '0' || rest[i] > '9') return std::string(text);
    std::string out;
    out.reserve(16);
    out.append(rest.substr(0, 4)).append("-").append(rest.substr(4, 2)).append("-");
    out.append(rest.substr(6, 2)).append(" ").append(rest.substr(8, 2)).append(":");
    out.append(rest.substr(10, 2));
    return out;
}

}  // namespace quorvant_render::inspect::core
