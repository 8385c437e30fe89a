/*
 * Runs a private CUPS scheduler with two PDF queues that print into the spooler's own folder.
 * start() checks the machine, writes the configuration under root(), forks cupsd, polls it with
 * lpstat until it answers and then adds the queues. wait_for_output() finds a finished print by
 * comparing outputs() with an earlier list of the same kind. The process id and the instance
 * file's path are recorded as soon as they are known, so the destructor, through stop(), also
 * cleans up after a start that failed halfway.
 */
#include "quorvant_testkit/print_spooler.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quorvant_testkit {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kOptPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kNoOptPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
// The PDF printer reads its settings only from here, one file per instance named in the device
// address; the one file the spooler writes outside its own folder.
constexpr const char* kInstanceDir = "/etc/cups";
// Must match the file name start() builds, "cups-pdf-" plus an instance name beginning "qvtest",
// or remove_stale_instances() finds nothing.
constexpr std::string_view kInstancePrefix = "cups-pdf-qvtest";

// Tells apart spoolers of one process; the process id in the instance name tells apart processes.
std::atomic<int> g_instances{0};

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Instance files of test processes that are gone (killed before they could clean up).
void remove_stale_instances() {
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(kInstanceDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kInstancePrefix) || !name.ends_with(".conf")) continue;
        const std::string rest = name.substr(kInstancePrefix.size());
        const std::size_t x = rest.find('x');
        // The digits before the 'x' are the owner's process id: "4321x0.conf" gives 4321. Names
        // without digits there or without an 'x' are left alone.
        if (x == 0 || x == std::string::npos) continue;
        const long pid = std::strtol(rest.substr(0, x).c_str(), nullptr, 10);
        if (pid <= 0) continue;
        // Signal 0 only asks whether the process exists. Any failure but ESRCH, such as EPERM for
        // another user's process, means it does, and its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ec);
    }
}

// A TCP port on the loopback address that nothing listens on right now.
int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname() then tells which port it took.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(s);
    // Still 0 if a call failed, which start() reports as no free port.
    return port;
}

bool apparmor_enforces_backend() {
    std::ifstream in("/sys/kernel/security/apparmor/profiles");
    std::string line;
    while (std::getline(in, line)) {
        // Each line holds a profile's name and its mode in parentheses, so a profile in complain
        // mode does not count. If the list cannot be opened, the loop never runs and the answer is
        // false.
        if (line.find("cups-pdf") != std::string::npos &&
            line.find("(enforce)") != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// Gives the first reason this machine cannot run the spooler, or an empty string if there is none.
std::string PrintSpooler::missing() {
    if (::geteuid() != 0) {
        return "the private print spooler needs root: the PDF printer's backend runs only as root";
    }
    for (const char* path : {kCupsd, kLpadmin, kBackend, kOptPpd, kNoOptPpd}) {
        if (::access(path, F_OK) != 0) {
            return std::string(path) +
                   " is missing (scripts/setup installs cups-daemon and printer-driver-cups-pdf)";
        }
    }
    for (const char* tool : {"lp", "lpstat", "lpoptions", "pdfinfo"}) {
        if (!tool_exists(tool)) return std::string(tool) + " is not on the search path";
    }
    if (apparmor_enforces_backend()) {
        return "AppArmor enforces its profile for the PDF printer's backend, which keeps it out of "
               "the test's folders";
    }
    return {};
}

std::string PrintSpooler::server() const { return "127.0.0.1:" + std::to_string(port_); }

// Sets exactly one of missing, error and spooler. On each early return after sp is made, its
// destructor ends whatever was already started.
PrintSpooler::Started PrintSpooler::start() {
    Started started;
    started.missing = missing();
    if (!started.missing.empty()) return started;
    remove_stale_instances();

    std::unique_ptr<PrintSpooler> sp(new PrintSpooler());
    const std::string r = sp->root();
    ::chmod(r.c_str(), 0755);  // the scheduler's filters run as its unprivileged user
    for (const char* d : {"etc", "spool", "spool/tmp", "cache", "state", "log", "out", "pdfspool",
                          "home"}) {
        const std::string path = r + "/" + d;
        if (::mkdir(path.c_str(), 0755) != 0) {
            started.error = "cannot make " + path;
            return started;
        }
    }
    // Chosen before the files are written, since cupsd.conf and server() both contain it.
    sp->port_ = free_port();
    if (sp->port_ == 0) {
        started.error = "no free loopback port";
        return started;
    }

    write_file(r + "/etc/cups-files.conf",
               "SystemGroup root\n"
               "ServerRoot " + r + "/etc\n"
               "RequestRoot " + r + "/spool\n"
               "TempDir " + r + "/spool/tmp\n"
               "CacheDir " + r + "/cache\n"
               "StateDir " + r + "/state\n"
               "AccessLog " + r + "/log/access_log\n"
               "ErrorLog " + r + "/log/error_log\n"
               "PageLog " + r + "/log/page_log\n");
    // A loopback port and not only a socket: lpoptions -l connects to the printer address the
    // scheduler reports, which names a port.
    write_file(r + "/etc/cupsd.conf",
               "LogLevel info\n"
               "Listen 127.0.0.1:" + std::to_string(sp->port_) + "\n"
               "Browsing No\n"
               "WebInterface No\n"
               "DefaultAuthType None\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");

    // For process 4321 the first spooler is "qvtest4321x0", with its settings in
    // /etc/cups/cups-pdf-qvtest4321x0.conf.
    sp->instance_ = "qvtest" + std::to_string(::getpid()) + "x" + std::to_string(g_instances++);
    sp->instance_file_ = std::string(kInstanceDir) + "/cups-pdf-" + sp->instance_ + ".conf";
    write_file(sp->instance_file_, "Out " + r + "/out\n"
                                   "AnonDirName " + r + "/out\n"
                                   "Spool " + r + "/pdfspool\n"
                                   "Log " + r + "/log\n"
                                   "Label 0\n"
                                   "Grp root\n");

    // A default in the user's own lpoptions file would override the scheduler's default
    // destination; HOME keeps the test's own.
    sp->env_.set("CUPS_SERVER", sp->server())
        .set("CUPS_SERVERROOT", r + "/etc")
        .set("HOME", r + "/home")
        .unset("LPDEST")
        .unset("PRINTER");

    // Prepared before fork: the child may only make async-signal-safe calls.
    const std::string conf = r + "/etc/cupsd.conf", files = r + "/etc/cups-files.conf";
    const std::string log = r + "/log/cupsd_output";
    // Holds pointers into conf and files, which must therefore live until the exec. With -f cupsd
    // stays in the foreground, so the forked pid is the scheduler's own and waitpid() can follow
    // it.
    const char* argv[] = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        started.error = "fork failed";
        return started;
    }
    if (pid == 0) {
        // The scheduler ends with the thread that started it, also when the test dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl() took effect, no death signal would come; a changed
        // parent id reveals that.
        if (::getppid() != parent) ::_exit(127);
        // A signal mask survives exec, so a SIGTERM blocked in the test would stay blocked in the
        // scheduler and stop() would have to wait for its SIGKILL.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null >= 0) ::dup2(null, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(kCupsd, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    sp->pid_ = pid;

    bool running = false;
    // Up to 600 pauses of 50 ms, about 30 seconds plus the time lpstat itself takes.
    for (int i = 0; i < 600 && !running; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // The child is reaped here, so its id may be reused; -1 keeps stop() from signalling a
            // stranger.
            sp->pid_ = -1;
            started.error = "the scheduler ended at once: " + read_file(log) +
                            read_file(r + "/log/error_log");
            return started;
        }
        running = run_tool({"lpstat", "-r"}).out.find("scheduler is running") != std::string::npos;
        if (!running) sleep_ms(50);
    }
    if (!running) {
        started.error = "the scheduler did not answer: " + read_file(r + "/log/error_log");
        return started;
    }
    if (auto e = sp->add_queue("Office", kOptPpd, "Front office")) {
        started.error = *e;
        return started;
    }
    if (auto e = sp->add_queue("Lab", kNoOptPpd)) {
        started.error = *e;
        return started;
    }
    // The default destination can only be set once the Lab queue exists.
    if (auto e = sp->run({kLpadmin, "-d", "Lab"})) {
        started.error = *e;
        return started;
    }
    started.spooler = std::move(sp);
    return started;
}

// Returns nothing on success, else a message. argv must not be empty, as its first entry names the
// tool.
std::optional<std::string> PrintSpooler::run(const std::vector<std::string>& argv) const {
    const ToolResult r = run_tool(argv);
    if (r.exit_code == 0) return std::nullopt;
    return argv[0] + " failed: " + r.err;
}

std::optional<std::string> PrintSpooler::add_queue(const std::string& name, const std::string& ppd,
                                                   const std::string& description) {
    // The device address ends in the instance name, which is how the backend finds its settings
    // file; both queues share it and so one output folder. After -p, -E enables the queue and lets
    // it accept jobs; placed before, it would ask for encryption.
    std::vector<std::string> argv{kLpadmin, "-p", name, "-E", "-v", "cups-pdf:/" + instance_,
                                  "-P", ppd};
    if (!description.empty()) {
        argv.emplace_back("-D");
        argv.push_back(description);
    }
    return run(argv);
}

std::vector<std::string> PrintSpooler::outputs() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(out_dir(), ec)) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order; sorting makes the list repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// The list in before has to be taken before the job is sent. Files are compared by path alone, so
// a print that overwrites a listed file is not seen as new. A limit of zero returns nothing
// without looking.
std::optional<std::string> PrintSpooler::wait_for_output(const std::vector<std::string>& before,
                                                         std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const ToolResult pending = run_tool({"lpstat", "-o"});
        // A failed lpstat may print nothing too, so the exit code has to confirm that no job is
        // left.
        if (pending.exit_code == 0 && pending.out.empty()) {
            for (const auto& f : outputs()) {
                if (std::find(before.begin(), before.end(), f) != before.end()) continue;
                // A file pdfinfo cannot read yet is passed over and tried again in the next round.
                if (run_tool({"pdfinfo", f}).exit_code == 0) return f;
            }
        }
        sleep_ms(100);
    }
    return std::nullopt;
}

// Can run more than once: pid_ is -1 after the first time, and removing a file already gone is no
// error here.
void PrintSpooler::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool gone = false;
        // Allows about 10 seconds (200 times 50 ms) for an orderly end before SIGKILL.
        for (int i = 0; i < 200 && !gone; ++i) {
            const pid_t w = ::waitpid(pid_, &status, WNOHANG);
            // An error such as ECHILD means there is no child left to wait for, so it counts as
            // gone.
            gone = w == pid_ || (w < 0 && errno != EINTR);
            if (!gone) sleep_ms(50);
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    // Empty if start() failed before it named the instance.
    if (!instance_file_.empty()) {
        std::error_code ec;
        fs::remove(instance_file_, ec);
    }
}

PrintSpooler::~PrintSpooler() { stop(); }

}  // namespace quorvant_testkit
