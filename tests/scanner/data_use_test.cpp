// The data-use rating rule: where a literal's value is used as data, and where interface
// text next to such uses keeps its rating.
#include <gtest/gtest.h>

#include "scanner/confidence.hpp"
#include "scanner/data_use.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using testing::Parsed;

// The snippets are Python inside C++ strings: a doubled backslash before n in source reaches
// Python as an escape and is decoded there, while literal holds the decoded text with a real line
// break. Text that keeps the Python spelling in literal would not be found.
struct Case {
    std::string source;
    // A view, not a copy. The tables fill it with string literals, which live as long as the
    // program.
    std::string_view literal;
    std::string use;  // empty: no data use
};

// Asks for the literal's use in several ways and requires the answers to agree, then runs the full
// rating on the same node. One table entry thus covers both the rule and the way string_confidence
// reports it.
void check(const Case& c) {
    SCOPED_TRACE(c.source);
    // node points into parsed.module, so parsed has to live until the last call that takes node.
    Parsed parsed(c.source);
    const pyast::Node* node = testing::find_literal(parsed.module, c.literal);
    // Stops the case before node is dereferenced below. A table entry whose literal does not match
    // the decoded source fails here and is not mistaken for a text without a data use.
    ASSERT_NE(node, nullptr);
    const std::optional<std::string> use = data_use(*node, c.literal);
    // A missing use reads as an empty string, which is how the tables mark text that keeps its
    // rating.
    EXPECT_EQ(use.value_or(""), c.use);
    // Where the literal stands, its use found before it is put in words reads the same.
    const std::optional<DataUse> found = find_data_use_at(*node, c.literal);
    const std::optional<std::string> at = data_use_at(*node, c.literal);
    // Both must be present or both missing, because the next step dereferences at wherever found
    // has a value.
    ASSERT_EQ(found.has_value(), at.has_value());
    if (found) {
        EXPECT_EQ(found->text(), *at);
    }
    // data_use can also answer from the text alone, where the literal's place gives no use, so the
    // two are compared only when both have a value. What data_use returned was already held
    // against the table above.
    if (at && use) {
        EXPECT_EQ(*at, *use);
    }
    // The false says that the literal is not wrapped in a gettext call. With true the wrapping
    // would be the reason, as the last test of the file shows.
    const Confidence rated = string_confidence(*node, c.literal, false);
    if (!c.use.empty()) {
        // The use becomes the reason behind a fixed prefix: 'Last folder' in d.get gives the level
        // Low and "used as data: look-up key of get".
        EXPECT_EQ(rated.level, "Low");
        EXPECT_EQ(rated.reason, "used as data: " + c.use);
    } else {
        // Only the start of the reason is tested, and the level not at all: without a data use the
        // other rating rules decide, and these tables do not fix their answer.
        EXPECT_EQ(rated.reason.rfind("used as data", 0), std::string::npos) << rated.reason;
    }
}

// Here the use comes from where the literal stands, also through expressions that merely carry its
// value. 'save as' lies in a tuple, 'Yes' in a conditional and 'Value {0}' before a format call,
// and the comparison around them still counts. In the same way 'POWER ON' with its line break
// reaches sendall through encode, and 'Log all' reaches subprocess.run through the list.
TEST(DataUse, PlacesInTheTree) {
    // The argument's position matters: in d.get(key, 'Untitled page') the second argument is a
    // default and keeps its rating, whereas for cfg.Read the second argument counts as well. In a
    // dictionary the key is data and the value is not. For writing, the target decides: f.write is
    // content, while sys.stdout, sys.stderr and self.stream count as console output.
    // os.environ.get is reported as a look-up key of get and not as an environment argument, so
    // the expected words also fix which rule answers first.
    const Case cases[] = {
        // comparisons, also through displays, conditionals and string methods
        {"if reply == 'ok': pass\n", "ok", "comparison operand"},
        {"if 'Open file' != x: pass\n", "Open file", "comparison operand"},
        {"ok = mode in ('open', 'save as')\n", "save as", "comparison operand"},
        {"ok = mode not in ['Read only', 'x']\n", "Read only", "comparison operand"},
        {"ok = mode in {'Full screen'}\n", "Full screen", "comparison operand"},
        {"ok = x is 'Some text'\n", "Some text", "comparison operand"},
        {"ok = v < 'Middle word'\n", "Middle word", "comparison operand"},
        {"ok = x == ('Yes' if a else 'No')\n", "Yes", "comparison operand"},
        {"ok = x == 'Value {0}'.format(a)\n", "Value {0}", "comparison operand"},
        // subscripts and dictionary keys; the values keep their rating
        {"x = options['Open file']\n", "Open file", "subscript index"},
        {"options['Show all'] = 1\n", "Show all", "subscript index"},
        {"x = grid['Top left', 2]\n", "Top left", "subscript index"},
        {"LABELS = {'Open file': 'Open a file'}\n", "Open file", "dictionary key"},
        {"LABELS = {'Open file': 'Open a file'}\n", "Open a file", ""},
        // look-up and accessor calls
        {"x = d.get('Last folder')\n", "Last folder", "look-up key of get"},
        {"x = d.get(key, 'Untitled page')\n", "Untitled page", ""},
        {"x = d.pop('Last folder', None)\n", "Last folder", "look-up key of pop"},
        {"x = d.setdefault('Recent files', [])\n", "Recent files", "look-up key of setdefault"},
        {"x = getattr(o, 'No value')\n", "No value", "look-up argument of getattr"},
        {"x = s.startswith('Error code')\n", "Error code", "look-up argument of startswith"},
        {"x = s.partition('Key =')\n", "Key =", "look-up argument of partition"},
        {"x = el.getAttribute('Data set')\n", "Data set", "look-up argument of getAttribute"},
        {"x = cfg.has_option('Main window', k)\n", "Main window", "look-up argument of has_option"},
        {"x = cfg.Read('Last Path', 'Home dir')\n", "Home dir", "configuration entry of Read"},
        {"cfg.WriteInt('Window Width', 5)\n", "Window Width", "configuration entry of WriteInt"},
        {"x = cfg.ReadBool('Show Tips')\n", "Show Tips", "configuration entry of ReadBool"},
        // commands, paths, files, environment, colours
        {"import os\nos.system('ls -la /tmp')\n", "ls -la /tmp", "command, path or environment argument of os.system"},
        {"os.popen('Get status').read()\n", "Get status", "command, path or environment argument of os.popen"},
        {"subprocess.run(['git', 'Log all'])\n", "Log all", "command, path or environment argument of subprocess.run"},
        {"f = open('My Notes', 'w')\n", "My Notes", "command, path or environment argument of open"},
        {"p = os.path.join(base, 'My Documents')\n", "My Documents",
         "command, path or environment argument of os.path.join"},
        {"x = glob.glob('Photos %s' % y)\n", "Photos %s", "command, path or environment argument of glob.glob"},
        {"shutil.copy(a, 'Backup copy')\n", "Backup copy", "command, path or environment argument of shutil.copy"},
        {"x = os.getenv('Home Dir')\n", "Home Dir", "command, path or environment argument of os.getenv"},
        {"os.makedirs('New Folder')\n", "New Folder", "command, path or environment argument of os.makedirs"},
        {"os.rename(a, 'Old Name')\n", "Old Name", "command, path or environment argument of os.rename"},
        {"x = os.environ.get('My Setting')\n", "My Setting", "look-up key of get"},
        {"c = wx.Colour('Light Blue')\n", "Light Blue", "colour or font of Colour"},
        {"w.SetBackgroundColour('Dark Grey')\n", "Dark Grey", "colour or font of SetBackgroundColour"},
        {"b = wx.Brush('Pale Green', 1)\n", "Pale Green", "colour or font of Brush"},
        {"tk.Label(root, text='Hello you', font='Helvetica 12 bold')\n", "Helvetica 12 bold",
         "setting keyword font"},
        // name= is the internal name when it is one word
        {"w = wx.Panel(self, name='mainPanel')\n", "mainPanel", "internal name keyword name"},
        {"t = Thread(target=f, name='Worker')\n", "Worker", "internal name keyword name"},
        {"w = wx.Button(self, name='Open the file')\n", "Open the file", ""},
        // content written to a file, a socket, a pipe or a database
        {"f.write('Name of the thing\\n')\n", "Name of the thing\n", "content written by write"},
        {"f.writelines(['First line here\\n'])\n", "First line here\n", "content written by writelines"},
        {"sock.sendall('POWER ON\\n'.encode())\n", "POWER ON\n", "content written by sendall"},
        {"w.writerow(['Total count', n])\n", "Total count", "content written by writerow"},
        {"print('Some report line', file=out)\n", "Some report line", "content written by print(file=...)"},
        {"db.execute('SELECT name FROM items')\n", "SELECT name FROM items",
         "command, path or environment argument of execute"},
        // console output is interface text
        {"sys.stdout.write('Done with it\\n')\n", "Done with it\n", ""},
        {"print('Done with it', file=sys.stderr)\n", "Done with it", ""},
        {"print('Arguments may be:', file=self.stream)\n", "Arguments may be:", ""},
        {"self.stream.write('All tests ran')\n", "All tests ran", ""},
        {"t = 'indices must be integers, not str;'\n", "indices must be integers, not str;", ""},
    };
    for (const Case& c : cases) check(c);
}

TEST(DataUse, TextsThatCannotBeInterface) {
    // A keyword at the start does not make a code template. 'if %s == %r:' is one and 'if you
    // want:' is not; 'import %s' is one and 'Import the photos from %s' is not; 'width = %d' with
    // a line break is one and 'Width = %d pixels' is not. Likewise 'name,size,date' with its line
    // break is a header and 'Yes, No' is plain text, and a row of table cells is markup while one
    // bold word in a sentence is not. A pattern made too loose fails on the interface texts of
    // this table.
    const Case cases[] = {
        // no word of two letters once placeholders are gone
        {"x = '%s, %s' % (a, b)\n", "%s, %s", "no words besides placeholders"},
        {"x = '(%s)' % a\n", "(%s)", "no words besides placeholders"},
        {"x = 'X%.5f Y%.5f' % (a, b)\n", "X%.5f Y%.5f", "no words besides placeholders"},
        {"x = '%-15s %(name)s %%' % a\n", "%-15s %(name)s %%", "no words besides placeholders"},
        {"x = '{0}x{1}'.format(a, b)\n", "{0}x{1}", "no words besides placeholders"},
        {"wx.StaticText(self, label='%d / %d' % (a, b))\n", "%d / %d", "no words besides placeholders"},
        // one lower-case identifier-like word, unless a user-facing call or keyword takes it
        {"kind = 'option'\n", "option", "identifier-like word"},
        {"f(attr='height')\n", "height", "identifier-like word"},
        {"wx.Button(self, label='close')\n", "close", ""},
        {"print('done')\n", "done", ""},
        {"x = 'Height'\n", "Height", ""},
        // upper-case commands of a device or protocol, unless a user-facing call takes them
        {"send_all(['POWER ON', 'SET VOLUME %d' % v])\n", "POWER ON", "upper-case command"},
        {"send_all(['POWER ON', 'SET VOLUME %d' % v])\n", "SET VOLUME %d", "upper-case command"},
        {"q = '*IDN? 1'\n", "*IDN? 1", "upper-case command"},
        {"wx.StaticText(self, label='READ ONLY')\n", "READ ONLY", ""},
        {"t = 'Read only'\n", "Read only", ""},
        // code, markup and data-file content
        {"t = 'GREETING_NAME = %r\\n'\n", "GREETING_NAME = %r\n", "code template"},
        {"t = 'def %s(self):\\n    return %r\\n' % (n, v)\n", "def %s(self):\n    return %r\n", "code template"},
        {"t = 'class {name}(Base):\\n    pass\\n'\n", "class {name}(Base):\n    pass\n", "code template"},
        {"t = 'import %s' % m\n", "import %s", "code template"},
        {"t = 'from {pkg} import {names}'\n", "from {pkg} import {names}", "code template"},
        {"t = '    self.%s = %s\\n' % (a, b)\n", "    self.%s = %s\n", "code template"},
        {"t = 'width = %d\\n' % w\n", "width = %d\n", "code template"},
        {"t = 'register(%(name)r, %(value)s)' % d\n", "register(%(name)r, %(value)s)", "code template"},
        {"t = 'int main(void) {'\n", "int main(void) {", "code template"},
        {"t = '#include <stdio.h>'\n", "#include <stdio.h>", "code template"},
        {"t = '[main_window]'\n", "[main_window]", "code template"},
        {"t = '[paths.user-1]'\n", "[paths.user-1]", "code template"},
        {"t = '<tr><td>%s</td><td>%s</td></tr>' % r\n", "<tr><td>%s</td><td>%s</td></tr>", "markup template"},
        {"t = '<?xml version=\"1.0\"?>'\n", "<?xml version=\"1.0\"?>", "markup template"},
        {"t = 'name,size,date\\n'\n", "name,size,date\n", "data-file header"},
        // interface text that only resembles those
        {"t = 'Width = %d pixels'\n", "Width = %d pixels", ""},
        {"t = 'If you continue: all is lost'\n", "If you continue: all is lost", ""},
        {"t = 'Import the photos from %s'\n", "Import the photos from %s", ""},
        {"t = '<b>Note:</b> the file is gone'\n", "<b>Note:</b> the file is gone", ""},
        {"t = 'Open (%d files)'\n", "Open (%d files)", ""},
        {"t = 'Yes, No'\n", "Yes, No", ""},
        {"wx.MessageBox('Saved; you may close it.')\n", "Saved; you may close it.", ""},
        {"t = 'Return to the menu'\n", "Return to the menu", ""},
        {"t = 'return to the menu'\n", "return to the menu", ""},
        {"t = 'global variable'\n", "global variable", ""},
        {"t = 'for more details, see:'\n", "for more details, see:", ""},
        {"t = 'if you want:'\n", "if you want:", ""},
        {"t = 'if %s == %r:' % (a, b)\n", "if %s == %r:", "code template"},
        {"t = 'raise %s(%r)' % (a, b)\n", "raise %s(%r)", "code template"},
        {"t = 'for %s in range(3):' % a\n", "for %s in range(3):", "code template"},
        {"t = 'with open(%r) as f:' % a\n", "with open(%r) as f:", "code template"},
    };
    for (const Case& c : cases) check(c);
}

// Shapes with a threshold are tested on both sides of it. Six letters or digits in sequence make a
// character table: 123456 is enough, 12345 and abcde are not, nor is -./012, whose six codes are
// consecutive but run from punctuation into digits. For markup, the text with Hello has 5 of its
// 15 characters outside three tags, exactly a third, and counts; with Hellos it is 6 of 16, which
// is more, and does not. With Hi it is 2 of 9, but two tags are too few.
TEST(DataUse, ShapesOfDataFromOtherLanguagesAndFormats) {
    // Calls are told apart by argument and receiver. filterwarnings has its patterns at arguments
    // 1 and 3, counted from 0, or in the keywords message and module; 'Not this' stands at 5 and
    // keeps its rating. compile takes argument 0 as code and argument 1 as a source name, but
    // re.compile is another function. The keywords id and class_ count even for texts with blanks,
    // unlike name=. The near misses at the end mirror the shapes: 'Remove file(s);' answers
    // 'SetSizer(%s);', 'Go -> back' the Perl arrow, and 'ERROR: %s' answers 'SUMMARY:%s'.
    const Case cases[] = {
        // memory layouts and code of C-like languages, several lines at once
        {"t = 'struct header {\\n    u8 mode : 4;\\n    u8 flags : 4;\\n    #offset 0x100;\\n    char name[16];\\n};\\n'\n",
         "struct header {\n    u8 mode : 4;\n    u8 flags : 4;\n    #offset 0x100;\n    char name[16];\n};\n",
         "code of another language or data layout"},
        {"t = '#seekto 0x%04x;\\nstruct {\\n  lbcd freq[4];\\n} memory[%d];\\n' % (a, n)\n",
         "#seekto 0x%04x;\nstruct {\n  lbcd freq[4];\n} memory[%d];\n", "code of another language or data layout"},
        {"t = 'body {\\n  color: %s;\\n  margin: 0;\\n}\\n' % c\n", "body {\n  color: %s;\n  margin: 0;\n}\n",
         "code of another language or data layout"},
        {"t = 'static const int table[] = {\\n  1, 2, 3,\\n  4, 5, 6,\\n};'\n",
         "static const int table[] = {\n  1, 2, 3,\n  4, 5, 6,\n};", "code of another language or data layout"},
        {"t = 'Codes of the device;\\n  power 1,\\n  volume 2;\\n'\n", "Codes of the device;\n  power 1,\n  volume 2;\n",
         "code of another language or data layout"},
        {"t = '    %s->SetLabel(%s);' % (a, b)\n", "    %s->SetLabel(%s);", "code of another language or data layout"},
        {"t = 'SetSizer(%s);' % a\n", "SetSizer(%s);", "code of another language or data layout"},
        {"t = 'wxWindow* parent, const wxString& title)'\n", "wxWindow* parent, const wxString& title)",
         "code of another language or data layout"},
        {"t = 'char *buffer[%d];' % n\n", "char *buffer[%d];", "code of another language or data layout"},
        {"t = 'my $v = $self->{%s};' % k\n", "my $v = $self->{%s};", "code of another language or data layout"},
        {"t = '(setf (gethash %s table) %s)' % (k, v)\n", "(setf (gethash %s table) %s)",
         "code of another language or data layout"},
        {"t = '# end of class %s\\n' % name\n", "# end of class %s\n", "generated-code marker"},
        {"t = '        # begin wxGlade: %s.__init__\\n' % name\n", "        # begin wxGlade: %s.__init__\n",
         "generated-code marker"},
        // alphabets that encode by position
        {"T = '0123456789- ABCDEFGHIJKLMNOPQRSTUVWXYZ/_+*'\n", "0123456789- ABCDEFGHIJKLMNOPQRSTUVWXYZ/_+*",
         "character table"},
        {"T = 'The keys abcdefgh are free'\n", "The keys abcdefgh are free", "character table"},
        {"T = 'Digits 123456'\n", "Digits 123456", "character table"},
        {"T = 'Digits 12345 and abcde'\n", "Digits 12345 and abcde", ""},
        {"T = 'Row -./012 of it'\n", "Row -./012 of it", ""},
        // markup made mostly of tags
        {"t = '<menu><item id=\"open\">Open</item><item id=\"quit\">Quit</item></menu>'\n",
         "<menu><item id=\"open\">Open</item><item id=\"quit\">Quit</item></menu>", "markup template"},
        {"t = '<tool name=\"save\" icon=\"save.png\"/><tool name=\"open\"/><sep/>Tools'\n",
         "<tool name=\"save\" icon=\"save.png\"/><tool name=\"open\"/><sep/>Tools", "markup template"},
        // three tags and a third of the text outside them; two tags, or a little more text
        {"t = '<b>Hello</b><i>'\n", "<b>Hello</b><i>", "markup template"},
        {"t = '<b>Hellos</b><i>'\n", "<b>Hellos</b><i>", ""},
        {"t = '<b>Hi</b>'\n", "<b>Hi</b>", ""},
        // property lines and product tokens
        {"t = 'PRODID:-//Example//Calendar 1.0//EN\\n'\n", "PRODID:-//Example//Calendar 1.0//EN\n", "property line"},
        {"t = 'SUMMARY:%s' % title\n", "SUMMARY:%s", "property line"},
        {"t = 'DTSTART;VALUE=DATE:%s\\n' % d\n", "DTSTART;VALUE=DATE:%s\n", "property line"},
        {"t = 'BEGIN:VEVENT\\nUID:%s\\nSUMMARY:%s\\nEND:VEVENT\\n' % (u, s)\n",
         "BEGIN:VEVENT\nUID:%s\nSUMMARY:%s\nEND:VEVENT\n", "property line"},
        {"t = 'Content-Type: %s' % kind\n", "Content-Type: %s", "property line"},
        {"t = 'X-Mailer: %s\\r\\n' % app\n", "X-Mailer: %s\r\n", "property line"},
        {"ua = 'photos/%s (Python %s on %s)' % (v, p, o)\n", "photos/%s (Python %s on %s)", "product token"},
        {"ua = 'Mozilla/5.0 (X11; Linux) Gecko/20100101'\n", "Mozilla/5.0 (X11; Linux) Gecko/20100101", "product token"},
        // keywords and calls
        {"soup.find('div', id='Main content')\n", "Main content", "internal name keyword id"},
        {"soup.find_all('p', class_='Lead text')\n", "Lead text", "internal name keyword class_"},
        {"warnings.filterwarnings('ignore', message='The default will change')\n", "The default will change",
         "warning filter pattern of filterwarnings"},
        {"warnings.filterwarnings('ignore', 'Using or importing the ABCs', DeprecationWarning)\n",
         "Using or importing the ABCs", "warning filter pattern of filterwarnings"},
        {"warnings.filterwarnings('ignore', '', Warning, 'my module')\n", "my module",
         "warning filter pattern of filterwarnings"},
        {"warnings.simplefilter('ignore', module='Old stuff')\n", "Old stuff", "warning filter pattern of simplefilter"},
        {"warnings.filterwarnings('ignore', 'Old stuff', Warning, 'my module', 0, 'Not this')\n", "Not this", ""},
        {"out.writeln('Total of the day')\n", "Total of the day", "content written by writeln"},
        {"x = eval('Some value + 1')\n", "Some value + 1", "code run by eval"},
        {"exec('Run it now', ns)\n", "Run it now", "code run by exec"},
        {"c = compile('Some code here', 'My Module', 'exec')\n", "Some code here", "code run by compile"},
        {"c = compile(src, 'My Module', 'exec')\n", "My Module", "source name or mode of compile"},
        {"c = compile(src, filename='My Module', mode='exec')\n", "My Module", "source name or mode of compile"},
        {"tk.eval('package require Tix')\n", "package require Tix", "code run by eval"},
        {"r = re.compile('Some words %s' % w, re.I)\n", "Some words %s", ""},
        {"w = builder.get_object('Main window')\n", "Main window", "look-up argument of get_object"},
        // near misses: interface text
        {"t = 'Welcome back,\\nplease sign in,\\nthen go on.'\n", "Welcome back,\nplease sign in,\nthen go on.", ""},
        {"t = 'Saved to {}\\nSize: {}'\n", "Saved to {}\nSize: {}", ""},
        {"t = 'First, pick one;\\nthen press Go.'\n", "First, pick one;\nthen press Go.", ""},
        {"t = 'Unable to save the file;\\nthe disk is full, or locked;\\nplease free some space;\\n'\n",
         "Unable to save the file;\nthe disk is full, or locked;\nplease free some space;\n", ""},
        {"t = 'Error: %s' % e\n", "Error: %s", ""},
        {"t = 'ERROR: %s' % e\n", "ERROR: %s", ""},
        {"t = 'Name: %s' % n\n", "Name: %s", ""},
        {"t = 'E-mail: %s' % n\n", "E-mail: %s", ""},
        {"t = 'Save &As...'\n", "Save &As...", ""},
        {"t = '&Open\\tCtrl+O'\n", "&Open\tCtrl+O", ""},
        {"t = 'Find & Replace'\n", "Find & Replace", ""},
        {"t = 'Search &Next'\n", "Search &Next", ""},
        {"t = 'This is *very* important, really'\n", "This is *very* important, really", ""},
        {"t = 'Fields marked * are required, (see help)'\n", "Fields marked * are required, (see help)", ""},
        {"t = 'Use *bold*, *italic* or (plain) text'\n", "Use *bold*, *italic* or (plain) text", ""},
        {"t = 'Yes/No'\n", "Yes/No", ""},
        {"t = 'Open and/or save'\n", "Open and/or save", ""},
        {"t = 'Page 1/2'\n", "Page 1/2", ""},
        {"t = '# of files: %d' % n\n", "# of files: %d", ""},
        {"t = 'Ending (see log);'\n", "Ending (see log);", ""},
        {"t = 'Remove file(s);'\n", "Remove file(s);", ""},
        {"t = 'Go -> back'\n", "Go -> back", ""},
        {"t = '(let me know)'\n", "(let me know)", ""},
        {"t = 'Price: $5 or more'\n", "Price: $5 or more", ""},
        {"t = 'Click <a href=\"x\">here</a> to go <b>on</b> with it.'\n",
         "Click <a href=\"x\">here</a> to go <b>on</b> with it.", ""},
        {"t = 'The quick brown fox jumps'\n", "The quick brown fox jumps", ""},
        {"t = 'Step 12345 of the plan'\n", "Step 12345 of the plan", ""},
    };
    for (const Case& c : cases) check(c);
}

// A bracketed text counts as a comprehension when its loop name occurs in the element before
// "for", letter case included. x does so in '[x for x in a]', and k does in len(k). In '[Waiting
// for data in queue]' the loop name would be data, which the element lacks, and in '[Item for item
// in list]' Item is not item, so both stay interface text.
TEST(DataUse, TextsTheRuleLeavesToTheInterface) {
    // The stream's name belongs to the nearest function that has it as a parameter. line has no
    // out of its own, so dump's default stdout applies and the text is console output; inner(out)
    // has one without a default, so dump's sys.stdout no longer counts and the write is content.
    // In these cases sys.stdout, sys.stderr, sys.__stdout__ and a bare stdout stand for the
    // console. With None, no default at all or my.stdout the text is rated as written content.
    const Case cases[] = {
        // getattr's default is shown when the attribute is missing
        {"x = getattr(o, n, 'No value')\n", "No value", ""},
        {"x = getattr(o, n, 'No value %s' % k)\n", "No value %s", ""},
        // a bracketed text with a blank is a link or a label, not a section header
        {"t = ' [Click to Go]'\n", " [Click to Go]", ""},
        {"t = '[main window]'\n", "[main window]", ""},
        // ... unless it is a comprehension whose element uses its loop name
        {"t = '[x for x in a]'\n", "[x for x in a]", "code template"},
        {"t = 'async def f():\\n    [len(k) for k, v in d.items() if v]\\n'\n",
         "async def f():\n    [len(k) for k, v in d.items() if v]\n", "code template"},
        {"t = '[Waiting for data in queue]'\n", "[Waiting for data in queue]", ""},
        {"t = '[Item for item in list]'\n", "[Item for item in list]", ""},
        // a stream parameter that defaults to the console
        {"def dump(items, out=sys.stdout):\n    print('Items so far', file=out)\n", "Items so far", ""},
        {"def dump(items, out=sys.stderr):\n    out.write('Items so far\\n')\n", "Items so far\n", ""},
        {"def dump(items, *, out=sys.__stdout__):\n    out.write('Items so far\\n')\n", "Items so far\n", ""},
        {"def dump(items, out=stdout):\n    def line():\n        out.write('Items so far\\n')\n", "Items so far\n", ""},
        // ... and one that does not
        {"def dump(items, out=None):\n    out.write('Items so far\\n')\n", "Items so far\n", "content written by write"},
        {"def dump(items, out):\n    print('Items so far', file=out)\n", "Items so far", "content written by print(file=...)"},
        {"def dump(items, out=sys.stdout):\n    def inner(out):\n        out.write('Items so far')\n", "Items so far",
         "content written by write"},
        {"def dump(items, out=my.stdout):\n    out.write('Items so far')\n", "Items so far", "content written by write"},
    };
    for (const Case& c : cases) check(c);
}

// Fixes the order of the rating rules where more than one fits a literal: the wrapping comes
// first, then the data use, then the action words. Moving a rule changes the reason reported, even
// where the level would stay the same.
TEST(DataUse, ComesRightAfterAlreadyWrapped) {
    // 'ok' is the argument of _ and the call's result is compared with reply, so the literal
    // stands inside a comparison as well as inside the wrapping.
    Parsed parsed("if _('ok') == reply: pass\n");
    const pyast::Node* node = testing::find_literal(parsed.module, "ok");
    ASSERT_NE(node, nullptr);
    // The caller states the wrapping through the last argument. It has to win over the comparison,
    // because the text has already been handed to gettext.
    EXPECT_EQ(string_confidence(*node, "ok", true).reason, "already wrapped in gettext");
    // Before the action-word rule too.
    Parsed compared("if reply == 'OK': pass\n");
    const pyast::Node* ok = testing::find_literal(compared.module, "OK");
    ASSERT_NE(ok, nullptr);
    // The text would also fit the rule for action words. The comparison has to answer before it,
    // since OK is tested against a reply here and is not the label of a button.
    EXPECT_EQ(string_confidence(*ok, "OK", false).reason, "used as data: comparison operand");
}

}  // namespace
}  // namespace lingwell::scanner
