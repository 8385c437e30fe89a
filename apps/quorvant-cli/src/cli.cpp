/*
 * Turns a command line into one call on a running window, and the answer into printed JSON and an
 * exit status. run picks the area and run_ui takes the global options; build then makes a Call
 * from the command's own arguments with split and the small parsers, without contacting the
 * window. Next run_ui reads the control file, checks the port's owner, connects and sends the
 * call, in that order, so a bad argument ends before a connection is tried. Errors travel as
 * values, Usage for arguments and CallError for the connection, until run_ui prints them and picks
 * the status.
 */
#include "quorvant_cli/cli.hpp"

#include "quorvant_cli/connection.hpp"
#include "quorvant_cli/control_file.hpp"
#include "quorvant_core/base64.hpp"
#include "quorvant_platform/dirs.hpp"

#include <fmt/format.h>
#include "quorvant_core/json.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <expected>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

namespace quorvant_cli {
namespace {

using nlohmann::json;

constexpr std::string_view kVersion = "quorvant-cli 0.15.0";

// Shared by the top help, the ui help and each command's help. The numbers must stay equal to
// those of Exit in cli.hpp, since nothing ties the two together.
constexpr std::string_view kExitStatuses =
    "Exit status:\n"
    "  0  done\n"
    "  1  the window refused the request (its message goes to standard error)\n"
    "  2  usage: unknown command, missing or malformed argument, bad JSON\n"
    "  3  no connection: the control file is missing, unsafe or stale, or the connection\n"
    "     was refused or closed\n"
    "  4  no answer in time (--timeout, 40 s unless given)\n";

// Ends with an empty line because run prints kExitStatuses straight after it.
constexpr std::string_view kTopHelp =
    "Usage: quorvant-cli <area> [arguments\u2026]\n"
    "\n"
    "Areas:\n"
    "  ui    inspect and drive a running Quorvant window (quorvant-cli ui --help)\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this and exit\n"
    "  --version    print the version and exit\n"
    "\n";

struct CommandInfo {
    std::string_view name;
    std::string_view usage;  // after the command's name
    std::string_view about;
};

// The table decides which names run_ui accepts and supplies the help, while build holds the
// behaviour. A new command needs both: without a row it is refused before build runs, and without
// a branch it falls through to build's last return. A line break inside an about text carries six
// spaces, to line up with the indent ui_help uses.
constexpr std::array kCommands = {
    CommandInfo{"state", "", "print the window's state"},
    CommandInfo{"inspect", "[--query T] [--role R] [--focused true|false] [--limit N]",
                "list the widgets of the window's accessibility tree"},
    CommandInfo{"click", "X Y | --id ID | --label T [--button primary|secondary|middle]",
                "click a point (in points) or a widget"},
    CommandInfo{"focus", "--id ID | --label T", "give a widget the keyboard focus"},
    CommandInfo{"move", "X Y", "move the pointer"},
    CommandInfo{"drag", "X0 Y0 X1 Y1 [--steps N] [--button B] [--modifiers M,\u2026]",
                "press at one point, move to the other and release"},
    CommandInfo{"type", "TEXT | --stdin",
                "type text; --stdin reads it from standard input without its last line feed.\n"
                "      Type passwords that way: every user of the machine can read a command line"},
    CommandInfo{"key", "KEY [--modifiers M,\u2026]",
                "press and release a key (A, Enter, Escape, ArrowDown, F5, \u2026; modifiers\n"
                "      alt, ctrl, shift, cmd)"},
    CommandInfo{"resize", "W H", "set the window's inner size in points"},
    CommandInfo{"command", "ID [--params JSON]", "run a command of the window by its id"},
    CommandInfo{"commands", "", "list the window's commands"},
    CommandInfo{"set", "KEY VALUE [--json]",
                "change a setting; with --json the value is JSON instead of text"},
    CommandInfo{"open", "PATH", "open a file (a relative path is taken from this folder)"},
    CommandInfo{"screenshot", "[--region X0,Y0,X1,Y1] [--out FILE]",
                "take a PNG of the window or a region of it (in points); --out writes the file\n"
                "      and prints its path in place of the image"},
    CommandInfo{"panel", "side|tools [--open true|false] [--width N]",
                "open, close or size the side panel or the tools pane"},
    CommandInfo{"dock-reset", "", "put the side panels back as they were at the start"},
    CommandInfo{"quit", "", "quit the window (it may ask to save first)"},
    CommandInfo{"call", "METHOD [PARAMS]", "send any method with a JSON params text unchanged"},
};

// Matches the whole name, with no abbreviations. The pointer leads into the constant table, so it
// stays valid for the program's life; null means an unknown name.
const CommandInfo* command_info(std::string_view name) {
    for (const auto& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::string ui_help() {
    std::string s =
        "Usage: quorvant-cli ui --control <file> [--timeout S] [--pretty] <command> "
        "[arguments\u2026]\n"
        "\n"
        "Drives a Quorvant window started with \"quorvant --control <file>\": the window writes\n"
        "the file, which tells quorvant-cli where it listens and how to sign in.\n"
        "\n"
        "Commands:\n";
    for (const auto& c : kCommands) {
        // The middle placeholder is a space only when there is usage text, so "state" gets no
        // trailing blank while "move" becomes "  move X Y".
        s += fmt::format("  {}{}{}\n      {}\n", c.name, c.usage.empty() ? "" : " ", c.usage,
                         c.about);
    }
    s +=
        "\n"
        "Options:\n"
        "  --control <file>   the control file the window wrote\n"
        "  --timeout S        seconds to wait for the window (default 40)\n"
        "  --pretty           indent the JSON output\n"
        "  -h, --help         print this and exit; after a command, that command's help\n"
        "\n"
        "The result is printed as one line of JSON.\n"
        "\n";
    s += kExitStatuses;
    return s;
}

std::string command_help(const CommandInfo& c) {
    return fmt::format(
        "Usage: quorvant-cli ui --control <file> {}{}{}\n\n  {}\n\n{}", c.name,
        c.usage.empty() ? "" : " ", c.usage, c.about, kExitStatuses);
}

// An error in the arguments, kept apart from CallError so that it ends with kUsage. The message is
// one line without the program's name, which usage() puts in front.
struct Usage {
    std::string message;
};

// What a command sends.
struct Call {
    std::string method;
    json params;                      // when no raw text is given
    std::optional<std::string> text;  // "call": the params as the user wrote them
    std::optional<std::string> out;   // "screenshot --out": the file to write
};

// Accepts the text only if from_chars consumes it whole: "12.5" gives 12.5, while "12px", "", " 3"
// and "+3" give nothing. from_chars also reads "inf" and "nan", which JSON cannot hold, hence the
// isfinite test.
std::optional<double> number(std::string_view s) {
    double v = 0;
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// For counts, where a fraction makes no sense: "3.0" stops at the point and is refused, as is a
// value beyond 64 bits. Negative values pass, so callers check the range.
std::optional<std::int64_t> integer(std::string_view s) {
    std::int64_t v = 0;
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// A number as JSON: whole numbers as integers, so "1440" is sent as 1440.
json number_json(double v) {
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the cast cannot
    // overflow. 12.5 fails the trunc comparison and stays a double; a whole number of 9.0e15 or
    // more stays one too.
    if (std::abs(v) < 9.0e15 && v == std::trunc(v)) return json(static_cast<std::int64_t>(v));
    return json(v);
}

// The arguments of one command: positionals, and --options with a value or as a flag.
struct Args {
    std::vector<std::string> positional;
    // Keyed by the option's name without its dashes, so "--query T" is stored as "query".
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    // Null means the option was not given, which differs from an option given with an empty text.
    // The pointer leads into the map, so it must not outlive the Args.
    const std::string* value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    }
};

// Sorts arguments into the three members of Args; positionals and options may be mixed in any
// order. The two lists name the options this command knows, without dashes. Values are not
// interpreted here, and the number of positionals is left to the caller.
std::expected<Args, Usage> split(const std::string& command, const std::vector<std::string>& args,
                                 std::initializer_list<std::string_view> with_value,
                                 std::initializer_list<std::string_view> flags) {
    Args a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        // Needs two dashes and at least one more character. "-5" is therefore a positional, which
        // lets coordinates be negative, and so is a bare "--". The form "--limit=5" is not
        // supported: its name would be "limit=5", an unknown option.
        if (s.size() > 2 && s.starts_with("--")) {
            const std::string name = s.substr(2);
            if (std::find(with_value.begin(), with_value.end(), name) != with_value.end()) {
                if (i + 1 >= args.size()) {
                    return std::unexpected(Usage{fmt::format("{}: {} needs a value", command, s)});
                }
                if (a.values.contains(name)) {
                    return std::unexpected(Usage{fmt::format("{}: {} is given twice", command, s)});
                }
                // The next argument is the value whatever it looks like, so "--label --x" looks
                // for the label "--x". Stepping i here keeps the loop from reading the value again
                // as an argument.
                a.values[name] = args[++i];
            } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
                // Unlike an option with a value, a repeated flag is accepted, since saying it
                // twice changes nothing.
                a.flags.insert(name);
            } else {
                return std::unexpected(Usage{fmt::format("{}: unknown option {}", command, s)});
            }
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

std::expected<bool, Usage> boolean(const std::string& command, const std::string& option,
                                   const std::string& v) {
    if (v == "true") return true;
    if (v == "false") return false;
    return std::unexpected(Usage{fmt::format("{}: --{} must be true or false", command, option)});
}

// Splits at commas: "ctrl,shift" gives ["ctrl","shift"]. The names go on as written, without a
// check. No option gives nullopt, so the caller leaves the key out; an empty value gives an empty
// array.
std::optional<json> modifiers(const Args& a) {
    const std::string* m = a.value("modifiers");
    if (!m) return std::nullopt;
    json list = json::array();
    std::string_view rest = *m;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        list.push_back(std::string(rest.substr(0, comma)));
        // After the last name there is no comma, and npos + 1 would wrap to 0 and keep the loop
        // running for ever. A trailing comma instead leaves rest empty, so "ctrl," gives just
        // ["ctrl"].
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return list;
}

// Adds "button" to params only when the option was given and leaves the choice to the window
// otherwise.
std::expected<void, Usage> button(const std::string& command, const Args& a, json& params) {
    if (const std::string* b = a.value("button")) {
        if (*b != "primary" && *b != "secondary" && *b != "middle") {
            return std::unexpected(
                Usage{fmt::format("{}: --button must be primary, secondary or middle", command)});
        }
        params["button"] = *b;
    }
    return {};
}

// Converts the texts in order and stops at the first bad one; "move 10 abc" gives: move: X and Y
// must be numbers, not "abc". The result has as many entries as texts, so callers that index it
// check the count beforehand.
std::expected<std::vector<double>, Usage> numbers(const std::string& command,
                                                  const std::vector<std::string>& texts,
                                                  std::string_view what) {
    std::vector<double> out;
    for (const auto& t : texts) {
        auto v = number(t);
        if (!v) {
            return std::unexpected(Usage{fmt::format("{}: {} must be numbers, not \"{}\"", command, what, t)});
        }
        out.push_back(*v);
    }
    return out;
}

// Answers a wrong number or mix of arguments with the command's form from the table, as in "usage:
// move X Y".
Usage wrong_count(const std::string& command) {
    const CommandInfo* c = command_info(command);
    return Usage{fmt::format("usage: {} {}", command, c ? c->usage : "")};
}

std::expected<json, Usage> parse_json(const std::string& command, std::string_view what,
                                      const std::string& text) {
    // The null callback and the false turn off exceptions: bad text comes back as a discarded
    // value, which must be tested before use. Trailing text after a complete value also counts as
    // bad.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        return std::unexpected(Usage{fmt::format("{}: {} is not JSON", command, what)});
    }
    return j;
}

// Returns from the enclosing function with the error when expr fails and otherwise goes on,
// dropping the value. It suits checks that yield nothing; a result that is needed later has to be
// kept in a variable and tested by hand. The do/while makes it a single statement.
#define QV_CLI_TRY(expr)                                       \
    do {                                                       \
        if (auto _r = (expr); !_r) return std::unexpected(_r.error()); \
    } while (0)

// The call a command makes, or what is wrong with its arguments.
std::expected<Call, Usage> build(const std::string& command, const std::vector<std::string>& args,
                                 std::istream& in) {
    Call call;
    call.params = json::object();
    // An alias of call.params, not a copy: the branches fill p, and setting call.params to null
    // changes p as well.
    json& p = call.params;
    // Checks the exact number of positionals. It must run before a branch indexes a.positional,
    // because the indexing itself is unchecked.
    auto positional = [&](const Args& a, std::size_t n) -> std::expected<void, Usage> {
        if (a.positional.size() != n) return std::unexpected(wrong_count(command));
        return {};
    };
    if (command == "state" || command == "commands" || command == "dock-reset" ||
        command == "quit") {
        auto a = split(command, args, {}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 0));
        // The last case stands for "dock-reset" only because the condition above lets four names
        // in; a fifth name added there needs its own case here.
        call.method = command == "state"      ? "ui.state"
                      : command == "commands" ? "ui.commands"
                      : command == "quit"     ? "ui.quit"
                                              : "ui.dock.reset";
        // These methods take no arguments, so the empty object prepared above gives way to null.
        call.params = nullptr;
        return call;
    }
    if (command == "inspect") {
        auto a = split(command, args, {"query", "role", "focused", "limit"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 0));
        call.method = "ui.inspect";
        // Each filter is sent only if given, so the window can tell an absent filter from an empty
        // one.
        if (auto* q = a->value("query")) p["query"] = *q;
        if (auto* r = a->value("role")) p["role"] = *r;
        if (auto* f = a->value("focused")) {
            auto b = boolean(command, "focused", *f);
            if (!b) return std::unexpected(b.error());
            p["focused"] = *b;
        }
        if (auto* l = a->value("limit")) {
            auto n = integer(*l);
            // "--limit -1" gets this far because split takes any text as a value; the sign is
            // refused here. 0 is allowed and sent.
            if (!n || *n < 0) {
                return std::unexpected(Usage{"inspect: --limit must be a whole number of 0 or more"});
            }
            p["limit"] = *n;
        }
        return call;
    }
    if (command == "click") {
        auto a = split(command, args, {"id", "label", "button"}, {});
        if (!a) return std::unexpected(a.error());
        call.method = "ui.click";
        // Counts the ways of naming the target: a point, an id or a label. Exactly one must be
        // used, so "click 10 20 --id ok" counts 2 and "click --button middle" counts 0, and both
        // are refused. Positionals count once however many there are; their number is checked
        // below.
        const int forms = (a->positional.empty() ? 0 : 1) + (a->value("id") ? 1 : 0) +
                          (a->value("label") ? 1 : 0);
        if (forms != 1) return std::unexpected(wrong_count(command));
        if (!a->positional.empty()) {
            QV_CLI_TRY(positional(*a, 2));
            auto xy = numbers(command, a->positional, "X and Y");
            if (!xy) return std::unexpected(xy.error());
            p["x"] = number_json((*xy)[0]);
            p["y"] = number_json((*xy)[1]);
        } else if (auto* id = a->value("id")) {
            p["id"] = *id;
        } else {
            // The pointer cannot be null here: forms is 1, and the point and the id have been
            // ruled out.
            p["label"] = *a->value("label");
        }
        QV_CLI_TRY(button(command, *a, p));
        return call;
    }
    if (command == "focus") {
        auto a = split(command, args, {"id", "label"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 0));
        // Both sides are equal when neither or both options are given, and either case is refused;
        // what remains is exactly one.
        if ((a->value("id") != nullptr) == (a->value("label") != nullptr)) {
            return std::unexpected(wrong_count(command));
        }
        call.method = "ui.focus";
        if (auto* id = a->value("id")) p["id"] = *id;
        if (auto* l = a->value("label")) p["label"] = *l;
        return call;
    }
    if (command == "move" || command == "resize") {
        auto a = split(command, args, {}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 2));
        auto v = numbers(command, a->positional, command == "move" ? "X and Y" : "W and H");
        if (!v) return std::unexpected(v.error());
        call.method = command == "move" ? "ui.move" : "ui.resize";
        // One branch serves two commands with the same shape: "move 10 20" sends x and y, "resize
        // 800 600" sends width and height. Sizes are not checked for sign here.
        p[command == "move" ? "x" : "width"] = number_json((*v)[0]);
        p[command == "move" ? "y" : "height"] = number_json((*v)[1]);
        return call;
    }
    if (command == "drag") {
        auto a = split(command, args, {"steps", "button", "modifiers"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 4));
        auto v = numbers(command, a->positional, "X0 Y0 X1 Y1");
        if (!v) return std::unexpected(v.error());
        call.method = "ui.drag";
        // The four numbers become two points: "drag 0 0 100 50.5" sends from [0,0] and to
        // [100,50.5].
        p["from"] = json::array({number_json((*v)[0]), number_json((*v)[1])});
        p["to"] = json::array({number_json((*v)[2]), number_json((*v)[3])});
        if (auto* s = a->value("steps")) {
            auto n = integer(*s);
            if (!n || *n < 0) {
                return std::unexpected(Usage{"drag: --steps must be a whole number of 0 or more"});
            }
            p["steps"] = *n;
        }
        QV_CLI_TRY(button(command, *a, p));
        if (auto m = modifiers(*a)) p["modifiers"] = *m;
        return call;
    }
    if (command == "type") {
        auto a = split(command, args, {}, {"stdin"});
        if (!a) return std::unexpected(a.error());
        call.method = "ui.type";
        // With --stdin a TEXT argument is refused, so there is never a question of which text to
        // send. Input is read to its end before anything is sent, spaces and line breaks included.
        if (a->flags.contains("stdin")) {
            QV_CLI_TRY(positional(*a, 0));
            std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Takes off a single line end, the one that echo or an editor adds: "abc\n\n" keeps
            // one line feed. The pair "\r\n" is tested first, or its carriage return would stay in
            // the text.
            if (text.ends_with("\r\n")) {
                text.resize(text.size() - 2);
            } else if (text.ends_with('\n')) {
                text.pop_back();
            }
            p["text"] = std::move(text);
        } else {
            // TEXT must be one argument, so a text with spaces needs quotes in the shell. One that
            // starts with two dashes, such as "--x", is taken for an option by split and has to
            // come through --stdin.
            QV_CLI_TRY(positional(*a, 1));
            p["text"] = a->positional[0];
        }
        return call;
    }
    if (command == "key") {
        auto a = split(command, args, {"modifiers"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 1));
        call.method = "ui.key";
        p["key"] = a->positional[0];
        if (auto m = modifiers(*a)) p["modifiers"] = *m;
        return call;
    }
    if (command == "command") {
        auto a = split(command, args, {"params"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 1));
        call.method = "ui.command";
        p["id"] = a->positional[0];
        if (auto* t = a->value("params")) {
            auto j = parse_json(command, "--params", *t);
            if (!j) return std::unexpected(j.error());
            // The parsed value is nested in the request, so the window receives an object or
            // number rather than a string that holds JSON.
            p["params"] = std::move(*j);
        }
        return call;
    }
    if (command == "set") {
        auto a = split(command, args, {}, {"json"});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 2));
        call.method = "ui.set";
        p["key"] = a->positional[0];
        // Without --json the value is sent as a string: "set k true" sends "true" in quotes, while
        // "set k true --json" sends the boolean. VALUE is a positional either way, so the flag may
        // stand before or after it.
        if (a->flags.contains("json")) {
            auto j = parse_json(command, "VALUE", a->positional[1]);
            if (!j) return std::unexpected(j.error());
            p["value"] = std::move(*j);
        } else {
            p["value"] = a->positional[1];
        }
        return call;
    }
    if (command == "open") {
        auto a = split(command, args, {}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 1));
        // The window's working folder is not this one: the path goes as an absolute one.
        auto abs = quorvant_platform::dirs::lexical_absolute(a->positional[0]);
        if (!abs) return std::unexpected(Usage{"open: PATH must name a file"});
        call.method = "ui.open";
        p["path"] = abs->string();
        return call;
    }
    if (command == "screenshot") {
        auto a = split(command, args, {"region", "out"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 0));
        call.method = "ui.screenshot";
        if (auto* r = a->value("region")) {
            std::vector<std::string> parts;
            std::string_view rest = *r;
            // Splits at each comma and keeps empty parts, unlike modifiers: "1,2,3," gives four
            // parts whose last is empty, and numbers refuses that. "1,2,3" gives three and fails
            // the count.
            for (;;) {
                const auto comma = rest.find(',');
                parts.emplace_back(rest.substr(0, comma));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            auto v = parts.size() == 4 ? numbers(command, parts, "--region's X0,Y0,X1,Y1")
                                       : std::expected<std::vector<double>, Usage>(std::unexpected(
                                             Usage{"screenshot: --region must be X0,Y0,X1,Y1"}));
            if (!v) return std::unexpected(v.error());
            json region = json::array();
            for (double x : *v) region.push_back(number_json(x));
            p["region"] = std::move(region);
        }
        if (auto* o = a->value("out")) {
            // Refused here, before the window is asked, rather than after a picture has been taken
            // that has nowhere to go.
            if (o->empty()) return std::unexpected(Usage{"screenshot: --out must name a file"});
            // Kept out of params because this program writes the file; the window is not told of
            // it.
            call.out = *o;
        }
        // With no region there is nothing to send, so the params become null as for "state". This
        // has to come after the region is stored in p.
        if (p.empty()) call.params = nullptr;
        return call;
    }
    if (command == "panel") {
        auto a = split(command, args, {"open", "width"}, {});
        if (!a) return std::unexpected(a.error());
        QV_CLI_TRY(positional(*a, 1));
        if (a->positional[0] != "side" && a->positional[0] != "tools") {
            return std::unexpected(Usage{"panel: the panel must be side or tools"});
        }
        call.method = "ui.panel";
        // Both options are optional: without them just the panel's name is sent.
        p["panel"] = a->positional[0];
        if (auto* o = a->value("open")) {
            auto b = boolean(command, "open", *o);
            if (!b) return std::unexpected(b.error());
            p["open"] = *b;
        }
        if (auto* w = a->value("width")) {
            auto n = number(*w);
            if (!n) return std::unexpected(Usage{"panel: --width must be a number"});
            // The width may be a fraction, unlike --limit and --steps; "250" still goes out as an
            // integer.
            p["width"] = number_json(*n);
        }
        return call;
    }
    if (command == "call") {
        // Everything after METHOD is its params, even text that looks like an option.
        if (args.empty() || args.size() > 2) return std::unexpected(wrong_count(command));
        call.method = args[0];
        call.params = nullptr;
        if (args.size() == 2) {
            // Parsed only to find out whether it is JSON, which call_text requires of its caller.
            // The parsed value is dropped and the user's own text is sent, so key order and the
            // spelling of numbers stay as written.
            auto j = parse_json(command, "PARAMS", args[1]);
            if (!j) return std::unexpected(j.error());
            call.text = args[1];
        }
        return call;
    }
    // run_ui has already refused names that are not in kCommands, so from there this is reached
    // only by a command that has a row but no branch.
    return std::unexpected(Usage{fmt::format("unknown command \"{}\"", command)});
}
#undef QV_CLI_TRY

// Code 0 marks a failure of the connection itself, split by timed_out into status 4 or 3. Among
// the codes sent by the window, -32000 gives 1 and -32002 gives 4; any other code gives 3.
int exit_for(const CallError& e) {
    if (e.code == 0) return e.timed_out ? kNoAnswer : kNoConnection;
    if (e.code == -32000) return kRefused;
    if (e.code == -32002) return kNoAnswer;
    return kNoConnection;
}

std::string call_error_text(const CallError& e, std::chrono::milliseconds timeout) {
    if (e.code == 0 && e.timed_out) {
        // Rounds up to whole seconds, so 1500 ms reads as 2 s and 40000 ms as 40 s, and a short
        // timeout never reads as 0 s.
        return fmt::format("no answer from the window within {} s",
                           (timeout.count() + 999) / 1000);
    }
    // The system's texts ("Connection refused") need saying what failed; ours say it.
    if (e.code == 0 && !e.message.starts_with("the window")) {
        return fmt::format("no connection to the window: {}", e.message);
    }
    return e.message;
}

// Writes `bytes` to `path` through a temporary sibling renamed over it, so that a reader
// never sees half a file and a failure leaves nothing behind.
std::expected<void, std::string> write_file(const std::string& path,
                                            const std::vector<std::uint8_t>& bytes) {
    const auto slash = path.rfind('/');
    // Keeps the slash, so "out/a.png" gives "out/" and "a.png", and "/a.png" gives "/" rather than
    // an empty folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(fmt::format("cannot write {}: not a file name", path));
    }
    // "out/a.png" becomes "out/.a.png.XXXXXX"; a name that already starts with a dot gets no
    // second one. The file must be in the target's folder because rename does not work across file
    // systems.
    std::string tmp = fmt::format("{}{}{}.XXXXXX", slash == std::string::npos ? "" : folder,
                                  name.front() == '.' ? "" : ".", name);
    // mkstemp replaces the X's in tmp itself and creates the file, so tmp holds the real name from
    // here on.
    const int fd = ::mkstemp(tmp.data());
    // Takes the error as an argument because later system calls may change errno.
    auto fail = [&](int err) {
        return std::unexpected(fmt::format("cannot write {}: {}", path,
                                           std::error_code(err, std::system_category()).message()));
    };
    if (fd < 0) return fail(errno);
    // The mask can be read only by setting it, so it is put back at once. It belongs to the whole
    // process: a file created by another thread between the two calls would get no mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::size_t done = 0;
    int err = 0;
    // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
    // simply repeated. Empty input skips the loop and gives an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file for its owner alone. This gives it the permissions of an ordinary
    // new file: with a mask of 022, 0666 becomes 0644.
    if (err == 0 && ::fchmod(fd, 0666 & ~mask) != 0) err = errno;
    // From here each step runs only if the ones before succeeded, and err keeps the first failure.
    // fsync comes before rename so that the new name does not appear ahead of the contents on
    // disk.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Closes the descriptor even after a failure, and reports a close error only if there is no
    // earlier one.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return fail(err);
    }
    return {};
}

struct Options {
    std::optional<std::string> control;
    // The help texts state these 40 seconds in words, in ui_help and kExitStatuses, and must
    // change with it.
    std::chrono::milliseconds timeout = std::chrono::seconds(40);
    bool pretty = false;
};

// Prints the message with the help command to try, as in "quorvant-cli: no area given
// (quorvant-cli --help)", and returns kUsage so that callers can return it directly.
int usage(std::ostream& err, const std::string& message, std::string_view help) {
    err << "quorvant-cli: " << message << " (" << help << ")\n";
    return kUsage;
}

int run_ui(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
    Options o;
    std::size_t i = 0;
    // Tries one argument as a global option, with three outcomes: nullopt means it is not one, an
    // empty string means it was taken, and other text is the error. For an option with a value it
    // moves k onto that value, so the caller's loop steps past it. A repeated option replaces the
    // earlier value.
    auto take_global = [&](const std::string& a, std::size_t& k,
                           const std::vector<std::string>& list) -> std::optional<std::string> {
        if (a == "--pretty") {
            o.pretty = true;
            return std::string();
        }
        if (a == "--control" || a == "--timeout") {
            if (k + 1 >= list.size()) return fmt::format("{} needs a value", a);
            const std::string& v = list[++k];
            if (a == "--control") {
                o.control = v;
            } else {
                auto s = number(v);
                // Accepts more than 0 and up to 86400 seconds, which also keeps the conversion to
                // milliseconds far from overflow.
                if (!s || *s <= 0 || *s > 86400) {
                    return std::string("--timeout must be a number of seconds above 0");
                }
                // Rounds up, so 0.0001 s becomes 1 ms instead of 0; 1.5 s is 1500 ms.
                o.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*s * 1000)));
            }
            return std::string();
        }
        return std::nullopt;
    };
    // Reads the options before the command and stops with i on the first argument that has no
    // leading dash, the command's name.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << ui_help();
            return kDone;
        }
        auto g = take_global(a, i, args);
        if (g && !g->empty()) return usage(err, *g, "quorvant-cli ui --help");
        if (g) continue;
        if (a.starts_with("-")) return usage(err, fmt::format("unknown option {}", a), "quorvant-cli ui --help");
        break;
    }
    if (i >= args.size()) return usage(err, "no command given", "quorvant-cli ui --help");
    const std::string command = args[i];
    const CommandInfo* info = command_info(command);
    if (!info) {
        return usage(err, fmt::format("unknown command \"{}\"", command), "quorvant-cli ui --help");
    }
    std::vector<std::string> rest;
    for (std::size_t k = i + 1; k < args.size(); ++k) {
        const std::string& a = args[k];
        // For "call" help is recognised only directly after the command. Once METHOD is there,
        // "-h" is passed on as PARAMS, and build then refuses it as bad JSON.
        if (command != "call" || rest.empty()) {
            if (a == "-h" || a == "--help") {
                out << command_help(*info);
                return kDone;
            }
        }
        // Global options may also follow the command and are taken out before build sees the rest.
        // "call" is the exception, as its arguments go on untouched, so --control and --timeout
        // must come before it.
        if (command != "call") {
            auto g = take_global(a, k, args);
            if (g && !g->empty()) return usage(err, *g, "quorvant-cli ui --help");
            if (g) continue;
        }
        rest.push_back(a);
    }
    const std::string help = fmt::format("quorvant-cli ui {} --help", command);
    // Comes before the check for --control, so "ui move 1" reports the wrong count first. For
    // "type --stdin" this is also where standard input is read.
    auto call = build(command, rest, in);
    if (!call) return usage(err, call.error().message, help);
    if (!o.control) return usage(err, "--control <file> is required", help);

    auto file = read_control_file(*o.control);
    if (!file) {
        err << "quorvant-cli: " << file.error() << "\n";
        return kNoConnection;
    }
    // Must stay ahead of Connection::open, which sends the token to the port.
    if (auto owner = check_port_owner(*file, *o.control); !owner) {
        err << "quorvant-cli: " << owner.error() << "\n";
        return kNoConnection;
    }
    // The clock starts after standard input has been read, so slow typing or a slow pipe does not
    // use up the timeout.
    const auto start = std::chrono::steady_clock::now();
    auto connection = Connection::open(file->port, file->token, o.timeout);
    // Overwrites this copy of the token once open has returned, ahead of the error branch so that
    // it happens on both paths.
    file->token.assign(file->token.size(), '0');
    if (!connection) {
        err << "quorvant-cli: " << call_error_text(connection.error(), o.timeout) << "\n";
        return exit_for(connection.error());
    }
    // Connecting and waiting share one timeout: with 2000 ms given and 300 ms spent on connecting,
    // 1700 ms remain. The lower bound of 1 ms keeps zero or a negative time from reaching the
    // call.
    const auto left = std::max(std::chrono::milliseconds(1),
                               o.timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start));
    // The raw text wins when it is set, which happens only for "call" with PARAMS; params is null
    // in that case.
    auto result = call->text ? connection->call_text(call->method, *call->text, left)
                             : connection->call(call->method, call->params, left);
    if (!result) {
        err << "quorvant-cli: " << call_error_text(result.error(), o.timeout) << "\n";
        return exit_for(result.error());
    }
    json value = std::move(*result);
    if (call->out) {
        // Tests for an object first because the answer may be any JSON value. png points into
        // value, so it is used up before the erase below.
        const json* png = value.is_object() && value.contains("png_base64") ? &value["png_base64"] : nullptr;
        std::optional<std::vector<std::uint8_t>> bytes;
        if (png && png->is_string()) bytes = quorvant_core::base64::decode(png->get<std::string>());
        // Covers a missing key, a value that is not a string and text that does not decode; no
        // file has been touched at this point.
        if (!bytes) {
            err << "quorvant-cli: the window's screenshot answer holds no PNG\n";
            return kNoConnection;
        }
        if (auto w = write_file(*call->out, *bytes); !w) {
            err << "quorvant-cli: " << w.error() << "\n";
            return kRefused;
        }
        // The image gives way to the path of the file, so the printed line stays short; other
        // members of the answer are kept.
        value.erase("png_base64");
        auto abs = quorvant_platform::dirs::lexical_absolute(*call->out);
        value["path"] = abs ? abs->string() : *call->out;
    }
    // An indent of -1 means a single line. Text outside ASCII is printed as it is, and invalid
    // UTF-8 is replaced, where the default handler would throw.
    out << value.dump(o.pretty ? 2 : -1, ' ', false, json::error_handler_t::replace) << "\n";
    return kDone;
}

}  // namespace

// Only the first argument is looked at here, so whatever follows --help or --version is ignored.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
    if (args.empty()) return usage(err, "no area given", "quorvant-cli --help");
    const std::string& first = args[0];
    if (first == "-h" || first == "--help") {
        out << kTopHelp << kExitStatuses;
        return kDone;
    }
    if (first == "--version") {
        out << kVersion << "\n";
        return kDone;
    }
    if (first != "ui") {
        return usage(err, fmt::format("unknown area \"{}\"", first), "quorvant-cli --help");
    }
    // The empty case has returned above, so begin() + 1 is at most end(); "ui" alone passes an
    // empty list, which run_ui reports as no command given.
    return run_ui(std::vector<std::string>(args.begin() + 1, args.end()), in, out, err);
}

}  // namespace quorvant_cli
