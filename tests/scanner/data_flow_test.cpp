// The data-use rating through the value's flow: small projects in which a literal reaches its
// use through a name, a loop target, a parameter of a project function, an attribute, its text's
// use elsewhere or its display, and the interface texts beside them that keep their rating.
// Each project is scanned on one thread and on eight: the ratings are the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/i18n.hpp"
#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The path is relative to the project's temporary directory, and the finding's file_path must
// equal it as written here, as in "m.py".
struct File {
    std::string path;
    std::string source;
};

// The files are written in the order given and the literal is looked up in the last one, so a file
// that holds only the use, or the function called, goes before it.
struct Case {
    std::string what;
    std::vector<File> files;
    std::string literal;  // the finding's text, in the last file
    std::string reason;   // its rating's reason; empty: any reason but "used as data"
};

// Gives the first finding whose text and file both match, or null. The file must match too because
// a project can hold a text twice: 'Dark colours' is compared in a.py, while the rating asked
// about is that of b.py. The pointer leads into r.findings, so r has to outlive it.
const StringFinding* finding(const ProjectScanResult& r, const std::string& file, const std::string& text) {
    for (const StringFinding& f : r.findings)
        if (f.text == text && f.file_path == file) return &f;
    return nullptr;
}

// Writes the project, scans it on one thread for the rating asked about, then scans it on eight
// and compares the two results. A failed ASSERT returns from this function alone, so the caller's
// loop still goes on to its next case.
void check(const Case& c) {
    SCOPED_TRACE(c.what);
    // A new directory for each call keeps one case's files out of the next: a helpers.py left
    // behind would offer functions that a later case's calls could be matched with.
    TempDir dir;
    for (const File& f : c.files) {
        const fs::path path = dir.path() / f.path;
        fs::create_directories(path.parent_path());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the scan reads it.
        std::ofstream(path) << f.source;
    }
    const ProjectScanResult one = scan_project_with_threads(1, dir.path(), false);
    const StringFinding* f = finding(one, c.files.back().path, c.literal);
    ASSERT_NE(f, nullptr) << c.literal;
    if (c.reason.empty()) {
        // With position 0, rfind can match only at the very start, so npos means that the reason
        // does not begin with these words. Which reason it is instead stays open.
        EXPECT_EQ(f->confidence_reason.rfind("used as data", 0), std::string::npos) << f->confidence_reason;
    } else {
        EXPECT_EQ(f->confidence_reason, c.reason);
        EXPECT_EQ(f->confidence, "Low");
        EXPECT_FALSE(f->enabled);
    }
    const ProjectScanResult eight = scan_project_with_threads(8, dir.path(), false);
    // An ASSERT, because the loop below indexes both lists by the length of the first and would
    // read past the end of a shorter second one.
    ASSERT_EQ(eight.findings.size(), one.findings.size());
    // Findings are paired by index, so the scan on eight threads must keep their order as well.
    // The reasons of the whole project are compared, not just that of the case's literal.
    for (std::size_t i = 0; i < one.findings.size(); ++i)
        EXPECT_EQ(eight.findings[i].confidence_reason, one.findings[i].confidence_reason) << one.findings[i].text;
}

// The literal is followed through the names it is bound to. In the first case cache + '~bak copy'
// is bound to bak, and bak is an argument of shutil.copy, so this part of the sum takes that
// call's use. The value also survives the % operator, a replace call, and append followed by join.
TEST(DataFlow, ThroughNamesAndLoopTargets) {
    // Some sources appear twice with another literal asked for, because a name must receive its
    // own element alone: entry indexes d, so 'Recent files' is a subscript index, while shown is
    // printed and 'Files opened lately' is not data. Where a name has two uses, SetTitle outweighs
    // d[title], but print(last) does not outweigh d[last].
    const Case cases[] = {
        {"a local name of an operation",
         {{"m.py", "import shutil\ndef backup(src, cache):\n    bak = cache + '~bak copy'\n    shutil.copy(src, bak)\n"}},
         "~bak copy",
         "used as data: command, path or environment argument of shutil.copy"},
        {"a template in a local, formatted where it is used",
         {{"m.py", "import importlib\ndef load(kind):\n    name = 'plugin %s module' % kind\n"
                   "    return importlib.import_module(name.replace(' ', '_'))\n"}},
         "plugin %s module",
         "used as data: look-up argument of import_module"},
        {"a loop target over a display of literals",
         {{"m.py", "import os\nfor f in 'first settings file', 'second settings file':\n"
                   "    print(os.path.expanduser(f))\n"}},
         "second settings file",
         "used as data: command, path or environment argument of os.path.expanduser"},
        {"tuple unpacking, element by element: the key",
         {{"m.py", "def f(d):\n    entry, shown = 'Recent files', 'Files opened lately'\n    print(d[entry], shown)\n"}},
         "Recent files",
         "used as data: subscript index"},
        {"tuple unpacking, element by element: the label",
         {{"m.py", "def f(d):\n    entry, shown = 'Recent files', 'Files opened lately'\n    print(d[entry], shown)\n"}},
         "Files opened lately",
         ""},
        {"loop targets over pairs: the key",
         {{"m.py", "def f(settings, panel):\n    for key, label in (('Show hidden files', 'Hidden files are shown'),):\n"
                   "        settings[key] = True\n        panel.SetLabel(label)\n"}},
         "Show hidden files",
         "used as data: subscript index"},
        {"loop targets over pairs: the label",
         {{"m.py", "def f(settings, panel):\n    for key, label in (('Show hidden files', 'Hidden files are shown'),):\n"
                   "        settings[key] = True\n        panel.SetLabel(label)\n"}},
         "Hidden files are shown",
         ""},
        {"a module-level name read in a function",
         {{"m.py", "PREFIX = 'Saved item %s'\ndef is_saved(line):\n    return line.startswith(PREFIX)\n"}},
         "Saved item %s",
         "used as data: look-up argument of startswith"},
        {"a list filled by append, joined and written",
         {{"m.py", "def save(f, port):\n    lines = []\n    lines.append('set port %d' % port)\n"
                   "    f.write('\\n'.join(lines))\n"}},
         "set port %d",
         "used as data: content written by write"},
        {"a widget beside the data use: the interface wins",
         {{"m.py", "def f(frame, d):\n    title = 'Main window of the editor'\n    frame.SetTitle(title)\n"
                   "    return d[title]\n"}},
         "Main window of the editor",
         ""},
        {"console output beside the data use does not make it text",
         {{"m.py", "def f(d):\n    last = 'Last opened file'\n    print(last)\n    return d[last]\n"}},
         "Last opened file",
         "used as data: subscript index"},
        {"a test for a missing value is no use",
         {{"m.py", "def f(x):\n    text = 'Nothing selected yet'\n    if text is None or text == '':\n"
                   "        return x\n    return text\n"}},
         "Nothing selected yet",
         ""},
    };
    for (const Case& c : cases) check(c);
}

// An argument is matched with a parameter, and the parameter's use in the body becomes the
// literal's. 'HELO mail server' goes to outer's text, from there to inner's t, and inner hands t
// to sendall, so a use has to travel back over more than one call.
TEST(DataFlow, ThroughParametersOfProjectFunctions) {
    // The body writes line and never reads name, so the two arguments of one call must come out
    // differently. Editor calls save_setting on self but neither defines it nor has a base class,
    // so the method's name is what links the call to Store.
    const std::string store = "class Store:\n    def save_setting(self, name, line):\n"
                              "        with open('app.conf', 'a') as f:\n            f.write(line + '\\n')\n";
    // Positions allow for self: the first argument of self.save_setting is name, which stands
    // after self, but the static method under has no self and takes its first argument as name
    // directly. A keyword is resolved in each method by itself, since line comes second after self
    // in Store and first in Other. The keyword text names no parameter of save_setting, and the
    // literal must not fall back to a position.
    const Case cases[] = {
        {"a method's parameter written to a file, called through self in another module",
         {{"store.py", store},
          {"editor.py", "class Editor:\n    def apply(self, port):\n"
                        "        self.save_setting('set port', 'set port %s' % port)\n"}},
         "set port %s",
         "used as data: content written by write"},
        {"the parameter that is not written keeps its rating",
         {{"store.py", store},
          {"editor.py", "class Editor:\n    def apply(self, port):\n"
                        "        self.save_setting('set port', 'set port %s' % port)\n"}},
         "set port",
         ""},
        {"a method's parameter by keyword, from a module found before the method's",
         {{"store.py", store},
          {"editor.py", "class Editor:\n    def apply(self, port):\n"
                        "        self.save_setting('set port', line='set port %s' % port)\n"}},
         "set port %s",
         "used as data: content written by write"},
        {"by keyword to methods of one name whose parameter stands elsewhere in each",
         {{"store.py", store},
          {"other.py", "class Other:\n    def save_setting(self, line, name=None):\n        return None\n"},
          {"editor.py", "class Editor:\n    def apply(self, port):\n"
                        "        self.save_setting(name='set port', line='set port %s' % port)\n"}},
         "set port %s",
         "used as data: content written by write"},
        {"by position and by keyword to one method name in one module",
         {{"store.py", store},
          {"editor.py", "class Editor:\n    def apply(self, port):\n"
                        "        self.save_setting('set port', 'Port line %s' % port)\n"
                        "        self.save_setting('set port', line='set port %s' % port)\n"}},
         "set port %s",
         "used as data: content written by write"},
        {"a keyword naming no parameter of any method of the name goes nowhere",
         {{"store.py", store},
          {"editor.py", "class Editor:\n    def apply(self, port):\n"
                        "        self.save_setting('set port', text='set port %s' % port)\n"}},
         "set port %s",
         ""},
        {"a static method's first parameter",
         {{"paths.py", "class Paths:\n    @staticmethod\n    def under(name):\n        return open(name)\n"},
          {"main.py", "from paths import Paths\ndef recent():\n    return Paths.under('recent files list')\n"}},
         "recent files list",
         "used as data: command, path or environment argument of open"},
        {"a function of an imported module, called through the module",
         {{"helpers.py", "def column(headers, line, name):\n    return line[headers.index(name)]\n"},
          {"main.py", "import helpers\ndef read(headers, line):\n"
                      "    return helpers.column(headers, line, 'Column Name')\n"}},
         "Column Name",
         "used as data: look-up argument of index"},
        {"by keyword",
         {{"m.py", "import importlib\ndef find(package, submodule):\n"
                   "    return importlib.import_module(package + '.' + submodule)\n"
                   "def load():\n    return find('plugins', submodule='text reader')\n"}},
         "text reader",
         "used as data: look-up argument of import_module"},
        {"passed on through two functions",
         {{"m.py", "def inner(sock, t):\n    sock.sendall(t)\ndef outer(sock, text):\n    inner(sock, text)\n"
                   "def run(sock):\n    outer(sock, 'HELO mail server')\n"}},
         "HELO mail server",
         "used as data: content written by sendall"},
        {"a function imported from another module",
         {{"helpers.py", "def column(headers, line, name):\n    return line[headers.index(name)]\n"},
          {"main.py", "from helpers import column\ndef read(headers, line):\n"
                      "    return column(headers, line, 'Column Name')\n"}},
         "Column Name",
         "used as data: look-up argument of index"},
        {"a class's constructor",
         {{"m.py", "class Reader:\n    def __init__(self, path):\n        self.f = open(path)\n"
                   "def main():\n    return Reader('saved session file')\n"}},
         "saved session file",
         "used as data: command, path or environment argument of open"},
        {"a parameter that reaches a widget too stays text",
         {{"m.py", "class Panel:\n    def show(self, text):\n        self.label.SetLabel(text)\n"
                   "        self.shown[text] = True\n    def run(self):\n        self.show('Ready to start')\n"}},
         "Ready to start",
         ""},
        {"a builtin of the same name as nothing in the project goes nowhere",
         {{"m.py", "def f(d):\n    return len('Some words here')\n"}},
         "Some words here",
         ""},
        {"after literals used where they stand and calls of builtins",
         {{"helpers.py", "def column(headers, line, name):\n    return line[headers.index(name)]\n"},
          {"main.py", "from helpers import column\ndef read(headers, line, mode):\n"
                      "    if mode == 'Dark colours':\n        return sorted('Loose letters here')\n"
                      "    width = {'Window width': 3}\n    return column(headers, line, 'Column Name')\n"}},
         "Column Name",
         "used as data: look-up argument of index"},
    };
    for (const Case& c : cases) check(c);
}

// A name is the symbol of the scope Python would read it from: the same name in another
// function, or a function's own name beside a module's, is another symbol.
TEST(DataFlow, ThroughTheScopesNamesAreReadFrom) {
    // In the first case clean's entry goes to os.remove and show's entry holds the literal and is
    // printed; keyed by the bare name, the two would merge and the text would be rated as a path.
    // An assignment makes a name local to the whole function, so f removes its own name and not
    // the module's. The global statement reverses this: setup binds the module's TARGET, which run
    // reads, and the None bound earlier does not hide the text.
    const Case cases[] = {
        {"a local of the same name in another function is another name",
         {{"m.py", "import os\ndef clean(p):\n    entry = p\n    os.remove(entry)\n"
                   "def show():\n    entry = 'Recent documents shown'\n    print(entry)\n"}},
         "Recent documents shown",
         ""},
        {"a function's local shadows the module's name",
         {{"m.py", "import os\nname = 'Main window title'\ndef f(p):\n    name = p\n    os.remove(name)\n"
                   "def g():\n    print(name)\n"}},
         "Main window title",
         ""},
        {"a module name read in a function",
         {{"m.py", "import os\nname = 'backup folder name'\ndef f():\n    os.remove(name)\n"}},
         "backup folder name",
         "used as data: command, path or environment argument of os.remove"},
        {"a global assigned in one function, read in another",
         {{"m.py", "import os\nTARGET = None\ndef setup():\n    global TARGET\n    TARGET = 'default output folder'\n"
                   "def run():\n    os.makedirs(TARGET)\n"}},
         "default output folder",
         "used as data: command, path or environment argument of os.makedirs"},
        {"an enclosing function's local read in a nested function",
         {{"m.py", "import os\ndef outer():\n    name = 'cache folder name'\n"
                   "    def inner():\n        return os.path.join('/tmp', name)\n    return inner\n"}},
         "cache folder name",
         "used as data: command, path or environment argument of os.path.join"},
        {"a parameter of the same name as a module name",
         {{"m.py", "import os\nmode = 'Quiet start'\ndef run(mode):\n    os.remove(mode)\ndef f():\n    print(mode)\n"}},
         "Quiet start",
         ""},
    };
    for (const Case& c : cases) check(c);
}

// Names that differ in one byte, of the same length (short ones, and long ones that differ only
// in the middle), are other names: the literal of one does not reach the use of the other.
TEST(DataFlow, NamesAlikeAreOtherNames) {
    // Puts both names in one function, so that only their spelling keeps them apart: used takes
    // the parameter and goes to os.remove, shown takes the literal and is printed.
    auto source = [](const std::string& used, const std::string& shown) {
        return "import os\ndef f(p):\n    " + used + " = p\n    os.remove(" + used + ")\n    " + shown +
               " = 'Shown below the list'\n    print(" + shown + ")\n";
    };
    struct Names {
        std::string used, shown;
    };
    // Names of a pair have equal length. ab and ba hold the same bytes in another order; the other
    // pairs agree in their first and last byte. The longest have 31 bytes and share the first 15
    // and the last 11, so a comparison of length and ends would take them for one name.
    const Names names[] = {
        {"ab", "ba"},
        {"abc", "acc"},
        {"abcdef", "abddef"},
        {"count_of_rows", "count_of_cols"},
        {"window_caption_first_label_text", "window_caption_other_label_text"},
    };
    for (const Names& n : names) {
        check(Case{n.used + " beside " + n.shown, {{"m.py", source(n.used, n.shown)}}, "Shown below the list", ""});
        // Handed from one to the other, the literal does reach the use.
        const std::string handed = "import os\ndef f():\n    " + n.shown + " = 'Shown below the list'\n    " +
                                   n.used + " = " + n.shown + "\n    os.remove(" + n.used + ")\n";
        // The counterpart of the check above. It shows that os.remove is recognised with these
        // names, so the missing use there comes from keeping the names apart and not from
        // overlooking the call.
        check(Case{n.shown + " handed to " + n.used, {{"m.py", handed}}, "Shown below the list",
                   "used as data: command, path or environment argument of os.remove"});
    }
}

// device.MODEL is matched with Meter's MODEL by the attribute's name: profiles.py neither imports
// models.py nor says what class device has.
TEST(DataFlow, ThroughAttributesTextsAndDisplays) {
    // settings.apply is not defined in its project, so the call gives 'Dark colours' no use; the
    // comparison of the same text in a.py then decides, and the reason ends in "elsewhere". With
    // panel.SetLabel the widget takes the text where it stands, and a.py no longer counts.
    const Case cases[] = {
        {"a class attribute compared in another module",
         {{"profiles.py", "def belongs(device, meta):\n    return device.MODEL == meta\n"},
          {"models.py", "class Meter:\n    MODEL = 'XR-100 Plus'\n"}},
         "XR-100 Plus",
         "used as data: comparison operand"},
        {"a module attribute imported and written",
         {{"client.py", "from consts import GREETING_LINE\ndef greet(sock):\n    sock.send(GREETING_LINE)\n"},
          {"consts.py", "GREETING_LINE = 'Hello from the client'\n"}},
         "Hello from the client",
         "used as data: content written by send"},
        {"an attribute shown in a widget stays text",
         {{"ui.py", "def show(device, meta, panel):\n    panel.SetLabel(device.MODEL)\n    return device.MODEL == meta\n"},
          {"models.py", "class Meter:\n    MODEL = 'XR-100 Plus'\n"}},
         "XR-100 Plus",
         ""},
        {"the same text compared elsewhere, only passed on here",
         {{"a.py", "def theme(mode):\n    if mode == 'Dark colours':\n        return 1\n"},
          {"b.py", "import settings\ndef f():\n    settings.apply('Dark colours')\n"}},
         "Dark colours",
         "used as data: comparison operand elsewhere"},
        {"the same text passed to a widget stays text",
         {{"a.py", "def theme(mode):\n    if mode == 'Dark colours':\n        return 1\n"},
          {"b.py", "def f(panel):\n    panel.SetLabel('Dark colours')\n"}},
         "Dark colours",
         ""},
        {"beside a command in one display",
         {{"m.py", "import device\ndef f():\n    device.send_all(['POWER ON', 'Reboot the unit'])\n"}},
         "Reboot the unit",
         "used as data: upper-case command"},
        {"a stored name beside its translated label",
         {{"m.py", "ACTIONS = [(1, _('Open file'), 'Open File')]\n"}},
         "Open File",
         "used as data: stored name beside its translated label"},
    };
    for (const Case& c : cases) check(c);
}

// A display's neighbours take the use the rating rule found for a literal from its text alone,
// as the interface words it, whatever the translation does with the use: put it in the middle,
// name it twice, or leave it out (and is passed over for the English words).
TEST(DataFlow, NeighboursTakeTheUseInTheInterfaceLanguage) {
    // msgfmt compiles the catalogues below. Without it the test is skipped and not failed; its
    // output is discarded because only the exit status matters.
    if (std::system("msgfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt not found";
    struct LanguageCase {
        std::string translated;  // of "used as data: {use}"
        std::string reason;      // of the neighbour
    };
    // The neighbour's reason has to be built from the use, not cut out of the translated sentence:
    // in the second template the use stands between two pieces of text, in the third it appears
    // twice. The last one has {Verwendung} in place of {use}, so the English sentence is taken,
    // yet the use put into it is still the German one.
    const LanguageCase cases[] = {
        {"als Daten verwendet: {use}", "als Daten verwendet: Befehl in Großbuchstaben"},
        {"Daten ({use}) des Programms", "Daten (Befehl in Großbuchstaben) des Programms"},
        {"{use}: {use}", "Befehl in Großbuchstaben: Befehl in Großbuchstaben"},
        {"als Daten verwendet: {Verwendung}", "used as data: Befehl in Großbuchstaben"},
    };
    TempDir locale;
    const fs::path po = locale.path() / "de.po";
    fs::create_directories(locale.path() / "de" / "LC_MESSAGES");
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.translated);
        // Opening the stream empties the file, so each round replaces the catalogue of the one
        // before. The entry with the empty msgid is the header, whose charset tells how to read
        // the bytes of "Großbuchstaben".
        std::ofstream(po, std::ios::binary) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                               "msgid \"used as data: {use}\"\nmsgstr \""
                                            << c.translated
                                            << "\"\n\nmsgid \"upper-case command\"\n"
                                               "msgstr \"Befehl in Großbuchstaben\"\n";
        const std::string cmd = "msgfmt -o '" + (locale.path() / "de" / "LC_MESSAGES" / "messages.mo").string() +
                                "' '" + po.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Has to follow msgfmt in each round, so that the catalogue just compiled is the one
        // installed.
        install_translation_from(locale.path(), std::vector<std::string>{"de"});
        check({"beside a command in one display",
               {{"m.py", "import device\ndef f():\n    device.send_all(['POWER ON', 'Reboot the unit'])\n"}},
               "Reboot the unit",
               c.reason});
        // Without this the German reasons would reach tests that run later and expect English. A
        // failed ASSERT in check returns from check alone, so the line is still reached.
        reset_translation();
    }
}

}  // namespace
}  // namespace lingwell::scanner
