// Real form scripts from the corpus, read with a peer tool (qpdf --json), run on the host.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "host_fixture.hpp"

namespace quorvant_js {

namespace corpus_test_file {

namespace {

using nlohmann::json;

// Gathers six bits a character and emits a byte as soon as eight are waiting. Characters outside
// the alphabet, such as "=" and line breaks, are skipped, and leftover bits at the end are
// dropped. "TWE=" has the values 19, 22 and 4: after "W" 12 bits are held and "M" goes out, after
// "E" 10 are held and "a" goes out, and 2 remain.
std::string base64_decode(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0;
    unsigned acc = 0;
    for (char c : in) {
        int v = value(c);
        if (v < 0) continue;
        // `acc` isn't cleared between bytes: old bits move up and out of the unsigned value, and
        // the mask below picks the eight that are wanted.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Writes one code point in one to four bytes, chosen by its size. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// PDF text bytes as UTF-8: UTF-16BE with its mark, UTF-8 with its mark, else one byte a character.
std::string pdf_text(const std::string& bytes) {
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // The condition needs a whole pair of bytes, so an odd last byte is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t u = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            // A high surrogate needs a whole second unit after it, hence the look at `i + 3`.
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
                char32_t l = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
                if (l >= 0xDC00 && l <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
                    append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                    // Steps over the low surrogate; the loop's own step covers the high one.
                    i += 2;
                    continue;
                }
            }
            append_utf8(out, u);
        }
        return out;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    // Each byte stands for the code point of the same number, so E9 becomes C3 A9. Reading it as
    // unsigned keeps bytes above 7F from turning negative.
    for (unsigned char c : bytes) append_utf8(out, c);
    return out;
}

// The objects of a PDF as qpdf gives them, with references resolved on demand.
class QpdfView {
public:
    // Runs qpdf on the file and parses its JSON output, with the stream data inside it. Gives none
    // when qpdf fails or its output doesn't parse.
    static std::optional<QpdfView> open(const std::string& path, const std::string& password) {
        std::vector<std::string> argv{"qpdf", "--json", "--json-stream-data=inline",
                                      "--decode-level=generalized"};
        if (!password.empty()) argv.push_back("--password=" + password);
        argv.push_back(path);
        auto r = quorvant_testkit::run_tool(argv);
        // qpdf exits with 3 when it has finished with warnings, and its output is still usable
        // then.
        if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
        QpdfView v;
        // The last argument turns exceptions off, so bad JSON comes back as a discarded value,
        // tested next.
        v.root_ = json::parse(r.out, nullptr, false);
        if (v.root_.is_discarded()) return std::nullopt;
        return v;
    }

    // The "qpdf" member is an array whose second element maps keys such as "obj:12 0 R" to
    // objects. The pointers that the other methods return lead into `root_`, so the view must
    // outlive them.
    const json& objects() const { return root_["qpdf"][1]; }

    // A reference's value (a stream gives its "stream" member); other values as they are.
    const json* resolve(const json* v) const {
        // Follows references to references, at most 32 of them, so that a cycle ends.
        for (int guard = 0; v && v->is_string() && guard < 32; ++guard) {
            const std::string& s = v->get_ref<const std::string&>();
            if (!s.ends_with(" R")) return v;
            auto it = objects().find("obj:" + s);
            // A reference to an object that isn't there counts as no value.
            if (it == objects().end()) return nullptr;
            if (it->contains("value")) v = &(*it)["value"];
            else if (it->contains("stream")) return &(*it)["stream"];
            else return nullptr;
        }
        return v;
    }
    // Resolves both the dictionary and the value it finds. A null dictionary gives null, so calls
    // can be nested along a path and tested once at the end.
    const json* get(const json* dict, const char* key) const {
        dict = resolve(dict);
        if (!dict || !dict->is_object()) return nullptr;
        // A stream keeps its entries one level down. The keys of a PDF dictionary begin with a
        // slash here, so "dict" can't be one of them.
        if (dict->contains("dict")) dict = &(*dict)["dict"];
        auto it = dict->find(key);
        return it == dict->end() ? nullptr : resolve(&*it);
    }
    // A string or stream as UTF-8 text.
    std::optional<std::string> text(const json* v) const {
        v = resolve(v);
        if (!v) return std::nullopt;
        // A stream's data is base64 text, because `open` asks for it inline.
        if (v->is_object() && v->contains("data")) {
            return pdf_text(base64_decode((*v)["data"].get<std::string>()));
        }
        if (!v->is_string()) return std::nullopt;
        const std::string& s = v->get_ref<const std::string&>();
        // qpdf marks a string that it has turned into UTF-8 with "u:" and one given as hex digits
        // with "b:".
        if (s.starts_with("u:")) return s.substr(2);
        if (s.starts_with("b:")) {
            std::string bytes;
            // Two hex digits make a byte: "b:feff0041" gives FE FF 00 41, which `pdf_text` reads
            // as "A".
            for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
                bytes += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
            }
            return pdf_text(bytes);
        }
        // A name loses its slash, so "/Btn" comes back as the "Btn" that `read_form` compares
        // with.
        if (s.starts_with("/")) return s.substr(1);
        return std::nullopt;
    }
    const json* trailer() const {
        auto it = objects().find("trailer");
        return it == objects().end() ? nullptr : &(*it)["value"];
    }

private:
    json root_;
};

// The document-level scripts: the JavaScript name tree of the catalog, in tree order.
std::vector<std::string> doc_scripts(const QpdfView& q) {
    std::vector<std::string> out;
    const json* names = q.get(q.get(q.get(q.trailer(), "/Root"), "/Names"), "/JavaScript");
    // Begins with a null pointer when the catalog has no such tree; the loop skips it and the
    // result is empty.
    std::vector<const json*> todo{names};
    // The count bounds the walk, so a tree whose kids lead back to it still ends.
    for (std::size_t guard = 0; !todo.empty() && guard < 10'000; ++guard) {
        const json* node = todo.back();
        todo.pop_back();
        if (!node) continue;
        if (const json* kids = q.get(node, "/Kids"); kids && kids->is_array()) {
            // Pushed from last to first, because the stack is read from its back: the first kid
            // comes out first, and its whole branch before the second kid.
            for (auto it = kids->rbegin(); it != kids->rend(); ++it) todo.push_back(&*it);
        }
        if (const json* pairs = q.get(node, "/Names"); pairs && pairs->is_array()) {
            // Names and values alternate in the array, so the actions stand at the odd positions.
            for (std::size_t i = 1; i < pairs->size(); i += 2) {
                if (auto t = q.text(q.get(&(*pairs)[i], "/JS"))) out.push_back(*t);
            }
        }
    }
    return out;
}

// Every /JS text of the file, wherever it stands.
std::vector<std::string> all_scripts(const QpdfView& q) {
    std::vector<std::string> out;
    for (const auto& [key, obj] : q.objects().items()) {
        // Passes over entries that aren't numbered objects, such as the trailer.
        if (!key.starts_with("obj:")) continue;
        const json* d = obj.contains("value") ? &obj["value"] : obj.contains("stream") ? &obj["stream"] : nullptr;
        if (!d || !d->is_object()) continue;
        if (d->contains("dict")) d = &(*d)["dict"];
        if (auto it = d->find("/JS"); it != d->end()) {
            if (auto t = q.text(&*it)) out.push_back(*t);
        }
    }
    return out;
}

// The form's fields as the engine would list them (full names, kinds, values, options), and the
// scripts of the actions their widgets run when clicked.
struct Form {
    // Runs parallel to `actions`: the same index means the same field in both, which `owner_of`
    // relies on.
    std::vector<model::FieldState> fields;
    std::vector<std::vector<std::string>> actions;  // per field, widget order

    // The position of the field one of whose widgets runs `script`; none when none does.
    std::optional<std::size_t> owner_of(const std::string& script) const {
        for (std::size_t i = 0; i < actions.size(); ++i) {
            for (const auto& a : actions[i]) {
                if (a == script) return i;
            }
        }
        return std::nullopt;
    }
};

// Walks the field tree with a stack of its own and carries the name, type and flags down, since a
// PDF field inherits the type and flags it doesn't state. Nodes with named kids just pass these
// on; the others become the listed fields.
Form read_form(const QpdfView& q) {
    Form out;
    struct Item {
        const json* node;
        std::string parent;
        std::string ft;
        long long ff;
    };
    const json* fields = q.get(q.get(q.get(q.trailer(), "/Root"), "/AcroForm"), "/Fields");
    std::vector<Item> todo;
    if (fields && fields->is_array()) {
        for (auto it = fields->rbegin(); it != fields->rend(); ++it) todo.push_back({&*it, "", "", 0});
    }
    std::set<const json*> seen;
    while (!todo.empty() && out.fields.size() < 5'000) {
        Item item = todo.back();
        todo.pop_back();
        const json* node = q.resolve(item.node);
        // References to one object resolve to the same address, so a shared or looping kid is
        // handled once.
        if (!node || !seen.insert(node).second) continue;
        auto t = q.text(q.get(node, "/T"));
        if (!t) continue;  // a widget of its parent
        // A field "b" under a parent "a" is listed as "a.b".
        std::string name = item.parent.empty() ? *t : item.parent + "." + *t;
        std::string ft = q.text(q.get(node, "/FT")).value_or(item.ft);
        long long ff = item.ff;
        if (const json* f = q.get(node, "/Ff"); f && f->is_number()) ff = f->get<long long>();
        bool has_named_kids = false;
        // A field with a single widget may be one dictionary with it, so the node itself is the
        // first candidate.
        std::vector<const json*> widgets{node};
        if (const json* kids = q.get(node, "/Kids"); kids && kids->is_array()) {
            for (auto it = kids->rbegin(); it != kids->rend(); ++it) {
                if (q.get(&*it, "/T")) has_named_kids = true;
                // Widgets are queued along with the named kids; lacking a /T, they are dropped
                // when their turn comes.
                todo.push_back({&*it, name, ft, ff});
            }
            for (const auto& kid : *kids) {
                if (!q.get(&kid, "/T")) widgets.push_back(&kid);
            }
        }
        // Tested after the kids are queued, so that the fields below this node are still reached.
        if (has_named_kids) continue;
        model::FieldState s;
        s.name = name;
        // In a button's flags 1 << 16 marks a push button and 1 << 15 a radio button; with neither
        // it is a check box. Flags of 32768 therefore give kind 2.
        if (ft == "Btn") s.kind = (ff & (1 << 16)) ? 5 : (ff & (1 << 15)) ? 2 : 1;
        else if (ft == "Ch") s.kind = (ff & (1 << 17)) ? 3 : 4;
        else if (ft == "Sig") s.kind = 6;
        if (const json* v = q.get(node, "/V")) {
            if (v->is_array()) {
                // A choice field with several selections has an array here, and each text in it
                // becomes a value.
                for (const auto& e : *v) {
                    if (auto vt = q.text(&e)) s.value.push_back(*vt);
                }
            } else if (auto vt = q.text(v)) {
                s.value.push_back(*vt);
            }
        }
        std::vector<std::string> actions;
        for (const json* w : widgets) {
            if (auto js = q.text(q.get(q.get(w, "/A"), "/JS"))) actions.push_back(*js);
            // A check box or radio button widget's on state: its normal appearance other than Off.
            const json* normal = q.get(q.get(w, "/AP"), "/N");
            if ((s.kind == 1 || s.kind == 2) && normal && normal->is_object()) {
                for (const auto& [key, value] : normal->items()) {
                    // The state "/Yes" becomes the option "Yes", as both export value and label.
                    // Keys without a slash are no states: a normal appearance that is itself a
                    // stream shows qpdf's own members here.
                    if (key == "/Off" || !key.starts_with("/")) continue;
                    s.options.emplace_back(key.substr(1), key.substr(1));
                }
            }
        }
        if (const json* opt = q.get(node, "/Opt"); opt && opt->is_array()) {
            for (const auto& o : *opt) {
                const json* e = q.resolve(&o);
                // An entry is either a pair of export value and shown text or a single text that
                // serves as both.
                if (e && e->is_array() && e->size() == 2) {
                    s.options.emplace_back(q.text(&(*e)[0]).value_or(""),
                                           q.text(&(*e)[1]).value_or(""));
                } else if (auto ot = q.text(e)) {
                    s.options.emplace_back(*ot, *ot);
                }
            }
        }
        out.fields.push_back(std::move(s));
        out.actions.push_back(std::move(actions));
    }
    return out;
}

std::vector<model::FieldState> field_states(const QpdfView& q) { return read_form(q).fields; }

// The names of "function name(" declarations in a script.
std::vector<std::string> declared_functions(const std::string& s) {
    // Searches the text without parsing it, so a declaration inside a comment or string is found
    // as well.
    std::vector<std::string> out;
    auto ident = [](char c, bool first) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' ||
               (!first && c >= '0' && c <= '9');
    };
    for (std::size_t p = s.find("function"); p != std::string::npos; p = s.find("function", p + 1)) {
        // Skips a match at the end of a longer name, as in "myfunction x".
        if (p > 0 && ident(s[p - 1], false)) continue;
        std::size_t i = p + 8;
        std::size_t spaces = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) {
            ++i;
            ++spaces;
        }
        // Passes over "functions", which has no space after the word, and "function (", which has
        // no name.
        if (spaces == 0 || i >= s.size() || !ident(s[i], true)) continue;
        std::size_t start = i;
        while (i < s.size() && ident(s[i], false)) ++i;
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::string password_of(const quorvant_testkit::CorpusFile& f) {
    // "secret (user)" or "secret (owner)": the password before the role.
    auto p = f.password.find(" (");
    return p == std::string::npos ? f.password : f.password.substr(0, p);
}

TEST(CorpusScripts, DocumentLevelScriptsRunWithoutNotes) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const char* rel : {"pdfjs/js-buttons.pdf", "pdfjs/js-colors.pdf", "pdfjs/issue15818.pdf"}) {
        SCOPED_TRACE(rel);
        auto q = QpdfView::open((quorvant_testkit::corpus_dir() / rel).string(), "");
        ASSERT_TRUE(q.has_value());
        auto scripts = doc_scripts(*q);
        ASSERT_FALSE(scripts.empty());
        // A set, so that a name declared in two scripts is asked for once.
        std::set<std::string> functions;
        for (const auto& s : scripts) {
            for (auto& name : declared_functions(s)) functions.insert(name);
        }
        ASSERT_FALSE(functions.empty());
        // For functions a and b the script is "typeof a + ',' + typeof b" and the expected value
        // "function,function". A document script that failed to define its function would show as
        // "undefined".
        std::string check;
        std::string expected;
        for (const auto& f : functions) {
            check += (check.empty() ? "" : " + ',' + ") + std::string("typeof ") + f;
            expected += (expected.empty() ? "" : ",") + std::string("function");
        }
        testing::Case c;
        c.fields = field_states(*q);
        c.doc_scripts = scripts;
        auto o = testing::run_script(check, c);
        EXPECT_TRUE(o.notes.empty()) << ::testing::PrintToString(o.notes);
        EXPECT_EQ(testing::value_of(o), expected);
    }
}

TEST(CorpusScripts, EveryScriptEndsWithAResultOrAScriptError) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    std::size_t ran = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (!f.has_feature("js")) continue;
        SCOPED_TRACE(f.rel);
        auto q = QpdfView::open(f.path.string(), password_of(f));
        if (!q) continue;  // files qpdf cannot open hold no script we could read
        testing::Case c;
        c.fields = field_states(*q);
        // Gives scripts that read the event a target, the first field. A form without fields keeps
        // the case's default event.
        if (!c.fields.empty()) c.event = model::Event::field("Keystroke", c.fields[0].name, "");
        for (const auto& script : all_scripts(*q)) {
            SCOPED_TRACE(script.substr(0, 200));
            auto o = testing::run_script(script, c);
            // Scripts may fail here, since they run outside the event they were written for; the
            // test rejects just the messages that report a failure of the engine itself.
            if (o.error) {
                EXPECT_NE(*o.error, "the script stopped with an internal error");
                EXPECT_THAT(*o.error, ::testing::Not(::testing::StartsWith("the script engine")));
            }
            ++ran;
        }
    }
    // Keeps the test from passing when hardly any script was found or read.
    EXPECT_GT(ran, 100u);
}

// A form read from a corpus file, with its document-level scripts, ready to run.
struct CorpusForm {
    Form form;
    std::vector<std::string> doc_scripts;
};

std::optional<CorpusForm> open_form(const char* rel) {
    auto q = QpdfView::open((quorvant_testkit::corpus_dir() / rel).string(), "");
    if (!q) return std::nullopt;
    // Both parts hold copies of the text, so they stay valid after the view goes at the end of
    // this function.
    return CorpusForm{read_form(*q), doc_scripts(*q)};
}

// Returns a reference into `fields`, so that a test can change the field in place. A missing name
// throws, which fails the test with a clear message.
model::FieldState& field_named(std::vector<model::FieldState>& fields, const std::string& name) {
    for (auto& f : fields) {
        if (f.name == name) return f;
    }
    throw std::logic_error("the test's form has no field " + name);
}

// Runs the script one of the form's widgets runs when clicked, with that widget's field as the
// event's target.
model::Outcome click(const CorpusForm& c, const std::vector<model::FieldState>& fields,
                     const std::string& script) {
    auto owner = c.form.owner_of(script);
    // The script must equal a widget's text exactly, so a typing error in a test ends here instead
    // of running something the form doesn't hold.
    if (!owner) throw std::logic_error("no widget runs " + script);
    testing::Case run;
    // The states come from the caller and not from `c.form`, so a test can change values before
    // the click; the target's name still comes from the form.
    run.fields = fields;
    run.doc_scripts = c.doc_scripts;
    run.event = model::Event::field("Mouse Up", c.form.fields[*owner].name, "");
    return testing::run_script(script, run);
}

TEST(CorpusScripts, EvalOfAFieldValueIsRefused) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    auto c = open_form("pdfjs/evaljs.pdf");
    ASSERT_TRUE(c.has_value());
    // Written with the file's own line breaks, because `owner_of` compares whole texts.
    const std::string script =
        "var t1 = this.getField(\"Text1\");\r\nvar t2 = this.getField(\"Text2\");\r\nt2.value = "
        "eval(t1.value);";
    ASSERT_TRUE(c->form.owner_of(script).has_value());
    EXPECT_EQ(c->form.fields[*c->form.owner_of(script)].name, "Execute");
    // As the file comes, and with an expression typed into Text1.
    for (const char* typed : {"", "1 + 1"}) {
        SCOPED_TRACE(typed);
        auto fields = c->form.fields;
        // The empty entry leaves the value that the file itself gives.
        if (*typed != '\0') field_named(fields, "Text1").value = {typed};
        auto o = click(*c, fields, script);
        EXPECT_EQ(o.error, "TypeError: scripts can't compile code from strings (eval, Function)");
        // The refusal is thrown before the assignment to Text2, so no field changes.
        EXPECT_TRUE(o.fields.empty());
    }
}

TEST(CorpusScripts, ColourButtons) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    auto c = open_form("pdfjs/js-colors.pdf");
    ASSERT_TRUE(c.has_value());
    // The user types the name of the field to colour into Text1, then clicks a button.
    auto fields = c->form.fields;
    field_named(fields, "Text1").value = {"Choice1"};
    // A copy of the state before the clicks, from which the expected states are made.
    const model::FieldState choice = field_named(fields, "Choice1");
    const std::vector<std::string> red{"RGB", "1", "0", "0"};

    auto bg = click(*c, fields, "switchColor(\"bg\");");
    EXPECT_EQ(bg.error, std::nullopt);
    model::FieldState filled = choice;
    filled.fill_color = red;
    // The outcome lists just the changed field, with its whole state, so a stray change to another
    // member or field would fail here.
    EXPECT_EQ(bg.fields, std::vector<model::FieldState>{filled});

    // Starts again from the same `fields`, so the fill colour set by the first click must not
    // appear.
    auto fg = click(*c, fields, "switchColor(\"fg\");");
    EXPECT_EQ(fg.error, std::nullopt);
    model::FieldState coloured = choice;
    coloured.text_color = red;
    EXPECT_EQ(fg.fields, std::vector<model::FieldState>{coloured});

    // The border colour is no member of a field object: a plain property, no change.
    auto bo = click(*c, fields, "switchColor(\"bo\");");
    EXPECT_EQ(bo.error, std::nullopt);
    EXPECT_TRUE(bo.fields.empty());
}

TEST(CorpusScripts, ButtonScriptsWriteThroughTheirTarget) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    auto c = open_form("pdfjs/js-buttons.pdf");
    ASSERT_TRUE(c.has_value());
    auto owner = c->form.owner_of("callback(3);");
    ASSERT_TRUE(owner.has_value());
    const model::FieldState& group = c->form.fields[*owner];
    EXPECT_EQ(group.name, "Group1");
    EXPECT_EQ(group.kind, 2);
    EXPECT_EQ(group.options.size(), 4u);

    const model::FieldState field1 = field_named(c->form.fields, "Field1");
    // Expects Field1 to be the one changed field, and its value the one changed member.
    auto expect_field1 = [&](const model::Outcome& o, const std::string& value) {
        EXPECT_EQ(o.error, std::nullopt);
        model::FieldState written = field1;
        written.value = {value};
        EXPECT_EQ(o.fields, std::vector<model::FieldState>{written});
    };
    // As the file comes, the group has no value yet.
    expect_field1(click(*c, c->form.fields, "callback(3);"), "Group1=Off::3");
    // After the click has turned the third widget on.
    auto fields = c->form.fields;
    // A radio group's value is the on state of the widget that is on; the third option belongs to
    // the third widget, the one whose script is clicked.
    field_named(fields, "Group1").value = {group.options[2].first};
    expect_field1(click(*c, fields, "callback(3);"), "Group1=" + group.options[2].first + "::3");

    // Button3 joins the values of a check box and a radio group that have none.
    const std::string button3 =
        "var t = this.getField(\"Field1\");\r\nt.value = [this.getField(\"NoAct1\").value,\r\n"
        "           this.getField(\"Group2\").value].join(\";\");";
    ASSERT_TRUE(c->form.owner_of(button3).has_value());
    // Both fields read as "Off" while they have no value, so joining them gives "Off;Off".
    expect_field1(click(*c, c->form.fields, button3), "Off;Off");
}

}  // namespace

}  // namespace corpus_test_file

}  // namespace quorvant_js
