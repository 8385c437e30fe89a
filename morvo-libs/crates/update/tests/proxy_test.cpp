// The proxy choice: addresses from the environment, the desktop's settings through the real
// gsettings over a private settings file, and stand-in settings tools for what gsettings itself
// would never print.

#include "morvo_update/proxy.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

#include "proxy_pick.hpp"

#include <signal.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace proxy_test {

namespace {

namespace fs = std::filesystem;
namespace proxy = morvo_update::proxy;
using proxy::Protocol;
using testing::ElementsAre;
using testing::ElementsAreArray;

const char* const kProxyVariables[] = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY", "https_proxy",
                                       "HTTP_PROXY", "http_proxy", "NO_PROXY",    "no_proxy"};

// No proxy variables, and a settings tool that notes whether it ran.
struct Clean {
    quorvant_testkit::ScopedEnv env;
    quorvant_testkit::TempDir dir;
    std::string tool;
    Clean() {
        for (const char* name : kProxyVariables)
            env.unset(name);
        tool = quorvant_testkit::write_script(dir.path(), "settings",
                                              "touch '" + dir.file("ran") + "'");
    }
    bool tool_ran() const { return fs::exists(dir.file("ran")); }
};

std::string describe(const std::optional<proxy::Proxy>& p) {
    if (!p) return "direct";
    std::string out = fmt::format("{} {}:{}", proxy::protocol_name(p->protocol), p->host, p->port);
    if (p->user) out += " user=" + *p->user;
    if (p->password) out += " password=" + *p->password;
    return out;
}

TEST(ProxyAddress, ReadsSchemesCredentialsAndPorts) {
    const std::pair<const char*, const char*> rows[] = {
        {"http://proxy.example:8080", "HTTP proxy.example:8080"},
        {"proxy.example", "HTTP proxy.example:80"},
        {"  proxy.example:3128/  ", "HTTP proxy.example:3128"},
        {"HTTPS://secure.example", "HTTPS secure.example:443"},
        {"socks4://s.example", "SOCKS4 s.example:1080"},
        {"socks4a://s.example", "SOCKS4a s.example:1080"},
        {"socks5://s.example", "SOCKS5 s.example:1080"},
        {"Socks5h://u:p%40ss@s.example:1081/any/path",
         "SOCKS5h s.example:1081 user=u password=p@ss"},
        {"http://a:b@c@h.example", "HTTP h.example:80 user=a password=b@c"},
        {"http://only-user@h.example:1", "HTTP h.example:1 user=only-user"},
        {"http://h.example:", "HTTP h.example:80"},
        {"http://10.0.0.1:3128", "HTTP 10.0.0.1:3128"},
        {"http://[::1]:3128", "HTTP [::1]:3128"},
        {"[fe80::1]", "HTTP [fe80::1]:80"},
        // Not addresses.
        {"", "direct"},
        {"ftp://h.example", "direct"},
        {"http://", "direct"},
        {"http://h.example:0", "direct"},
        {"http://h.example:65536", "direct"},
        {"http://h.example:80a", "direct"},
        {"http://h ost", "direct"},
        {"h.example:1:2", "direct"},
        {"http://[::1", "direct"},
        {"http://[nope]:80", "direct"},
        {"http://[::1]x", "direct"},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describe(proxy::read_address(text)), want);
    }
    // A huge value is no address, and reading it is quick.
    EXPECT_FALSE(proxy::read_address("http://" + std::string(1 << 20, 'a')));
    EXPECT_FALSE(proxy::read_address(std::string(1 << 20, ':')));
}

TEST(ProxyAddress, BuildChecksTheHostAndReadsTheEntries) {
    const std::vector<std::string> entries = {"a.example", " b.example ", "", "c d", "x,y", "*"};
    auto built = proxy::build(Protocol::Socks5, "::1", 1080, "u", "p", entries);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(describe(*built), "SOCKS5 [::1]:1080 user=u password=p");
    EXPECT_THAT(built->no_proxy, ElementsAre("a.example", "b.example", "*"));
    const std::pair<const char*, std::uint16_t> refused[] = {
        {"proxy.example:3128", 3128}, {"", 80}, {"pro xy", 80}, {"[::1", 80}, {"p.example", 0}};
    for (const auto& [host, port] : refused) {
        SCOPED_TRACE(host);
        built = proxy::build(Protocol::Http, host, port, std::nullopt, std::nullopt, {});
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), port == 0 ? "the proxy port is 0"
                                           : "the proxy host is not a host name or address");
    }
}

TEST(ProxyPick, FromTheEnvironment) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, std::string>> env;
        const char* want;
        std::vector<std::string> no_proxy;
    };
    const std::vector<std::string> loopback = {"localhost", "127.0.0.1", "[::1]"};
    const std::vector<Row> rows = {
        {"HTTPS_PROXY with NO_PROXY",
         {{"HTTPS_PROXY", "http://proxy.example:8080"}, {"NO_PROXY", "a.example, b.example,"}},
         "HTTP proxy.example:8080",
         {"a.example", "b.example", "localhost", "127.0.0.1", "[::1]"}},
        {"an empty NO_PROXY hides no_proxy",
         {{"HTTPS_PROXY", "proxy.example:8080"}, {"NO_PROXY", ""}, {"no_proxy", "x.example"}},
         "HTTP proxy.example:8080",
         loopback},
        {"no_proxy without NO_PROXY",
         {{"http_proxy", "proxy.example"}, {"no_proxy", " x.example ,,*.y.example"}},
         "HTTP proxy.example:80",
         {"x.example", "*.y.example", "localhost", "127.0.0.1", "[::1]"}},
        {"no_proxy when NO_PROXY is not UTF-8",
         {{"http_proxy", "proxy.example"}, {"NO_PROXY", "bad\xff"}, {"no_proxy", "x.example"}},
         "HTTP proxy.example:80",
         {"x.example", "localhost", "127.0.0.1", "[::1]"}},
        {"entries the reader can't take are left out",
         {{"http_proxy", "proxy.example"}, {"NO_PROXY", "a b, ok.example, tab\there"}},
         "HTTP proxy.example:80",
         {"ok.example", "localhost", "127.0.0.1", "[::1]"}},
        {"an unreadable ALL_PROXY falls through",
         {{"ALL_PROXY", "ftp://nope"}, {"HTTPS_PROXY", "https://s.example"}},
         "HTTPS s.example:443",
         loopback},
        {"a value that is not UTF-8 is passed over",
         {{"ALL_PROXY", "http://b\xe9.example"}, {"HTTP_PROXY", "h.example:1"}},
         "HTTP h.example:1",
         loopback},
        {"a 1 MB ALL_PROXY is passed over",
         {{"ALL_PROXY", std::string(1 << 20, 'a')}, {"HTTPS_PROXY", "s.example:2"}},
         "HTTP s.example:2",
         loopback},
        {"the variables in order",
         {{"http_proxy", "http://6.example"},
          {"HTTP_PROXY", "http://5.example"},
          {"https_proxy", "http://4.example"},
          {"HTTPS_PROXY", "http://3.example"},
          {"all_proxy", "socks5://2.example"}},
         "SOCKS5 2.example:1080",
         loopback},
        {"ALL_PROXY first",
         {{"HTTPS_PROXY", "http://3.example"}, {"ALL_PROXY", "socks5h://1.example:9050"}},
         "SOCKS5h 1.example:9050",
         loopback},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Clean clean;
        for (const auto& [name, value] : r.env)
            clean.env.set(name, value);
        const auto got = proxy::detail::pick_using(clean.tool);
        EXPECT_EQ(describe(got), r.want);
        if (got) {
            EXPECT_THAT(got->no_proxy, ElementsAreArray(r.no_proxy));
        }
        EXPECT_FALSE(clean.tool_ran());
    }
}

TEST(ProxyPick, AHugeNoProxyListIsReadInOnePass) {
    Clean clean;
    std::string list;
    for (int i = 0; i < 100'000; ++i)
        list += "h" + std::to_string(i) + ".example,";
    clean.env.set("HTTPS_PROXY", "proxy.example:8080").set("NO_PROXY", list);
    const auto got = proxy::detail::pick_using(clean.tool);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->no_proxy.size(), 100'003u);
    EXPECT_EQ(got->no_proxy[99'999], "h99999.example");
    EXPECT_EQ(got->no_proxy.back(), "[::1]");
}

TEST(ProxyPick, CredentialsAreKeptAndNeverLogged) {
    Clean clean;
    clean.env.set("ALL_PROXY", "socks5://alice:s3cret-pw@proxy.example:1080");
    quorvant_core::log::Capture log;
    const auto got = proxy::detail::pick_using(clean.tool);
    EXPECT_EQ(describe(got), "SOCKS5 proxy.example:1080 user=alice password=s3cret-pw");
    EXPECT_THAT(log.messages(),
                ElementsAre("HTTP proxy: SOCKS5 proxy.example:1080 (from environment variables)"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.target, "morvo_update::proxy");
        EXPECT_EQ(line.message.find("alice"), std::string::npos);
        EXPECT_EQ(line.message.find("s3cret"), std::string::npos);
    }
}

// The real gsettings over a settings file of the test's own.
struct Desktop : Clean {
    Desktop() {
        fs::create_directories(dir.file("config/glib-2.0/settings"));
        env.set("GSETTINGS_BACKEND", "keyfile").set("XDG_CONFIG_HOME", dir.file("config"));
    }
    void settings(const std::string& keyfile) {
        quorvant_testkit::write_file(dir.file("config/glib-2.0/settings/keyfile"), keyfile);
    }
};

TEST(ProxyPick, FromTheDesktopSettings) {
    if (!fs::exists(proxy::detail::kSettingsTool)) GTEST_SKIP() << "gsettings is not installed";
    struct Row {
        const char* name;
        const char* keyfile;
        const char* want;
        std::vector<std::string> no_proxy;
    };
    const std::vector<std::string> loopback = {"localhost", "127.0.0.1", "[::1]"};
    const std::vector<Row> rows = {
        {"manual with an http proxy",
         "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
         "[system/proxy/http]\nhost='proxy.example'\nport=3128\n",
         "HTTP proxy.example:3128", loopback},
        {"https entries win",
         "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
         "[system/proxy/http]\nhost='plain.example'\nport=3128\n"
         "[system/proxy/https]\nhost='secure.example'\nport=8443\n",
         "HTTP secure.example:8443", loopback},
        {"an https host with @ falls back to http",
         "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
         "[system/proxy/http]\nhost='plain.example'\nport=3128\n"
         "[system/proxy/https]\nhost='user@secure.example'\nport=8443\n",
         "HTTP plain.example:3128", loopback},
        {"port 0 is port 80",
         "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
         "[system/proxy/http]\nhost='proxy.example'\nport=0\n",
         "HTTP proxy.example:80", loopback},
        {"mode none",
         "[system/proxy]\nmode='none'\n[system/proxy/http]\nhost='p.example'\n",
         "direct",
         {}},
        {"mode auto",
         "[system/proxy]\nmode='auto'\nautoconfig-url='http://wpad.example/wpad.dat'\n"
         "[system/proxy/http]\nhost='p.example'\n",
         "direct",
         {}},
        {"manual without a host", "[system/proxy]\nmode='manual'\n", "direct", {}},
        {"the exceptions follow the loopback names",
         "[system/proxy]\nmode='manual'\n"
         "ignore-hosts=['169.254.0.0/16', '', '*.local', 'intranet.example']\n"
         "[system/proxy/http]\nhost='proxy.example'\nport=3128\n",
         "HTTP proxy.example:3128",
         {"localhost", "127.0.0.1", "[::1]", "169.254.0.0/16", "*.local", "intranet.example"}},
        {"the stored credentials are not the proxy's",
         "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
         "[system/proxy/http]\nhost='proxy.example'\nport=3128\nuse-authentication=true\n"
         "authentication-user='bob-the-user'\nauthentication-password='s3cret-pw'\n",
         "HTTP proxy.example:3128", loopback},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Desktop desktop;
        desktop.settings(r.keyfile);
        quorvant_core::log::Capture log;
        const auto got = proxy::pick();
        EXPECT_EQ(describe(got), r.want);
        if (!got) {
            EXPECT_THAT(log.messages(), testing::IsEmpty());
            continue;
        }
        EXPECT_THAT(got->no_proxy, ElementsAreArray(r.no_proxy));
        EXPECT_THAT(log.messages(), ElementsAre(fmt::format(
                                        "HTTP proxy: {} (from desktop proxy settings)", r.want)));
        for (const auto& m : log.messages()) {
            EXPECT_EQ(m.find("s3cret"), std::string::npos);
            EXPECT_EQ(m.find("bob-the-user"), std::string::npos);
        }
    }
    // The test program's own default: settings from memory, which name no proxy.
    Clean clean;
    clean.env.set("GSETTINGS_BACKEND", "memory");
    EXPECT_EQ(describe(proxy::pick()), "direct");
}

TEST(ProxyPick, StandInSettingsTools) {
    struct Row {
        const char* name;
        std::string body;
        const char* want;
        const char* warning;
    };
    const std::string https70000 = "echo \"org.gnome.system.proxy mode 'manual'\"\n"
                                   "echo \"org.gnome.system.proxy.https host 'secure.example'\"\n"
                                   "echo 'org.gnome.system.proxy.https port 70000'\n"
                                   "echo \"org.gnome.system.proxy.http host 'plain.example'\"\n"
                                   "echo 'org.gnome.system.proxy.http port 3128'";
    const std::vector<Row> rows = {
        {"an https port of 70000 falls back to http", https70000, "HTTP plain.example:3128",
         nullptr},
        {"a failing tool", "echo \"org.gnome.system.proxy mode 'manual'\"; exit 1", "direct",
         nullptr},
        {"a tool that prints nothing", "exit 0", "direct", nullptr},
        {"a host the client refuses",
         "echo \"org.gnome.system.proxy mode 'manual'\"\n"
         "echo \"org.gnome.system.proxy.http host 'proxy.example:3128'\"",
         "direct",
         "ignoring the proxy in desktop proxy settings (the proxy host is not a host name or "
         "address); connecting directly"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Clean clean;
        const std::string tool = quorvant_testkit::write_script(clean.dir.path(), "gs", r.body);
        quorvant_core::log::Capture log;
        EXPECT_EQ(describe(proxy::detail::pick_using(tool)), r.want);
        if (r.warning) {
            EXPECT_THAT(log.messages(), ElementsAre(r.warning));
        }
    }
    Clean clean;
    EXPECT_EQ(describe(proxy::detail::pick_using(clean.dir.file("missing-tool"))), "direct");
}

TEST(ProxyPick, ASlowSettingsToolMeansDirect) {
    Clean clean;
    const std::string pid_file = clean.dir.file("pid");
    const std::string tool = quorvant_testkit::write_script(
        clean.dir.path(), "gs", "echo $$ > '" + pid_file + "'; exec sleep 5");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(describe(proxy::detail::pick_using(tool)), "direct");
    const auto took = std::chrono::steady_clock::now() - start;
    // Given up at its limit: the tool was killed and collected, not waited for.
    const pid_t pid = static_cast<pid_t>(std::stol(quorvant_testkit::read_file(pid_file)));
    EXPECT_EQ(::kill(pid, 0), -1);
    std::printf("a 5-second settings tool answered direct after %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST(GnomeProxy, OddToolOutput) {
    const std::string manual = "org.gnome.system.proxy mode 'manual'\n";
    const std::string http = "org.gnome.system.proxy.http host 'p.example'\n";
    struct Row {
        const char* name;
        std::string text;
        const char* host; // nullptr: none
        std::optional<std::uint16_t> port;
        std::vector<std::string> exceptions;
    };
    std::string many = manual + http + "org.gnome.system.proxy ignore-hosts [";
    for (int i = 0; i < 10'000; ++i)
        many += (i ? ", '" : "'") + std::to_string(i) + ".example'";
    many += "]\n";
    const std::vector<Row> rows = {
        {"empty", "", nullptr, {}, {}},
        {"no mode", http, nullptr, {}, {}},
        {"mode without a value", "org.gnome.system.proxy mode\n" + http, nullptr, {}, {}},
        {"mode unquoted", "org.gnome.system.proxy mode manual\n" + http, nullptr, {}, {}},
        {"no host", manual, nullptr, {}, {}},
        {"empty host", manual + "org.gnome.system.proxy.http host ''\n", nullptr, {}, {}},
        {"a quoted host with a space",
         manual + "org.gnome.system.proxy.http host 'p example'\n",
         nullptr,
         {},
         {}},
        {"a host with a slash",
         manual + "org.gnome.system.proxy.http host 'http://p.example'\n",
         nullptr,
         {},
         {}},
        {"a host with an unclosed quote",
         manual + "org.gnome.system.proxy.http host 'p.example\n",
         nullptr,
         {},
         {}},
        {"a host in double quotes with escapes",
         manual + "org.gnome.system.proxy.http host \"p\\u002dq.example\"\n",
         "p-q.example",
         {},
         {}},
        {"the first of repeated keys",
         manual + http + "org.gnome.system.proxy.http host 'second.example'\n",
         "p.example",
         {},
         {}},
        {"port with a plus",
         manual + http + "org.gnome.system.proxy.http port +8080\n",
         "p.example",
         8080,
         {}},
        {"a port that is not a number",
         manual + http + "org.gnome.system.proxy.http port 80x\n",
         nullptr,
         {},
         {}},
        {"a negative port",
         manual + http + "org.gnome.system.proxy.http port -1\n",
         nullptr,
         {},
         {}},
        {"another schema's keys are not the proxy's",
         manual + "org.gnome.system.proxy.socks host 's.example'\n" +
             "org.gnome.system.proxy.httpx host 'x.example'\n",
         nullptr,
         {},
         {}},
        {"a list with one entry",
         manual + http + "org.gnome.system.proxy ignore-hosts ['only.example']\n",
         "p.example",
         {},
         {"only.example"}},
        {"quoted entries with spaces, commas and brackets",
         manual + http +
             "org.gnome.system.proxy ignore-hosts ['a b', \"it's, ]here\", '\\'q\\'']\n",
         "p.example",
         {},
         {"a b", "it's, ]here", "'q'"}},
        {"an unreadable list is no exceptions",
         manual + http + "org.gnome.system.proxy ignore-hosts ['a', \n",
         "p.example",
         {},
         {}},
        {"white space and carriage returns around lines",
         "  org.gnome.system.proxy   mode   'manual'  \r\n\r\n   org.gnome.system.proxy.http host "
         "'p.example' \r\n",
         "p.example",
         {},
         {}},
        {"a line of a megabyte",
         manual + std::string(1 << 20, 'x') + "\n" + http,
         "p.example",
         {},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = proxy::parse_gnome_proxy(r.text);
        if (!r.host) {
            EXPECT_FALSE(got) << got->host;
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(got->host, r.host);
        EXPECT_EQ(got->port, r.port);
        EXPECT_THAT(got->exceptions, ElementsAreArray(r.exceptions));
        EXPECT_EQ(got->source, "desktop proxy settings");
    }
    const auto big = proxy::parse_gnome_proxy(many);
    ASSERT_TRUE(big);
    ASSERT_EQ(big->exceptions.size(), 10'000u);
    EXPECT_EQ(big->exceptions.back(), "9999.example");
    // Arbitrary bytes never crash the reader.
    std::string noise;
    for (int i = 0; i < 200'000; ++i)
        noise += static_cast<char>((i * 7919) % 256);
    (void)proxy::parse_gnome_proxy(manual + noise);
    (void)proxy::parse_gnome_proxy(manual + http + "org.gnome.system.proxy ignore-hosts [" + noise);
}

} // namespace

} // namespace proxy_test
