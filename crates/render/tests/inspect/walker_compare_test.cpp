// Temporary: both annotation walkers over the corpus, record by record.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "raster/annots.hpp"

namespace {

using namespace quorvant_render::inspect;

// Takes the first word inside the leading pair of single quotes: `'one two' rest` gives `one`.
// Text that does not start with a quote, or has no closing one, gives nullopt, while `''` gives an
// empty string, which is a password that is present but empty.
std::optional<std::string> manifest_password(const std::string& text) {
    if (text.size() < 2 || text.front() != '\'') return std::nullopt;
    auto end = text.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    auto inner = text.substr(1, end - 1);
    if (auto space = inner.find(' '); space != std::string::npos) inner = inner.substr(0, space);
    return inner;
}

// Runs both walkers on the same bytes and prints each difference. The body compares without test
// expectations, so differences show in the output and in the final count and do not fail the test.
TEST(WalkerCompare, Corpus) {
    QV_REQUIRE_CORPUS();
    int files = 0, diffs = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (file.rel.starts_with("long/")) continue;
        const auto pw = manifest_password(file.password);
        std::ifstream in(file.path, std::ios::binary);
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        core::Pass pass{};
        auto info = core::inspect(bytes, pw, &pass);
        // A file that either side cannot open is skipped and left out of the file count, so the
        // total covers just those files where both gave a result.
        if (!info) continue;
        // The pointer refers into pw, which lives until the end of this iteration; null stands for
        // no password.
        auto parsed = quorvant_render::raster::open(bytes, pw ? &*pw : nullptr);
        if (!parsed) continue;
        // The page list is copied from the inspection result, so differences in it cannot show up
        // here. The annotations, links, attachments and script flag are what gets compared.
        DocInfo old;
        old.pages = info->pages;
        // Set anew for each file to 16 << 20 = 16,777,216, so what one file uses up does not
        // reduce what the next one has.
        std::uint64_t allowance = std::uint64_t{16} << 20;
        quorvant_render::raster::read_annotations(**parsed, old, allowance);
        ++files;
        // Counts one difference per call, however many fields the text names. Checks of a whole
        // list pass 0 as the index.
        const auto report = [&](const char* what, std::size_t i, const std::string& more) {
            ++diffs;
            std::cout << file.rel << " pass " << int(pass) << " " << what << " " << i << " " << more << "\n";
        };
        if (old.annotations.size() != info->annotations.size())
            report("annotation count", 0, std::to_string(old.annotations.size()) + " vs " + std::to_string(info->annotations.size()));
        // Records are paired by position up to the shorter list. One record missing in the middle
        // shifts all that follow: A, B, C against A, C reports the count and then B against C at
        // index 1.
        for (std::size_t i = 0; i < std::min(old.annotations.size(), info->annotations.size()); ++i) {
            const auto& a = old.annotations[i];
            const auto& b = info->annotations[i];
            // Equality of the whole record decides whether there is a difference; the field checks
            // below just say where it lies.
            if (a == b) continue;
            std::string m = a.subtype + "@" + std::to_string(a.page) + "/" + std::to_string(a.index) + ":";
            if (a.page != b.page || a.index != b.index) m += " key";
            // Nine significant digits are enough to tell any two different floats apart, so
            // unequal corners do not print alike.
            if (a.rect != b.rect) { char buf[200]; std::snprintf(buf, sizeof buf, " rect %.9g %.9g %.9g %.9g | %.9g %.9g %.9g %.9g", double(a.rect.x0), double(a.rect.y0), double(a.rect.x1), double(a.rect.y1), double(b.rect.x0), double(b.rect.y0), double(b.rect.x1), double(b.rect.y1)); m += buf; }
            if (a.color != b.color) m += " color";
            if (a.quad_points != b.quad_points) m += " quads";
            if (a.vertices != b.vertices) m += " vertices";
            // An absent value prints as "-", which looks the same as a text that consists of a
            // single dash.
            if (a.author != b.author) m += " author[" + a.author.value_or("-") + "|" + b.author.value_or("-") + "]";
            if (a.contents != b.contents) m += " contents[" + a.contents.value_or("-") + "|" + b.contents.value_or("-") + "]";
            if (a.modified != b.modified) m += " modified";
            if (a.name != b.name) m += " name";
            if (a.in_reply_to != b.in_reply_to) m += " irt";
            if (a.reply_to_name != b.reply_to_name) m += " irtname";
            if (a.state != b.state) m += " state";
            if (a.intent != b.intent) m += " intent";
            if (a.locked != b.locked || a.fill_sign != b.fill_sign || a.no_rotate != b.no_rotate || a.group_reply != b.group_reply) m += " flags";
            report("annotation", i, m);
        }
        if (old.links.size() != info->links.size())
            report("link count", 0, std::to_string(old.links.size()) + " vs " + std::to_string(info->links.size()));
        for (std::size_t i = 0; i < std::min(old.links.size(), info->links.size()); ++i) {
            const auto& a = old.links[i];
            const auto& b = info->links[i];
            if (a == b) continue;
            // The target numbers are the indexes of the variant alternatives, so they show the
            // kind of target and not its content. Two targets of one kind with different content
            // print the same number twice.
            std::string m = std::to_string(a.page) + "/" + std::to_string(a.index) + " vs " + std::to_string(b.page) + "/" + std::to_string(b.index) + " target " + std::to_string(a.target.value.index()) + "/" + std::to_string(b.target.value.index());
            if (a.rect != b.rect) m += " rect";
            report("link", i, m);
        }
        std::vector<Attachment> ours;
        // Attachments that inspect() found through another source are left out before the lists
        // are compared. The comparison is by order as well as by content.
        for (const auto& at : info->attachments)
            if (std::holds_alternative<AttachmentSource::Annotation>(at.source.value)) ours.push_back(at);
        if (ours != old.attachments) {
            report("attachments", 0, std::to_string(old.attachments.size()) + " vs " + std::to_string(ours.size()));
            for (const auto& at : ours) std::cout << "  ours " << at.name << " " << at.size.value_or(0) << " " << at.description.value_or("-") << "\n";
            for (const auto& at : old.attachments) std::cout << "  old " << at.name << " " << at.size.value_or(0) << " " << at.description.value_or("-") << "\n";
        }
        // Checked in one direction: a script that inspect() alone finds is not counted as a
        // difference.
        if (old.has_javascript && !info->has_javascript) report("js", 0, "");
    }
    std::cout << files << " files, " << diffs << " differences\n";
}

}  // namespace
