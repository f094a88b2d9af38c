// The MO writer: its byte layout, and agreement with GNU msgfmt and Python's gettext on the
// same catalogs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "catalogs/catalogs.hpp"
#include "test_support.hpp"

namespace lingwell::catalogs {
namespace {

using namespace catalogs_test;

// Reads four bytes as a little-endian number whatever the host's byte order: de 12 04 95 gives
// 0x950412de. The step through unsigned char matters where char is signed, since 0xde would
// otherwise widen to 0xffffffde and spoil the upper bytes. The caller must keep pos + 3 inside the
// string.
std::uint32_t u32_at(const std::string& b, std::size_t pos) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 3])) << 24;
}

// Exactly 40 bytes with its line break; the lengths and offsets in the layout test depend on that.
const std::string kHeader = "Content-Type: text/plain; charset=UTF-8\n";

TEST(MoBytes, LayoutOfSmallCatalogs) {
    std::string empty = mo_bytes({});
    EXPECT_EQ(empty.size(), 30u);
    EXPECT_EQ(empty.substr(0, 4), "\xde\x12\x04\x95");
    // After the magic number come revision, count, the offsets of the key and value tables, and
    // the size and offset of the hash table. With no entries both tables start right behind the
    // 28-byte header and the rest is zero.
    for (std::size_t i = 4; i < 28; i += 4) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u32_at(empty, i), (i == 12 || i == 16) ? 28u : 0u);
    }
    EXPECT_EQ(empty.substr(28), std::string(2, '\0'));

    std::string header_only = mo_bytes({{"", kHeader}});
    // One entry needs 28 + 8 + 8 = 44 bytes before the texts. The empty key is a single NUL at 44,
    // so its value starts at 45 with length 40.
    EXPECT_EQ(u32_at(header_only, 8), 1u);
    EXPECT_EQ(u32_at(header_only, 28), 0u);
    EXPECT_EQ(u32_at(header_only, 32), 44u);
    EXPECT_EQ(u32_at(header_only, 36), 40u);
    EXPECT_EQ(u32_at(header_only, 40), 45u);
    EXPECT_EQ(header_only.substr(45, 40), kHeader);

    // The worked example: header plus one five-byte pair gives 114 bytes.
    std::string two = mo_bytes({{"Hello", "Hallo"}, {"", kHeader}});
    ASSERT_EQ(two.size(), 114u);
    // The tables end at 28 + 16 + 16 = 60. The empty key takes byte 60, "Hello" with its NUL 61 to
    // 66, the header text 67 to 107 and "Hallo" 108 to 113. The pairs were passed in the other
    // order, so this also shows the sorting.
    const std::uint32_t expected[] = {0x950412de, 0, 2, 28, 44, 0, 0, 0, 60, 5, 61, 40, 67, 5, 108};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u32_at(two, i * 4), expected[i]);
    }
    // The explicit length is needed because the literal starts with a NUL and would otherwise make
    // an empty string.
    EXPECT_EQ(two.substr(60, 7), std::string("\0Hello\0", 7));
    EXPECT_EQ(two.back(), '\0');
}

TEST(MoBytes, TextsThatAreNotUtf8AreRefused) {
    // In turn: bytes that UTF-8 never uses, a continuation byte without a lead (in the key), an
    // encoded surrogate, and a lead byte whose continuation is cut off. Keys and values must both
    // be checked.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"a", "\xFF\xFEx"}, {"\x80", "b"}, {"lone surrogate", "\xED\xA0\x80"}, {"cut", "\xC3"}}) {
        MessageCatalog catalog;
        catalog.insert_or_assign("", "Content-Type: text/plain; charset=UTF-8\n");
        catalog.insert_or_assign(key, value);
        EXPECT_THROW(mo_bytes(catalog), Error) << key;
    }
}

TEST(MoBytes, KeysInByteOrderWithByteLengths) {
    // A plural key is the singular and plural text joined by a NUL, and the same holds for the
    // forms in a value. The length 6 counts that NUL.
    const std::string plural_key = std::string("ab\0abs", 6);
    std::string b = mo_bytes({{"é", "1"}, {"z", "2"}, {"abc", "3"}, {plural_key, std::string("x\0y", 3)},
                              {"ab", ""}, {"b", ""}});
    // Byte order: "ab", its plural key, "abc", "b", "z", then "é" (0xC3 after ASCII).
    const std::string keys[] = {"ab", plural_key, "abc", "b", "z", "é"};
    const std::string values[] = {"", std::string("x\0y", 3), "3", "", "2", "1"};
    const std::size_t n = std::size(keys);
    ASSERT_EQ(u32_at(b, 8), n);
    std::uint32_t previous_value_end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Each table entry is a length followed by an offset, 8 bytes together, and the value
        // table follows the n key entries. With six keys it starts at 28 + 48 = 76. Lengths leave
        // out the terminating NUL but include a NUL inside a plural key.
        std::uint32_t len = u32_at(b, 28 + 8 * i), off = u32_at(b, 32 + 8 * i);
        EXPECT_EQ(b.substr(off, len), keys[i]);
        EXPECT_EQ(b[off + len], '\0');
        std::uint32_t vlen = u32_at(b, 28 + 8 * n + 8 * i), voff = u32_at(b, 32 + 8 * n + 8 * i);
        EXPECT_EQ(b.substr(voff, vlen), values[i]);
        if (i > 0) {
            EXPECT_EQ(voff, previous_value_end + 1);  // packed, each NUL-terminated
        }
        previous_value_end = voff + vlen;
    }
    // The last value's NUL is the end of the file; nothing may trail it.
    EXPECT_EQ(b.size(), previous_value_end + 1);
}

class MoWriter : public ScratchDir {};

TEST_F(MoWriter, CreatesFoldersAndMatchesMsgfmtByteForByte) {
    REQUIRE_GETTEXT_TOOLS();
    // A fully translated catalog (msgfmt leaves untranslated entries out), with a plural entry,
    // a context, non-ASCII keys and escapes.
    const std::string po =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nLanguage: de\\n"
        "Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n"
        "msgid \"Save\"\nmsgstr \"Speichern\"\n\n"
        "msgid \"Grüße\"\nmsgstr \"Grüße (de)\"\n\n"
        "msgid \"tab\\there\"\nmsgstr \"Tab\\thier\"\n\n"
        "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
        "msgid \"Open\"\nmsgstr \"Offen\"\n\n"
        "msgid \"One file\"\nmsgid_plural \"{n} files\"\nmsgstr[0] \"Eine Datei\"\nmsgstr[1] \"{n} Dateien\"\n";
    fs::path po_path = dir_ / "de.po";
    write_bytes(po_path, po);
    fs::path ours = dir_ / "deep" / "er" / "ours.mo";
    // Neither "deep" nor "er" exists yet, so write_mo has to create the parent folders.
    write_mo(ours, parse_po_catalog(po_path));
    ASSERT_TRUE(fs::exists(ours));
    // Without --no-hash msgfmt would add a hash table, which our writer does not produce, and the
    // sizes could not match.
    ASSERT_EQ(run("msgfmt --no-hash -o " + shell_quote((dir_ / "gnu.mo").string()) + " " +
                  shell_quote(po_path.string())).status, 0);
    std::string a = read_bytes(ours), b = read_bytes(dir_ / "gnu.mo");
    ASSERT_EQ(a.size(), b.size());
    // GNU writes the hash table's would-be offset where we write 0.
    EXPECT_EQ(u32_at(a, 24), 0u);
    // Bytes 24 to 27, the hash table offset, are left out of the comparison; everything before and
    // after must be identical.
    EXPECT_EQ(a.substr(0, 24), b.substr(0, 24));
    EXPECT_EQ(a.substr(28), b.substr(28));

    // Now with msgfmt's default hash table: the bytes differ, so the two files are compared
    // through their msgunfmt text.
    ASSERT_EQ(run("msgfmt -o " + shell_quote((dir_ / "hashed.mo").string()) + " " +
                  shell_quote(po_path.string())).status, 0);
    RunResult ours_text = msgunfmt(ours), gnu_text = msgunfmt(dir_ / "hashed.mo");
    ASSERT_EQ(ours_text.status, 0) << ours_text.out;
    EXPECT_EQ(ours_text.out, gnu_text.out);

    // "Open" is asked for with and without its context and must give two different translations,
    // so the context has to be part of the key. A text missing from the catalog comes back
    // unchanged.
    lingwell::json::Value answers = python_lookup(
        ours, lingwell::json::parse(R"J([["gettext","Save"],["gettext","Grüße"],["gettext","Open"],
            ["pgettext","menu","Open"],["ngettext","One file","{n} files",1],
            ["ngettext","One file","{n} files",5],["gettext","missing"],["charset"]])J"));
    EXPECT_EQ(answers, lingwell::json::parse(R"J(["Speichern","Grüße (de)","Offen","Öffnen",
        "Eine Datei","{n} Dateien","missing","UTF-8"])J"));
}

}  // namespace
}  // namespace lingwell::catalogs
