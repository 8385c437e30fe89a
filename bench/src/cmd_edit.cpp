// `qv-bench edit [--rotate DEG] [--pages first|all] [--move TO | --delete first|half|all-but-one
// | --reverse | --header-footer TEXT | --rewrite-paragraph N | --fill NAME=VALUE
// | --flatten comments|fields|all | --comment PAGE] [--times N] [--password P]
// [--save [--out DIR]] FILE...`:
// prepares and adopts each file as the window does, applies one page edit with its refresh, and
// undoes it. The edit is a rotation of the first or every page (the default), moving the first
// page to position TO among the others (--move), deleting the first page, every second page
// (the second, fourth, …) or every page but the first (--delete), reversing every page
// (--reverse), or a footer of TEXT (tokens such as "<<1>>" expanded) centred on every page
// (--header-footer), paragraph N (0-based) of the first page rewritten with a word inserted in
// its middle and a sentence appended (--rewrite-paragraph, "Edit text"), or the text VALUE typed
// into the form field NAME, with the recalculation that follows (--fill), or the comments, the
// form fields or both drawn into their pages on every page (--flatten), or a sticky note on
// page PAGE (1-based) as the comments panel adds one (--comment); `op` names it.
// --times N applies the edit N times before the undo, so rss_kb shows
// what a long history holds (`apply_ms` is then the total, `last_apply_ms` the last
// application's, `each_apply_ms` each one's, `history` the undo entries kept, and `stored` the
// objects the last application changed). With --save the edited document is saved between the
// two as the window saves (save_bytes, check_save, the write, mark_saved), and the written file
// is read back by the object store (readback_ms) and its page tree checked for the result (the
// turned page, or the page count); the file goes to DIR, or to a temporary file removed
// afterwards. With --deferred the session works as the window's does: the page list at open
// with the rest of the inspection from a job (inspect_ms), and the signature verdicts after the
// edit listed by a job too (signatures_ms, outside apply_ms: the window runs it on a worker).
// With --settle the open's background reads for the first edit are waited for before it
// (settle_ms), as a user who takes a moment to type finds them done.

#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_ENGINE
#include <unistd.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/pages.hpp"

namespace qv_bench {
namespace {

namespace edit = quorvant_engine::edit;

// The edit a run applies, and what the saved file must show for it.
struct Op {
    std::string name;
    edit::Edit edit;
    std::uint64_t pages_after = 0;
    std::optional<std::int64_t> first_turn;  // the first page's rotation after a rotation
};

// Paragraph `n` of the first page with a word inserted in its middle and a sentence appended.
std::optional<std::string> rewritten_text(const quorvant_cos::document::Document& doc,
                                          std::uint64_t n, std::string& text) {
    auto paragraphs = quorvant_edit::text::blocks::text_blocks(doc, 0);
    if (!paragraphs) return paragraphs.error().message();
    if (n >= paragraphs->size()) return fmt::format("page 1 has {} paragraphs", paragraphs->size());
    std::vector<std::string> words;
    std::string word;
    for (char c : (*paragraphs)[n].text + " ") {
        if (c != ' ') {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(words.size() / 2), "inserted");
    text.clear();
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    text += " Here is one more sentence.";
    return std::nullopt;
}

std::optional<std::string> make_op(const Args& args, const quorvant_render::inspect::DocInfo& info,
                                   const quorvant_cos::document::Document* doc, Op& op) {
    const std::uint64_t pages = info.pages.size();
    op.pages_after = pages;
    std::vector<std::uint64_t> all;
    for (std::uint64_t i = 0; i < pages; ++i) all.push_back(i);
    if (auto n = args.get("--rewrite-paragraph")) {
        if (doc == nullptr) return "the document can't be edited";
        op.name = "rewrite-paragraph";
        const std::uint64_t index = std::stoull(*n);
        std::string text;
        if (auto bad = rewritten_text(*doc, index, text)) return bad;
        op.edit = edit::RewriteParagraph{{}, std::move(text), {0, index}};
    } else if (auto to = args.get("--move")) {
        op.name = "move";
        op.edit = edit::MovePages{{0}, std::stoull(*to)};
    } else if (auto which = args.get("--delete")) {
        op.name = "delete-" + *which;
        std::vector<std::uint64_t> gone;
        if (*which == "first") {
            gone = {0};
        } else if (*which == "half") {
            for (std::uint64_t i = 1; i < pages; i += 2) gone.push_back(i);
        } else if (*which == "all-but-one") {
            gone.assign(all.begin() + (pages ? 1 : 0), all.end());
        } else {
            return "--delete takes first, half or all-but-one";
        }
        op.pages_after = pages - std::min<std::uint64_t>(gone.size(), pages);
        op.edit = edit::DeletePages{std::move(gone)};
    } else if (auto text = args.get("--header-footer")) {
        op.name = "header-footer";
        quorvant_edit::marks::HeaderFooter spec;
        spec.texts[4] = *text;
        op.edit = edit::SetHeaderFooter{all, spec, false};
    } else if (auto fill = args.get("--fill")) {
        const auto eq = fill->find('=');
        if (eq == std::string::npos) return "--fill takes NAME=VALUE";
        op.name = "fill";
        op.edit = edit::FillIn{fill->substr(0, eq), quorvant_forms::FieldValue::Text{fill->substr(eq + 1)}};
    } else if (auto kinds = args.get("--flatten")) {
        op.name = "flatten-" + *kinds;
        if (*kinds == "comments") {
            op.edit = edit::Flatten{true, false};
        } else if (*kinds == "fields") {
            op.edit = edit::Flatten{false, true};
        } else if (*kinds == "all") {
            op.edit = edit::Flatten{true, true};
        } else {
            return "--flatten takes comments, fields or all";
        }
    } else if (auto page = args.get("--comment")) {
        const std::uint64_t number = std::stoull(*page);
        if (number < 1 || number > pages)
            return fmt::format("--comment takes a page from 1 to {}", pages);
        op.name = "comment";
        quorvant_annot::NewAnnotation note;
        note.page = number - 1;
        note.shape = quorvant_annot::shape::Note{{}, {36, 36}};
        note.color = {1, 0.82, 0};
        note.contents = "Benchmark note";
        op.edit = edit::AddAnnotation{std::move(note)};
    } else if (args.has("--reverse")) {
        op.name = "reverse";
        op.edit = edit::ReversePages{all};
    } else {
        std::int64_t degrees = 90;
        if (auto r = args.get("--rotate")) degrees = std::stoll(*r);
        const bool every = args.get("--pages").value_or("first") == "all";
        op.name = "rotate";
        op.edit = edit::RotatePages{every ? all : std::vector<std::uint64_t>{0}, degrees};
        const std::int64_t from = info.pages.empty() ? 0 : info.pages[0].rotation;
        op.first_turn = ((from + degrees) % 360 + 360) % 360;
    }
    return std::nullopt;
}

// The objects the working document holds other than its previous state does: what the last
// application stored.
std::size_t stored_by_last(const quorvant_engine::history::Editor& editor) {
    if (editor.undo.empty()) return editor.doc.edits().size();
    const auto& before = editor.undo.back().doc.edits();
    std::size_t n = 0;
    for (const auto& [num, slot] : editor.doc.edits()) {
        auto it = before.find(num);
        if (it == before.end()) {
            ++n;
            continue;
        }
        const auto* now = std::get_if<quorvant_cos::document::Slot::Set>(&slot.value);
        const auto* was = std::get_if<quorvant_cos::document::Slot::Set>(&it->second.value);
        if (!now || !was || now->object.get() != was->object.get()) ++n;
    }
    return n;
}

std::optional<std::string> save_road(const Args& args, quorvant_engine::Session& session,
                                     quorvant_engine::doc_state::DocId id,
                                     const std::string& file, std::size_t opened_size,
                                     const Op& op, Fields& fields) {
    namespace fs = std::filesystem;
    const double t0 = now_ms();
    auto bytes = session.save_bytes(id);
    if (!bytes) return bytes.error().message();
    const double t1 = now_ms();
    if (auto checked = session.check_save(id, *bytes); !checked) return checked.error().message();
    const double t2 = now_ms();
    const bool keep = args.get("--out").has_value();
    const fs::path out = keep ? fs::path(*args.get("--out")) / fs::path(file).filename()
                              : fs::temp_directory_path() /
                                    fmt::format("qv-bench-save-{}.pdf", ::getpid());
    {
        std::ofstream stream(out, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>((*bytes)->data()),
                     static_cast<std::streamsize>((*bytes)->size()));
        if (!stream) return "cannot write " + out.string();
    }
    const double t3 = now_ms();
    if (auto marked = session.mark_saved(id, *bytes, out.string()); !marked)
        return marked.error().message();
    const double t4 = now_ms();
    // Read back as the cheapest open that proves the file: the object store's open of the
    // written bytes, which checks their cross-reference data, not a prepared engine open with
    // its inspection. The page tree is then read for the result (outside the time).
    std::optional<quorvant_cos::document::Document> reread;
    if (auto again = read_file_bytes(out.string())) {
        quorvant_cos::document::Credentials credentials;
        if (auto p = args.get("--password")) credentials.password = *p;
        if (auto opened = quorvant_cos::document::Document::open_as(
                again, credentials, quorvant_engine::open::kOpenDecodeLimit))
            reread = std::move(*opened);
    }
    const double t5 = now_ms();
    bool verified = false;
    if (reread) {
        namespace pages = quorvant_organize::pages;
        auto count = pages::page_count(*reread);
        auto turn = pages::page_rotation(*reread, 0);
        verified = count && *count == op.pages_after &&
                   (!op.first_turn || (turn && *turn == *op.first_turn));
    }
    if (!keep) fs::remove(out);
    fields.emplace_back("save_ms", fmt::format("{:.1f}", t1 - t0));
    fields.emplace_back("check_ms", fmt::format("{:.1f}", t2 - t1));
    fields.emplace_back("mark_ms", fmt::format("{:.1f}", t4 - t3));
    fields.emplace_back("readback_ms", fmt::format("{:.1f}", t5 - t4));
    fields.emplace_back("bytes", std::to_string((*bytes)->size()));
    fields.emplace_back("appended", std::to_string(static_cast<std::int64_t>((*bytes)->size()) -
                                                   static_cast<std::int64_t>(opened_size)));
    fields.emplace_back("verified", verified ? "1" : "0");
    return std::nullopt;
}

std::optional<std::string> edit_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    quorvant_engine::Session session;
    // The window's way: the page list at open, the whole inspection from a job (timed apart).
    const bool deferred = args.has("--deferred");
    session.defer_inspection = deferred;
    session.defer_signatures = deferred;
    const double start = now_ms();
    auto prepared = session.prepare_open(file, file, buf, args.get("--password"));
    if (!prepared) return prepared.error().message();
    auto id = session.adopt(std::move(*prepared));
    const double shown = now_ms();
    if (deferred) session.complete_inspection(id);
    const double opened = now_ms();
    auto& doc = *session.find(id).value();
    std::uint64_t pages = doc.info.pages.size();
    Op op;
    if (auto bad = make_op(args, doc.info, doc.editor ? &doc.editor->doc : nullptr, op)) return bad;
    std::int64_t times = 1;
    if (auto t = args.get("--times")) times = std::max<std::int64_t>(1, std::stoll(*t));
    // --settle: the open's background reads done before the first edit, as they are once the
    // user has had time to type (settle_ms, outside apply_ms).
    double settle_ms = -1;
    if (args.has("--settle") && doc.editor) {
        const double t = now_ms();
        doc.editor->take_data_facts();
        settle_ms = now_ms() - t;
    }
    const double applying = now_ms();
    double last_start = applying;
    std::string each;
    for (std::int64_t i = 0; i < times; ++i) {
        last_start = now_ms();
        auto applied = session.apply(id, op.edit);
        if (!applied) return applied.error().message();
        each += fmt::format("{}{:.1f}", i ? "," : "", now_ms() - last_start);
    }
    const double after_apply = now_ms();
    // The signature listing the window runs on a worker after the edit's frame.
    double signatures_ms = -1;
    if (deferred && session.find(id).value()->signatures_pending) {
        const double t = now_ms();
        session.complete_signatures(id);
        signatures_ms = now_ms() - t;
    }
    const auto& held = session.find(id).value()->editor;
    const auto history = held ? held->undo.size() : 0;
    const auto stored = held ? stored_by_last(*held) : 0;
    Fields saving;
    if (args.has("--save")) {
        auto saved = save_road(args, session, id, file, buf->size(), op, saving);
        if (saved) return saved;
    }
    const double before_undo = now_ms();
    auto undone = session.undo(id);
    if (!undone) return undone.error().message();
    const double end = now_ms();
    fields.emplace_back("op", op.name);
    fields.emplace_back("pages", std::to_string(pages));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", shown - start));
    if (deferred) fields.emplace_back("inspect_ms", fmt::format("{:.1f}", opened - shown));
    if (settle_ms >= 0) fields.emplace_back("settle_ms", fmt::format("{:.1f}", settle_ms));
    fields.emplace_back("apply_ms", fmt::format("{:.1f}", after_apply - applying));
    if (signatures_ms >= 0) fields.emplace_back("signatures_ms", fmt::format("{:.1f}", signatures_ms));
    fields.emplace_back("undo_ms", fmt::format("{:.1f}", end - before_undo));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    if (times > 1) {
        fields.emplace_back("last_apply_ms", fmt::format("{:.1f}", after_apply - last_start));
        fields.emplace_back("each_apply_ms", each);
        fields.emplace_back("history", std::to_string(history));
    }
    fields.emplace_back("stored", std::to_string(stored));
    fields.insert(fields.end(), saving.begin(), saving.end());
    return std::nullopt;
}

const Registrar kEdit{{.name = "edit",
                       .usage = "[--rotate DEG] [--pages first|all] [--move TO | --delete "
                                "first|half|all-but-one | --reverse | --header-footer TEXT | "
                                "--rewrite-paragraph N | --fill NAME=VALUE | "
                                "--flatten comments|fields|all | --comment PAGE] "
                                "[--times N] [--password P] "
                                "[--save [--out DIR]] [--deferred] [--settle] FILE...",
                       .valued_options = {"--rotate", "--pages", "--move", "--delete", "--times",
                                          "--password", "--out", "--header-footer",
                                          "--rewrite-paragraph", "--fill", "--flatten",
                                          "--comment"},
                       .run_file = edit_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
