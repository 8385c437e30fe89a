#include "open_repairs.hpp"
#include "xfa_form.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <system_error>
#include <memory>
#include <utility>

#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/free_later.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_cos/pdfdoc.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_xfa/service.hpp"

namespace quorvant_engine::open::repairs {

namespace inspect_core = quorvant_render::inspect::core;
using StoreDoc = quorvant_cos::document::Document;

std::string accepted_password_text(std::span<const std::uint8_t> bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (quorvant_core::utf8::is_valid(raw)) return std::string(raw);
    std::string out;
    for (std::uint8_t b : bytes) quorvant_core::utf8::append(out, quorvant_cos::object::pdfdoc(b));
    return out;
}

namespace {

quorvant_core::Result<doc_state::Bytes, std::string> written_copy(const OpenContext& context,
                                                                  const StoreDoc& copy) {
    quorvant_cos::writer::WriteOptions options;
    if (context.now) options.mod_date = quorvant_cos::writer::pdf_date(*context.now);
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(copy, options);
    if (!written) return std::unexpected(written.error().message());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
}

quorvant_core::Result<void, std::string> adopt_written(
    Opened& opened, doc_state::Bytes bytes,
    quorvant_core::Result<quorvant_render::inspect::DocInfo, quorvant_render::OpenError> inspected,
    quorvant_cos::document::Result<StoreDoc> reopened) {
    if (!inspected) return std::unexpected(inspected.error().message());
    if (!reopened) return std::unexpected(reopened.error().message());
    // Notes made so far on the way stay with the document kept.
    auto notes = std::move(opened.info.notes);
    opened.info = std::move(*inspected);
    for (auto& note : notes) opened.info.notes.push_back(std::move(note));
    opened.store = std::move(*reopened);
    opened.bytes = std::move(bytes);
    return {};
}

quorvant_cos::document::Credentials credentials_of(const Opened& opened) {
    quorvant_cos::document::Credentials credentials;
    credentials.password = opened.given_password;
    return credentials;
}

}  // namespace

quorvant_core::Result<void, std::string> adopt_changed_copy(const OpenContext& context,
                                                           Opened& opened, const StoreDoc& copy) {
    auto bytes = written_copy(context, copy);
    if (!bytes) return std::unexpected(bytes.error());
    auto inspected = inspect_core::inspect(*bytes, opened.password);
    if (!inspected) return std::unexpected(inspected.error().message());
    auto reopened = StoreDoc::open_as(*bytes, credentials_of(opened), kOpenDecodeLimit);
    return adopt_written(opened, std::move(*bytes), std::move(inspected), std::move(reopened));
}

quorvant_core::Result<void, std::string> adopt_changed_copy(
    const OpenContext& context, Opened& opened, const StoreDoc& copy,
    const std::function<void(const StoreDoc&)>& meanwhile) {
    auto bytes = written_copy(context, copy);
    if (!bytes) return std::unexpected(bytes.error());
    // The written file is inspected on a thread of its own while this one reopens it and does
    // `meanwhile`: a laid-out form of thousands of fields takes about as long for either. Both
    // are done before anything is adopted, so a failure leaves `opened` as it was.
    std::future<quorvant_core::Result<quorvant_render::inspect::DocInfo, quorvant_render::OpenError>>
        inspecting;
    try {
        inspecting = std::async(std::launch::async, [file = *bytes, password = opened.password] {
            return inspect_core::inspect(file, password);
        });
    } catch (const std::system_error&) {
        // No thread to be had: inspected below, after the reopen.
    }
    auto reopened = StoreDoc::open_as(*bytes, credentials_of(opened), kOpenDecodeLimit);
    if (reopened && meanwhile) meanwhile(*reopened);
    auto inspected =
        inspecting.valid() ? inspecting.get() : inspect_core::inspect(*bytes, opened.password);
    return adopt_written(opened, std::move(*bytes), std::move(inspected), std::move(reopened));
}

std::string values_taken_note(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) list += (i ? ", " : "") + names[i];
    std::string more = names.size() > 5 ? " and " + std::to_string(names.size() - 5) + " more" : "";
    return std::to_string(names.size()) + " form field value" + (names.size() == 1 ? "" : "s") +
           " were taken from this form's XFA data (filled in by another viewer): " + list + more;
}

namespace {

constexpr std::string_view kUsageRightsWarning = "the form's usage rights were removed";

// The text of a failure: the error's own, or "{what} failed unexpectedly ({message})".
template <class F>
auto guarded(F&& op) {
    return doc_state::guard(std::forward<F>(op));
}

// The form's template as read from `store`, null when it has none or reading it failed.
std::shared_ptr<const quorvant_xfa::Template> template_of(const StoreDoc& store) {
    auto parsed = guarded([&]() -> std::shared_ptr<const quorvant_xfa::Template> {
        auto read = quorvant_xfa::script::template_of(store);
        if (!read) return nullptr;
        return std::make_shared<const quorvant_xfa::Template>(std::move(*read));
    });
    return parsed ? *parsed : nullptr;
}

void lay_out(const OpenContext& context, Opened& opened) {
    const auto& services = context.services;
    // Counted from here: the layout, the fields' drawing and the rewrite share one budget.
    const xfa_form::LayoutDeadline deadline(context.xfa_layout);
    // The laid-out copy holds every object the layout and the redraw made; freeing them takes
    // about a tenth of a second on a form of thousands of fields, so it goes to the freeing
    // thread however the open ends.
    struct Held {
        std::shared_ptr<StoreDoc> doc;
        ~Held() { free_later::drop(std::move(doc)); }
    } held{std::make_shared<StoreDoc>(opened.store.clone())};
    StoreDoc& copy = *held.doc;
    std::string reason;
    auto laid = guarded([&] { return services.xfa->render_into(copy); });
    if (!laid) {
        reason = "laying it out failed unexpectedly (" + laid.error() + ")";
    } else if (!*laid) {
        if (laid->error().is_unavailable()) return;
        reason = laid->error().message();
    } else if (auto spent = deadline.spent()) {
        reason = std::move(*spent);
    } else {
        deadline.report(0.4f);
        auto report = std::move(**laid);
        auto redrawn = guarded([&] { return xfa_form::xfa_redraw_warned(copy, &deadline); });
        if (!redrawn) {
            reason = "laying it out failed unexpectedly (" + redrawn.error() + ")";
        } else if (!*redrawn) {
            reason = redrawn->error();
        } else {
            for (auto& w : **redrawn) report.warnings.push_back(std::move(w));
            deadline.report(0.9f);
            auto late = deadline.spent();
            // The initial scripts read the template of the store adopted, and the document's
            // assembly reads its every field: both are read while that store is inspected, the
            // fields on a thread of their own through a copy that reads as the store does.
            std::optional<std::shared_ptr<const quorvant_xfa::Template>> read_template;
            std::shared_ptr<quorvant_forms::read::NonWidgets> fields_read;
            const auto read_meanwhile = [&](const StoreDoc& store) {
                std::future<std::shared_ptr<quorvant_forms::read::NonWidgets>> reading;
                try {
                    reading = std::async(std::launch::async, [&services, copy = store.clone()] {
                        auto known = std::make_shared<quorvant_forms::read::NonWidgets>();
                        auto read =
                            guarded([&] { return services.forms->fields_kept(copy, known.get()); });
                        return read ? known : nullptr;
                    });
                } catch (const std::system_error&) {
                    // No thread to be had: the assembly reads the fields itself.
                }
                if (!context.javascript_off) read_template = template_of(store);
                if (reading.valid()) fields_read = reading.get();
            };
            auto adopted = late ? quorvant_core::Result<void, std::string>(std::unexpected(std::move(*late)))
                                : adopt_changed_copy(context, opened, copy, read_meanwhile);
            if (adopted) {
                deadline.report(1.0f);
                opened.xfa_report = std::move(report);
                opened.template_read = std::move(read_template);
                opened.fields_read = std::move(fields_read);
                return;
            }
            reason = adopted.error();
        }
    }
    opened.info.notes.push_back("This dynamic XFA form could not be laid out: " + reason);
}

void take_values(const OpenContext& context, Opened& opened) {
    auto copy = opened.store.clone();
    auto changed =
        guarded([&] { return xfa_form::xfa_values_from_datasets(context.services, copy); });
    std::string problem;
    if (!changed) {
        problem = "reading its data failed unexpectedly (" + changed.error() + ")";
    } else if (!*changed) {
        problem = changed->error();
    } else {
        const auto& names = **changed;
        if (names.empty()) return;
        auto adopted = adopt_changed_copy(context, opened, copy);
        if (adopted) {
            opened.info.notes.push_back(values_taken_note(names));
            return;
        }
        problem = adopted.error();
    }
    opened.info.notes.push_back("The values in this form's XFA data could not be applied: " +
                                problem);
}

bool same_pages(const quorvant_render::inspect::DocInfo& a,
                const quorvant_render::inspect::DocInfo& b) {
    if (a.pages.size() != b.pages.size()) return false;
    for (std::size_t i = 0; i < a.pages.size(); ++i) {
        const auto& p = a.pages[i];
        const auto& q = b.pages[i];
        if (!(std::fabs(p.size.first - q.size.first) < 0.01f) ||
            !(std::fabs(p.size.second - q.size.second) < 0.01f) || p.rotation != q.rotation)
            return false;
    }
    return true;
}

}  // namespace

void xfa_form(const OpenContext& context, Opened& opened) {
    if (!opened.info.xfa_dynamic) return;
    auto earlier = context.services.xfa->existing_layout(opened.store);
    if (*opened.info.xfa_dynamic && !earlier) {
        lay_out(context, opened);
        return;
    }
    opened.xfa_report = std::move(earlier);
    take_values(context, opened);
}

InitialRun initial_scripts(const OpenContext& context, Opened& opened) {
    InitialRun out;
    // A static form this program never laid out gets no scripting.
    if (!opened.xfa_report || context.javascript_off) return out;
    // Read once: the scripts run with it, and the first write of the form's data uses it.
    auto parsed = opened.template_read ? std::move(*opened.template_read)
                                       : template_of(opened.store);
    opened.template_read.reset();
    if (!parsed) return out;
    out.parsed = std::move(parsed);
    out.parsed_from = xfa_form::template_origin(opened.store);
    if (!quorvant_xfa::script::has_scripts(*out.parsed)) return out;
    out.form = out.parsed;
    auto copy = opened.store.clone();
    xfa::XfaCtx ctx;
    ctx.output = &out.output;
    ctx.page_count = opened.info.pages.size();
    ctx.time_factor = std::max<std::uint32_t>(context.xfa_time_factor, 1);
    std::optional<quorvant_xfa::Report> relaid;
    auto ran = guarded([&]() -> quorvant_core::Result<xfa::Changes, std::string> {
        xfa::Runner runner(copy, *out.form, ctx, xfa::kBatchMs * ctx.time_factor);
        std::vector<xfa::ScriptEvent> first;
        for (const auto& s : runner.live().scripts)
            if (s.activity == "initialize" || s.activity == "docReady") first.push_back(s);
        for (const auto& s : first)
            if (auto r = runner.run(s, ""); !r) return std::unexpected(std::move(r.error()));
        if (auto r = runner.calculates(); !r) return std::unexpected(std::move(r.error()));
        auto finished = std::move(runner).finish();
        // `finish` leaves the batch's record readable: a layout it made last counts too.
        relaid = runner.last_layout();
        return finished;
    });
    out.abandoned = ctx.stopped;
    if (out.abandoned) out.form.reset();
    // Scripts the batch left unrun leave the form other than its author meant: the notice bar
    // says so as well as the console.
    for (const auto& line : out.output.errors)
        if (line.starts_with(xfa::kScriptsStoppedPrefix)) opened.info.notes.push_back(line);
    std::optional<std::string> failed;
    if (!ran) failed = "its scripts failed unexpectedly (" + ran.error() + ")";
    else if (!*ran) failed = std::move(ran->error());
    if (failed) {
        out.output.messages.push_back("The form's scripts could not run: " + *failed);
        return out;
    }
    if (copy.edits().empty()) return out;
    if (auto adopted = adopt_changed_copy(context, opened, copy); !adopted) {
        out.output.messages.push_back("The form's scripts could not be applied: " + adopted.error());
        return out;
    }
    // The scripts laid the form out again: the layout notice tells of what they made, with the
    // first layout's note on the usage rights, which a later layout does not repeat.
    if (relaid && opened.xfa_report) {
        for (const auto& w : opened.xfa_report->warnings)
            if (w.starts_with(kUsageRightsWarning) &&
                std::find(relaid->warnings.begin(), relaid->warnings.end(), w) == relaid->warnings.end())
                relaid->warnings.push_back(w);
        opened.xfa_report = std::move(relaid);
    }
    if (const auto summary = (*ran)->describe(); !summary.empty())
        opened.info.notes.push_back("This form's scripts changed it on opening (" + summary +
                                    "); saving keeps those changes");
    return out;
}

namespace {

// The walk of the store finds no page: a copy with the tree recovered from the file's Page
// objects, written and read back; none when there is nothing to recover, the document is
// signed (the update would invalidate it) or the result does not read back.
std::optional<Opened> recovered(const OpenContext& context, const Opened& opened,
                                std::optional<bool> reaches_page) {
    const auto& services = context.services;
    if (!reaches_page) {
        auto counted = services.organize->page_count(opened.store);
        reaches_page = counted && *counted > 0;
    }
    if (*reaches_page) return std::nullopt;
    // A store without a single Page object is recovered as the one blank page its count
    // promises; the note says which of the two happened.
    bool any_page = false;
    for (const std::uint32_t num : opened.store.object_numbers()) {
        const auto object = opened.store.get(num);
        const auto* d = object->as_dict();
        if (!d && object->as_stream()) d = &object->as_stream()->dict;
        if (d && d->name("Type") == "Page") {
            any_page = true;
            break;
        }
    }
    auto copy = opened.store.clone();
    auto found = services.organize->recover_page_tree(copy);
    if (!found || *found == 0) return std::nullopt;
    for (const auto& s : services.sign->list(opened.store, opened.bytes, *context.trust))
        if (s.is_signed) return std::nullopt;
    Opened trial{opened.store, opened.info, opened.bytes, opened.password, opened.given_password,
                 opened.xfa_report, std::nullopt};
    if (!adopt_changed_copy(context, trial, copy)) return std::nullopt;
    for (const auto& note : opened.store.repair_notes()) trial.store.note_repair(note);
    if (any_page)
        trial.store.note_repair("the page tree is missing; its " +
                                std::to_string(trial.info.pages.size()) +
                                " pages were found by scanning the file");
    else
        trial.store.note_repair("the page tree counts pages but lists none; it was read as one "
                                "blank page");
    return trial;
}

}  // namespace

void page_tree(const OpenContext& context, Opened& opened, std::optional<bool> reaches_page) {
    if (opened.info.pages.empty()) return;
    auto trial = recovered(context, opened, reaches_page);
    if (!trial || !same_pages(opened.info, trial->info)) return;
    opened = std::move(*trial);
}

std::optional<Opened> lost_page_tree(const OpenContext& context,
                                     const quorvant_cos::document::Document& store,
                                     doc_state::Bytes bytes, std::optional<std::string> password,
                                     std::optional<std::string> given_password) {
    Opened opened{store, {}, std::move(bytes), std::move(password), std::move(given_password),
                  std::nullopt, std::nullopt};
    return recovered(context, opened, std::nullopt);
}

std::optional<std::string> missing_fields_note(std::uint64_t missing) {
    if (missing == 0) return std::nullopt;
    if (missing == 1) return "the form's /Fields list omits 1 field; it was read from the page annotations";
    return "the form's /Fields list omits " + std::to_string(missing) +
           " fields; they were read from the page annotations";
}

}  // namespace quorvant_engine::open::repairs
