/*
 * Talks to the printing system through lpstat and lp and turns their output, and PPD text, into
 * printers and driver options. For the destinations two lpstat runs are parsed, and the second
 * only adds names the first did not give. For a job, lp_args builds the argument list, then a
 * writer thread feeds the document to lp while the caller reads both of lp's outputs; they run
 * side by side because any of the pipes can fill up and block lp. The two threads share one
 * Written record: its abandon flag releases the writer, and its other fields are read only after
 * the join.
 */
#include "morvo_print/print.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <system_error>
#include <thread>

#include "child.hpp"
#include "quorvant_core/utf8.hpp"
#include "text.hpp"

namespace morvo_print {

namespace {

// substr throws when its start lies past the end; the clamp gives an empty slice instead, so the
// parsers can step over a prefix without checking the length first.
std::string_view after(std::string_view s, std::size_t n) {
    return s.substr(std::min(n, s.size()));
}

std::string cut(std::string_view s) { return std::string(cut_chars(s, kMaxLabelChars)); }

// The first matching line decides. The result is a slice of `text`, so it must not outlive it; no
// such line gives nothing, and then no printer is marked as the default.
std::optional<std::string_view> default_destination(std::string_view text) {
    constexpr std::string_view kPrefix = "system default destination:";
    for (auto line : lines(text)) {
        if (line.starts_with(kPrefix)) return trim(after(line, kPrefix.size()));
    }
    return std::nullopt;
}

}  // namespace

bool is_reserved(std::string_view key) {
    return std::find(RESERVED_KEYS.begin(), RESERVED_KEYS.end(), key) != RESERVED_KEYS.end();
}

// "/" and ":" end a name in the PPD and lpoptions parsers, and "=" joins key and value in lp_args,
// so a word holding one of them could not be carried through unchanged.
bool is_option_word(std::string_view t) {
    if (t.empty() || t.size() > 64) return false;
    return std::all_of(t.begin(), t.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x21 && c <= 0x7E && c != '"' && c != '/' && c != ':' && c != '=';
    });
}

// Only the first slash splits: "Tray1/Upper/Left" gives "Tray1" and "Upper/Left", while "Tray1/ "
// gives "Tray1" twice.
std::pair<std::string_view, std::string_view> name_label(std::string_view t) {
    const std::size_t slash = t.find('/');
    if (slash == std::string_view::npos) {
        const auto whole = trim(t);
        return {whole, whole};
    }
    const auto name = trim(t.substr(0, slash));
    const auto label = trim(t.substr(slash + 1));
    return {name, label.empty() ? name : label};
}

Command lpstat_with(std::vector<std::string> args) {
    Command c{"lpstat", std::move(args), {}};
    // parse_lpstat and default_destination look for fixed English text, so the output must not be
    // translated. LC_ALL overrides the other locale variables.
    c.env = {{"LC_ALL", "C"}, {"LANG", "C"}, {"SOFTWARE", "Morvo"}};
    return c;
}

std::vector<Printer> printers() { return listed_printers().value_or(std::vector<Printer>{}); }

std::optional<std::vector<Printer>> listed_printers() {
    // -l adds the indented detail lines that hold the description, and -d adds the line naming the
    // default destination.
    auto first = output_within(lpstat_with({"-l", "-p", "-d"}), kLpstatLimit);
    if (!first) return std::nullopt;
    const std::string first_text = quorvant_core::utf8::lossy(*first);
    auto second = output_within(lpstat_with({"-e"}), kLpstatLimit);
    // A failed second run costs only the names it would have added; the result still counts as an
    // answer.
    if (!second) return printers_parsed(first_text, std::nullopt);
    const std::string second_text = quorvant_core::utf8::lossy(*second);
    return printers_parsed(first_text, second_text);
}

// A "printer " line opens an entry and the indented lines after it belong to that entry. Other
// unindented lines, such as the one naming the default, are passed over here.
std::vector<Printer> parse_lpstat(std::string_view text) {
    const auto def = default_destination(text);
    std::vector<Printer> list;
    bool description_taken = false;
    for (auto line : lines(text)) {
        if (line.empty()) continue;
        if (line.starts_with("printer ")) {
            const auto w = words(after(line, 8));
            if (w.empty()) continue;
            list.push_back({std::string(w[0]), {}, def && *def == w[0]});
            description_taken = false;
        } else if (text::starts_with_space(line)) {
            // The first description of a printer wins; further indented lines are skipped until
            // the next "printer " line resets the flag.
            if (description_taken) continue;
            const auto rest = trim(line);
            if (rest.starts_with("Description:")) {
                // A description ahead of any printer line has no entry to go to, and back() on an
                // empty list would be undefined.
                if (list.empty()) continue;
                list.back().description = cut(trim(after(rest, 12)));
                description_taken = true;
            } else {
                description_taken = false;
            }
        }
    }
    return list;
}

std::vector<std::string> parse_lpstat_e(std::string_view text) {
    std::vector<std::string> names;
    for (auto line : lines(text)) {
        const auto name = trim(line);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

// Entries of the long listing keep their place and description; names found only in the second
// text are appended with an empty description. The default is taken from the first text for both
// kinds.
std::vector<Printer> printers_parsed(std::string_view lpstat_text,
                                     std::optional<std::string_view> lpstat_e_text) {
    auto list = parse_lpstat(lpstat_text);
    if (!lpstat_e_text) return list;
    const auto def = default_destination(lpstat_text);
    std::set<std::string, std::less<>> seen;
    for (const auto& p : list) seen.insert(p.name);
    for (auto& name : parse_lpstat_e(*lpstat_e_text)) {
        // insert reports false for a name already present, which drops both the printers of the
        // first listing and repeats within the second.
        if (!seen.insert(name).second) continue;
        // Compared before the next line moves `name` away.
        const bool is_default = def && *def == name;
        list.push_back({std::move(name), {}, is_default});
    }
    return list;
}

// "InputSlot/Media Source: Auto *Tray1 Tray2" gives ("InputSlot", "Tray1"). The label is dropped,
// and a line without a colon or a starred word gives no pair.
std::vector<std::pair<std::string, std::string>> parse_lpoptions(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto line : lines(text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto key = name_label(line.substr(0, colon)).first;
        for (auto w : words(line.substr(colon + 1))) {
            if (w.starts_with('*')) {
                pairs.emplace_back(std::string(key), std::string(w.substr(1)));
                break;
            }
        }
    }
    return pairs;
}

std::string ppd_text(std::string_view bytes) {
    if (quorvant_core::utf8::is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // ISO-8859-1 byte values equal their code points, so each byte is appended as one: 0xE9
    // becomes U+00E9, two bytes in UTF-8. That growth is why some extra room is reserved above.
    for (char ch : bytes) quorvant_core::utf8::append(out, static_cast<unsigned char>(ch));
    return out;
}

// One pass over the lines with two pieces of state: the current group and the option being
// collected. *OpenUI starts an option, default and choice lines fill it, and *CloseUI moves it to
// the list or drops it. Lines for a key outside its own block are ignored, and an option never
// closed is lost. The defaults are settled after the pass, when all choices are known.
std::vector<PrinterOption> parse_ppd(std::string_view text) {
    std::string group_name, group_label;
    std::optional<PrinterOption> open;
    std::vector<PrinterOption> list;
    for (auto line : lines(text)) {
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() >= 11 && line.starts_with("*OpenGroup:")) {
            const auto [name, label] = name_label(after(line, 11));
            group_name = std::string(name);
            group_label = cut(label);
        } else if (line.size() >= 11 && line.starts_with("*CloseGroup")) {
            group_name.clear();
            group_label.clear();
        } else if (line.starts_with("*OpenUI")) {
            const auto rest = trim(after(line, 7));
            // The last colon is taken, so a label may contain one: "*InputSlot/Tray: A: PickOne"
            // leaves "*InputSlot/Tray: A" as the key and label.
            const std::size_t colon = rest.rfind(':');
            if (colon == std::string_view::npos) continue;
            auto spec = trim(rest.substr(0, colon));
            while (spec.starts_with('*')) spec.remove_prefix(1);
            const auto [key, label] = name_label(spec);
            // A new *OpenUI discards an option still open. If the new key is no option word,
            // nothing is open and the lines up to the next *OpenUI are skipped.
            open.reset();
            if (is_option_word(key)) {
                open = PrinterOption{std::string(key), cut(label), group_label, {}, {}};
            }
        } else if (line.starts_with("*CloseUI")) {
            if (!open) continue;
            PrinterOption o = std::move(*open);
            open.reset();
            // The group is tested by its name, not by the label stored in the option. Dropping
            // options without choices here is what lets the last loop call front(), and the limit
            // counts only options that were kept.
            if (o.choices.empty() || group_name == "InstallableOptions" || is_reserved(o.key) ||
                list.size() >= kMaxOptions) {
                continue;
            }
            list.push_back(std::move(o));
        } else if (open && line.starts_with('*')) {
            const std::string& key = open->key;
            const auto body = after(line, 1);
            // The colon must follow the key directly: with the key "Media", "*DefaultMediaType:
            // Plain" does not match. The offset 8 below is "Default" plus that colon.
            if (body.starts_with("Default") && after(body, 7).starts_with(key) &&
                after(body, 7 + key.size()).starts_with(':')) {
                open->default_value = std::string(trim(after(body, 8 + key.size())));
            } else if (body.starts_with(key) && after(body, key.size()).starts_with(' ')) {
                auto rest = after(body, key.size() + 1);
                // For the key "InputSlot", the line "*InputSlot Tray1/Upper Tray: ..." is cut at
                // its first colon to "Tray1/Upper Tray", giving the value "Tray1" and the label
                // "Upper Tray". What follows the colon is not used.
                rest = rest.substr(0, rest.find(':'));
                const auto [value, label] = name_label(rest);
                if (!is_option_word(value) || open->choices.size() >= kMaxChoices) continue;
                // The first choice with a given value keeps its label; later ones with the same
                // value are dropped.
                const bool dup = std::any_of(open->choices.begin(), open->choices.end(),
                                             [&](const auto& c) { return c.first == value; });
                if (!dup) open->choices.emplace_back(std::string(value), cut(label));
            }
        }
    }
    for (auto& o : list) {
        const bool known = std::any_of(o.choices.begin(), o.choices.end(),
                                       [&](const auto& c) { return c.first == o.default_value; });
        // A default that is missing or names no kept choice becomes the first choice, so the
        // stored value can always be found among the choices.
        if (!known) o.default_value = o.choices.front().first;
    }
    return list;
}

// Each flag and its value are separate arguments. As no shell is involved, a title with spaces or
// quotes stays one argument and needs no escaping.
std::vector<std::string> lp_args(const Job& job) {
    std::vector<std::string> a;
    if (job.printer) {
        a.emplace_back("-d");
        a.push_back(*job.printer);
    }
    a.emplace_back("-n");
    // 0 copies becomes 1, and 5000 becomes 999.
    a.push_back(std::to_string(std::clamp<std::uint32_t>(job.copies, 1, 999)));
    a.emplace_back("-t");
    a.push_back(job.title);
    a.emplace_back("-o");
    a.emplace_back(job.collate ? "collate=true" : "collate=false");
    if (job.sides) {
        a.emplace_back("-o");
        switch (*job.sides) {
        case Duplex::OneSided: a.emplace_back("sides=one-sided"); break;
        case Duplex::LongEdge: a.emplace_back("sides=two-sided-long-edge"); break;
        case Duplex::ShortEdge: a.emplace_back("sides=two-sided-short-edge"); break;
        }
    }
    if (job.monochrome) {
        a.emplace_back("-o");
        a.emplace_back("print-color-mode=monochrome");
    }
    a.emplace_back("-o");
    a.emplace_back(job.fit_to_page ? "print-scaling=auto-fit" : "fit-to-page=false");
    for (const auto& [key, value] : job.options) {
        // Both words are free of spaces and "=", so the pair stays a single option: ("InputSlot",
        // "Tray1") becomes "InputSlot=Tray1". A pair that fails the test is skipped without an
        // error.
        if (!is_option_word(key) || !is_option_word(value) || is_reserved(key)) continue;
        a.emplace_back("-o");
        a.push_back(key + "=" + value);
    }
    return a;
}

// "request id is Office-12 (0 file(s))" becomes "request id is Office-12". The second trim removes
// the space left before the suffix.
std::string job_message(std::string_view bytes) {
    const std::string text = quorvant_core::utf8::lossy(bytes);
    std::string_view t = trim(text);
    constexpr std::string_view kNoFiles = "(0 file(s))";
    if (t.ends_with(kNoFiles)) {
        t.remove_suffix(kNoFiles.size());
        t = trim(t);
    }
    return std::string(t);
}

namespace {

// What the writer thread reports.
struct Written {
    bool finished = false;           // false: it ended abnormally
    // Written by the writer thread without a lock, so it may be read only after the join.
    std::optional<std::string> error;
    // Set when the job is being ended: the writer gives up instead of waiting on a full pipe
    // that a child of lp may still hold open.
    std::atomic<bool> abandon{false};
};

// Writes the whole document into lp's standard input and closes it. SIGPIPE is blocked for this
// thread only, so an lp that exits early gives EPIPE here instead of ending the program; the
// signal stays pending on this thread and goes with it.
void write_document(int fd, std::span<const std::uint8_t> pdf, Written& result) {
    ::pthread_setname_np(::pthread_self(), "print job");
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
    try {
        // Non-blocking, so that a write never waits past the poll that looks at `abandon`.
        if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        std::size_t done = 0;
        while (done < pdf.size()) {
            // The wait is at most 100 ms, so a writer stuck on a full pipe looks at `abandon`
            // about ten times a second.
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                if (result.abandon.load()) {
                    result.error = "the job was ended";
                    break;
                }
                continue;
            }
            const ssize_t n = ::write(fd, pdf.data() + done, pdf.size() - done);
            // Neither is a failure: the call was interrupted, or the pipe had no room after all.
            // The loop polls again with `done` unchanged.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) {
                result.error = child::os_text(errno);
                break;
            }
            if (n == 0) {
                result.error = "failed to write whole buffer";
                break;
            }
            // A pipe may take only part of the data; the next write goes on from here.
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // Also reached after a write error: this tells only that no exception cut the work short,
        // while `error` tells whether the document went out.
        result.finished = true;
    } catch (...) {
        ::close(fd);
    }
}

// Exited also stands for "not ended by us" while read_both is still running; it does not say that
// lp succeeded.
enum class Ending : unsigned char { Exited, Stopped, TimedOut };

// Reads both of lp's outputs to their ends, taking from whichever has data. When `stop` turns
// true or `limit` passes first, lp is killed (its outputs then end) and the reason is returned.
Ending read_both(pid_t pid, int& out_fd, int& err_fd, std::string& out, std::string& err,
                 const std::atomic<bool>* stop, std::chrono::milliseconds limit,
                 std::atomic<bool>& abandon) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* bufs[2] = {&out, &err};
    int* owners[2] = {&out_fd, &err_fd};
    char buf[65536];
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Ending ending = Ending::Exited;
    // Has no effect until lp has been killed, when it is set to one second from then.
    auto grace = deadline;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (ending == Ending::Exited) {
            // Tested before the deadline, so a job that is both cancelled and late is reported as
            // cancelled.
            if (stop != nullptr && stop->load()) ending = Ending::Stopped;
            else if (std::chrono::steady_clock::now() >= deadline) ending = Ending::TimedOut;
            if (ending != Ending::Exited) {
                ::kill(pid, SIGKILL);
                // With lp dead a write normally fails with EPIPE, but not while a child of lp
                // holds the reading end; the flag lets the writer leave in that case too.
                abandon = true;
                // A child lp left behind may hold the outputs open: they are read a little
                // longer, then let go.
                grace = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            }
        } else if (std::chrono::steady_clock::now() >= grace) {
            break;
        }
        // The 100 ms timeout brings the loop back to the stop flag and the deadline even when lp
        // prints nothing.
        if (::poll(fds, 2, 100) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // End of output and a read error are treated alike: this output is closed and what was
            // read so far is kept.
            if (n <= 0) {
                child::close_fd(*owners[i]);
                // poll ignores entries with a negative descriptor, so the other output can be
                // waited for alone; the loop ends once both are negative.
                fds[i].fd = -1;
            } else {
                bufs[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    child::close_fd(out_fd);
    child::close_fd(err_fd);
    return ending;
}

}  // namespace

// The order is fixed: start lp, start the writer, read both outputs to their ends, wait for lp,
// join the writer, and only then judge the result. `written` and `pdf` are used by the writer
// thread, so both must stay alive until the join.
quorvant_core::Result<std::string, std::string> submit_with_progress(
    std::span<const std::uint8_t> pdf, const Job& job, const std::atomic<bool>* stop,
    std::chrono::milliseconds limit) {
    const Command command{"lp", lp_args(job), {}};
    auto started =
        child::spawn(command, child::Stdio::Pipe, child::Stdio::Pipe, child::Stdio::Pipe);
    if (!started) return std::unexpected("the print spooler is not available: " + started.error());
    child::Child c = *started;

    Written written;
    std::thread writer;
    try {
        // Creating a thread can fail for lack of resources. lp is then already running, so it is
        // killed, its pipes are closed and it is waited for, which leaves no zombie process
        // behind.
        writer = std::thread(write_document, c.in, pdf, std::ref(written));
    } catch (const std::system_error& e) {
        ::kill(c.pid, SIGKILL);
        child::close_fd(c.in);
        (void)child::wait(c.pid);
        child::close_fd(c.out);
        child::close_fd(c.err);
        return std::unexpected("the print job could not be sent to the spooler: " +
                               child::os_text(e.code().value()));
    }
    c.in = -1;  // the writer owns it now

    std::string out, err;
    // Comes before the wait because lp could block on a full output pipe and then never exit.
    const Ending ending = read_both(c.pid, c.out, c.err, out, err, stop, limit, written.abandon);
    const auto status = child::wait(c.pid);
    writer.join();

    // Judged before the exit status: an lp killed by read_both did not exit normally and would
    // otherwise be reported as a refused job.
    if (ending == Ending::Stopped) return std::unexpected(std::string(kLpCancelled));
    if (ending == Ending::TimedOut) return std::unexpected(std::string(kLpNoAnswer));

    if (!status) {
        return std::unexpected("the print spooler is not available: " +
                               child::os_text(status.error()));
    }
    // Looked at before the writer's result: an lp that refuses a job may exit without reading all
    // of the document, and its own message says more than the broken pipe the writer then sees.
    // Death by a signal also ends up here.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        const std::string text = quorvant_core::utf8::lossy(err);
        const auto said = trim(text);
        if (said.empty()) return std::unexpected(std::string("the print job was refused"));
        return std::unexpected(std::string(said));
    }
    if (!written.finished) {
        return std::unexpected(std::string("the print job could not be sent to the spooler"));
    }
    if (written.error) {
        return std::unexpected("the print job could not be sent to the spooler: " + *written.error);
    }
    return job_message(out);
}

}  // namespace morvo_print
