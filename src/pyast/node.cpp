// Everything derived from the schema table: field access by name, child iteration, the
// breadth-first walk, source segments and the JSON dump, plus the Constant value helpers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "pyast/module_impl.hpp"
#include "pyast/pyast.hpp"

namespace lingwell::pyast {

namespace {

// Reads the fields of a node through the schema table and turns nodes and constants into text.
// find_slot maps a field name and the shapes a caller can read to a slot, and typed accessors such
// as child and list read the matching member of it; ctx and the `kind` of a Constant are kept in
// the node's `inline_field` instead. to_json goes through the same table with a stack of its own
// and formats constants with helpers that repr also uses. Module's methods work on the Impl that
// the parser filled, turning positions into byte offsets through its line-start table.
const Slot* find_slot(const Node& n, std::string_view field, Shape a, Shape b = Shape::Constant,
                      Shape c = Shape::Constant) {
    auto fs = fields_of(n.kind);
    for (std::size_t i = 0; i < fs.size(); ++i) {
        if (fs[i].name == field) {
            if (fs[i].shape == a || fs[i].shape == b || fs[i].shape == c) return &n.slots()[i];
            return nullptr;
        }
    }
    return nullptr;
}

// Indexed by the numeric value of Op, so the order here must follow the enum; the assertion below
// checks the length but cannot notice two names that changed places.
constexpr std::string_view kOpNames[] = {
    "And", "Or", "Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow", "LShift", "RShift",
    "BitOr", "BitXor", "BitAnd", "FloorDiv", "Invert", "Not", "UAdd", "USub", "Eq", "NotEq",
    "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn",
};
static_assert(std::size(kOpNames) == static_cast<std::size_t>(Op::NotIn) + 1);

// Text without the '_' digit separators.
std::string strip_underscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

}  // namespace

// The position in kKinds is the enum value, so that table must stay in Kind order. An unknown name
// gives an empty optional.
std::optional<Kind> kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i].name == name) return static_cast<Kind>(i);
    return std::nullopt;
}

std::string_view ctx_name(Ctx c) {
    switch (c) {
    case Ctx::Load: return "Load";
    case Ctx::Store: return "Store";
    case Ctx::Del: return "Del";
    }
    return "Load";
}

std::string_view op_name(Op o) { return kOpNames[static_cast<std::size_t>(o)]; }

// ---- Node -----------------------------------------------------------------------------------

Node* Node::child(std::string_view field) const {
    const Slot* s = find_slot(*this, field, Shape::Node, Shape::OptNode);
    return s ? s->node : nullptr;
}

// A missing field and an empty list look the same to the caller: both give an empty NodeList.
NodeList Node::list(std::string_view field) const {
    const Slot* s = find_slot(*this, field, Shape::List);
    if (!s || s->list.size == 0) return {};
    return NodeList(s->list.data, s->list.size);
}

// The `kind` of a Constant has no slot: a nonzero `inline_field` marks a literal that began with a
// lower-case `u`. For other fields `present` tells an absent string from an empty one.
std::optional<std::string_view> Node::str_field(std::string_view field) const {
    if (kind == Kind::Constant && field == "kind") {
        if (!inline_field) return std::nullopt;
        return std::string_view("u");
    }
    const Slot* s = find_slot(*this, field, Shape::Ident, Shape::OptIdent, Shape::OptString);
    if (!s || !s->str.present) return std::nullopt;
    return s->str.view();
}

// Copies the views, not the characters, which stay in the module's arena; the result must not
// outlive the Module.
std::vector<std::string_view> Node::ident_list(std::string_view field) const {
    std::vector<std::string_view> out;
    const Slot* s = find_slot(*this, field, Shape::IdentList);
    if (!s) return out;
    for (std::uint32_t i = 0; i < s->idents.size; ++i) out.push_back(s->idents.data[i].view());
    return out;
}

// Gives 0 for a field the kind does not have, so a caller cannot tell that from a stored 0, such
// as the level of an absolute import.
std::int64_t Node::int_field(std::string_view field) const {
    const Slot* s = find_slot(*this, field, Shape::Int);
    return s ? s->integer : 0;
}

// The lookup only answers whether this kind has a ctx. The slot it finds must not be read, because
// the value lives in `inline_field` and no slot is stored for it.
std::optional<Ctx> Node::ctx() const {
    if (!find_slot(*this, "ctx", Shape::Ctx)) return std::nullopt;
    return static_cast<Ctx>(inline_field);
}

std::optional<Op> Node::op() const {
    const Slot* s = find_slot(*this, "op", Shape::Op);
    if (!s) return std::nullopt;
    return s->op;
}

std::span<const Op> Node::ops() const {
    const Slot* s = find_slot(*this, "ops", Shape::OpList);
    if (!s || s->ops.size == 0) return {};
    return std::span<const Op>(s->ops.data, s->ops.size);
}

// The value is held in slot 0 of the node itself, so the pointer is good for as long as the
// module's arena lives.
const ConstantValue* Node::constant() const {
    if (kind != Kind::Constant) return nullptr;
    return &slots()[0].constant;
}

std::vector<Node*> Node::children() const {
    std::vector<Node*> out;
    for_each_child([&](Node& c) { out.push_back(&c); });
    return out;
}

// ---- ConstantValue --------------------------------------------------------------------------

std::string ConstantValue::int_decimal() const {
    if (type != ConstType::Int) return {};
    std::string digits = strip_underscores(text());
    int base = 10;
    std::size_t i = 0;
    // The prefix picks the base, and ORing 0x20 folds `0X` onto `0x`. Decimal text only loses its
    // leading zeros; the last digit is kept, so `00` becomes `0`.
    if (digits.size() > 1 && digits[0] == '0') {
        char p = static_cast<char>(digits[1] | 0x20);
        if (p == 'x') base = 16;
        else if (p == 'o') base = 8;
        else if (p == 'b') base = 2;
        if (base != 10) i = 2;
    }
    if (base == 10) {
        while (i + 1 < digits.size() && digits[i] == '0') ++i;
        return digits.substr(i);
    }
    // Little-endian limbs of 10^9.
    std::vector<std::uint32_t> limbs{0};
    // Each digit multiplies the whole number by the base and adds itself, from the lowest limb up.
    // The last digit of 0x3b9aca00 turns the limb 62500000 into 1000000000, which leaves 0 with a
    // carry of 1, so the limbs become {0, 1}.
    for (; i < digits.size(); ++i) {
        char c = digits[i];
        std::uint32_t d = c <= '9' ? static_cast<std::uint32_t>(c - '0')
                                   : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
        std::uint64_t carry = d;
        for (auto& limb : limbs) {
            // 999999999 * 16 does not fit 32 bits, hence the 64-bit product. The carry stays below
            // the base, so one new limb is enough to hold it.
            std::uint64_t v = static_cast<std::uint64_t>(limb) * static_cast<std::uint64_t>(base) + carry;
            limb = static_cast<std::uint32_t>(v % 1000000000u);
            carry = v / 1000000000u;
        }
        if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    std::string out = std::to_string(limbs.back());
    // Limbs below the top one need their leading zeros: {5, 1} is 1000000005, not 15.
    for (std::size_t k = limbs.size() - 1; k-- > 0;) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%09u", limbs[k]);
        out += buf;
    }
    return out;
}

double ConstantValue::float_value() const {
    if (type != ConstType::Float && type != ConstType::Complex) return 0.0;
    // from_chars knows no digit separators, so they are removed first. It ignores the locale, so
    // the decimal point is `.` whatever the program has set.
    std::string s = strip_underscores(text());
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)ptr;
    // from_chars leaves `v` unchanged on a range error, so the sign of the exponent picks the
    // result: `1e-400` gives 0.0 and `1e400` gives infinity.
    if (ec == std::errc::result_out_of_range) {
        auto e = s.find_first_of("eE");
        bool negative_exp = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        return negative_exp ? 0.0 : HUGE_VAL;
    }
    return v;
}

namespace {

// Python's float repr: shortest round-trip digits, fixed notation for exponents in [-4, 16).
std::string float_repr(double v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (std::isnan(v)) return "nan";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double,
    // here in the form `1.2345e+03`. The code below only moves the point and never rounds again.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool neg = false;
    if (!sci.empty() && sci[0] == '-') {
        neg = true;
        sci.erase(0, 1);
    }
    auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp = std::atoi(sci.c_str() + epos + 1);
    // Digits without the point; the text is built character by character.
    char digits[40];
    std::size_t nd = 0;
    for (char c : mant)
        if (c != '.' && nd < sizeof digits) digits[nd++] = c;
    std::string out;
    out.reserve(40);
    if (neg) out.push_back('-');
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            // 1234.5 has the digits 12345 and exponent 3, so four of them stand before the point.
            // For 1e15 the single digit is padded with fifteen zeros, and as no digit is left the
            // fraction becomes one 0.
            const auto int_digits = static_cast<std::size_t>(exp + 1);
            for (std::size_t i = 0; i < int_digits; ++i) out.push_back(i < nd ? digits[i] : '0');
            out.push_back('.');
            if (nd <= int_digits) out.push_back('0');
            for (std::size_t i = int_digits; i < nd; ++i) out.push_back(digits[i]);
        } else {
            // 0.00012 is 1.2e-04, so -exp - 1 = 3 zeros follow the point and then the digits 12.
            out.push_back('0');
            out.push_back('.');
            for (int i = 0; i < -exp - 1; ++i) out.push_back('0');
            for (std::size_t i = 0; i < nd; ++i) out.push_back(digits[i]);
        }
    } else {
        out.push_back(digits[0]);
        if (nd > 1) {
            out.push_back('.');
            for (std::size_t i = 1; i < nd; ++i) out.push_back(digits[i]);
        }
        char eb[16];
        // The exponent has a sign and at least two digits: 1e16 becomes `1e+16` and 0.00001
        // becomes `1e-05`.
        std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        for (const char* q = eb; *q; ++q) out.push_back(*q);
    }
    return out;
}

void append_hex4(std::string& out, unsigned v) {
    static const char* hex = "0123456789abcdef";
    out += "\\u";
    out += hex[(v >> 12) & 15];
    out += hex[(v >> 8) & 15];
    out += hex[(v >> 4) & 15];
    out += hex[v & 15];
}

// Decodes one code point of generalised UTF-8 (surrogates allowed); returns bytes used.
int decode_wtf8(const unsigned char* p, std::size_t n, unsigned& cp) {
    // The lead byte decides the length and `n` limits it, so nothing past the end of the text is
    // read. At least one byte is always used, which lets the callers' loops come to an end on
    // cut-off text too.
    unsigned c = p[0];
    if (c < 0x80 || n < 2) {
        cp = c;
        return 1;
    }
    if (c < 0xE0) {
        cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c < 0xF0 || n < 4) {
        if (n < 3) {
            cp = c;
            return 1;
        }
        cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
}

// JSON string as Python's json.dumps(ensure_ascii=True) writes it.
void json_string(std::string& out, std::string_view s) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned c = p[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: append_hex4(out, c);
            }
            continue;
        }
        unsigned cp;
        i += static_cast<std::size_t>(decode_wtf8(p + i, n - i, cp));
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_hex4(out, 0xD800 + (cp >> 10));
            append_hex4(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_hex4(out, cp);
        }
    }
    out += '"';
}

// Strings, booleans and None use JSON's own forms. The other types are wrapped in an object with
// one key, so the integer 1 differs from the string "1", and big integers keep all their digits.
void json_constant(std::string& out, const ConstantValue& v) {
    switch (v.type) {
    case ConstType::Str: json_string(out, v.text()); break;
    case ConstType::Bytes: {
        static const char* hex = "0123456789abcdef";
        out += "{\"bytes\":\"";
        for (unsigned char c : v.text()) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        out += "\"}";
        break;
    }
    case ConstType::Int: out += "{\"int\":\"" + v.int_decimal() + "\"}"; break;
    case ConstType::Float: out += "{\"float\":\"" + float_repr(v.float_value()) + "\"}"; break;
    case ConstType::Complex: out += "{\"complex\":\"" + float_repr(v.float_value()) + "\"}"; break;
    case ConstType::Bool: out += v.bool_value() ? "true" : "false"; break;
    case ConstType::None: out += "null"; break;
    case ConstType::Ellipsis: out += "{\"Ellipsis\":true}"; break;
    }
}

}  // namespace

std::string ConstantValue::repr() const {
    switch (type) {
    case ConstType::Int: return int_decimal();
    case ConstType::Float: return float_repr(float_value());
    case ConstType::Complex: {
        std::string r = float_repr(float_value());
        // Python drops the `.0` of a whole imaginary part: 2.0 gives `2j`, while 1.5 stays `1.5j`.
        if (r.size() > 2 && r.compare(r.size() - 2, 2, ".0") == 0) r.resize(r.size() - 2);
        return r + "j";
    }
    case ConstType::Bool: return std::string(text());
    case ConstType::None: return "None";
    case ConstType::Ellipsis: return "Ellipsis";
    case ConstType::Str:
    case ConstType::Bytes: {
        // Python's quoting rule: single quotes unless the text holds ' and no ".
        std::string_view t = text();
        bool has_sq = t.find('\'') != std::string_view::npos;
        bool has_dq = t.find('"') != std::string_view::npos;
        char q = has_sq && !has_dq ? '"' : '\'';
        std::string out;
        if (type == ConstType::Bytes) out += 'b';
        out += q;
        const auto* p = reinterpret_cast<const unsigned char*>(t.data());
        std::size_t n = t.size(), i = 0;
        char buf[16];
        while (i < n) {
            unsigned c = p[i];
            // Only the chosen quote is escaped: a text with both kinds goes into single quotes and
            // its double quotes stay bare.
            if (c == static_cast<unsigned char>(q) || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
                ++i;
            } else if (c == '\n') { out += "\\n"; ++i; }
            else if (c == '\r') { out += "\\r"; ++i; }
            else if (c == '\t') { out += "\\t"; ++i; }
            else if (c < 0x20 || c == 0x7F || (type == ConstType::Bytes && c >= 0x80)) {
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
                ++i;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++i;
            } else {
                unsigned cp;
                int len = decode_wtf8(p + i, n - i, cp);
                // A lone surrogate has no valid UTF-8 form and is written as an escape; other
                // non-ASCII characters are copied byte for byte.
                if (cp >= 0xD800 && cp <= 0xDFFF) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", cp);
                    out += buf;
                } else {
                    out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(len));
                }
                i += static_cast<std::size_t>(len);
            }
        }
        out += q;
        return out;
    }
    }
    return {};
}

// ---- JSON dump ------------------------------------------------------------------------------

std::string to_json(const Node& root) {
    std::string out;
    // Each frame is a node and the index of the next field to write (kMaxFields + 1 = done).
    struct Frame {
        const Node* node;
        int field;
        std::uint32_t item;  // next element of a list field
    };
    // The open nodes are kept here and not on the call stack. A sum of a thousand terms nests a
    // thousand BinOp nodes to the left, since the parser builds it in a loop that its depth limit
    // does not count.
    std::vector<Frame> stack;
    auto open = [&](const Node* n) {
        out += "{\"_type\":\"";
        out += n->kind_name();
        out += '"';
        stack.push_back({n, 0, 0});
    };
    open(&root);
    while (!stack.empty()) {
        // `f` refers into the vector, and open() may move the vector's contents, so each branch
        // advances `item` or `field` first and does not touch `f` after opening a child.
        Frame& f = stack.back();
        const Node* n = f.node;
        auto fs = fields_of(n->kind);
        if (f.field >= static_cast<int>(fs.size())) {
            if (n->has_position) {
                out += ",\"lineno\":" + std::to_string(n->lineno);
                out += ",\"col_offset\":" + std::to_string(n->col_offset);
                out += ",\"end_lineno\":" + std::to_string(n->end_lineno);
                out += ",\"end_col_offset\":" + std::to_string(n->end_col_offset);
            }
            out += '}';
            stack.pop_back();
            continue;
        }
        const FieldInfo& fi = fs[static_cast<std::size_t>(f.field)];
        // An inline field has no slot; nothing below reads `s` for one.
        static const Slot kNoSlot{};
        const bool inline_field = is_inline_field(n->kind, static_cast<std::size_t>(f.field));
        const Slot& s = inline_field ? kNoSlot : n->slots()[f.field];
        // A list stays the current field for several turns of the loop. `item` counts the elements
        // already begun, and the turn that finds none left writes the bracket and moves on.
        if (fi.shape == Shape::List) {
            if (f.item == 0) {
                out += ",\"";
                out += fi.name;
                out += "\":[";
            }
            if (f.item >= s.list.size) {
                out += ']';
                ++f.field;
                f.item = 0;
                continue;
            }
            if (f.item > 0) out += ',';
            // An element may be null, such as the key of a `**` entry in a Dict, and is written as
            // JSON null to keep its place.
            const Node* c = s.list.data[f.item++];
            if (c) open(c);
            else out += "null";
            continue;
        }
        out += ",\"";
        out += fi.name;
        out += "\":";
        ++f.field;
        switch (fi.shape) {
        case Shape::Node:
        case Shape::OptNode:
            if (s.node) open(s.node);
            else out += "null";
            break;
        case Shape::Ident:
        case Shape::OptIdent:
        case Shape::OptString:
            if (inline_field) out += n->inline_field ? "\"u\"" : "null";
            else if (s.str.present) json_string(out, s.str.view());
            else out += "null";
            break;
        case Shape::IdentList:
            out += '[';
            for (std::uint32_t i = 0; i < s.idents.size; ++i) {
                if (i) out += ',';
                json_string(out, s.idents.data[i].view());
            }
            out += ']';
            break;
        case Shape::Int: out += std::to_string(s.integer); break;
        case Shape::Ctx:
            out += '"';
            out += ctx_name(static_cast<Ctx>(n->inline_field));
            out += '"';
            break;
        case Shape::Op:
            out += '"';
            out += op_name(s.op);
            out += '"';
            break;
        case Shape::OpList:
            out += '[';
            for (std::uint32_t i = 0; i < s.ops.size; ++i) {
                if (i) out += ',';
                out += '"';
                out += op_name(s.ops.data[i]);
                out += '"';
            }
            out += ']';
            break;
        case Shape::Constant: json_constant(out, s.constant); break;
        case Shape::List: break;
        }
    }
    return out;
}

// ---- Module ---------------------------------------------------------------------------------

Module::Module(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// unique_ptr has to see the whole Impl to delete it, so the moves and the destructor are defined
// here, where module_impl.hpp is included.
Module::Module(Module&&) noexcept = default;
Module& Module::operator=(Module&&) noexcept = default;
Module::~Module() = default;

Node& Module::root() { return *impl_->root; }
const Node& Module::root() const { return *impl_->root; }
std::string_view Module::text() const {
    // `buf` also holds the NUL and perhaps an added line end, which `text_size` cuts off.
    return impl_->buf.substr(0, impl_->text_size);
}
std::size_t Module::node_count() const { return impl_->node_count; }
// Counts the bytes the arena handed out, not those it reserved, so the unused tail of a large
// block does not show up here.
std::size_t Module::memory_bytes() const {
    return sizeof(Impl) + impl_->arena.bytes_used() +
           impl_->line_starts.capacity() * sizeof(std::uint32_t);
}

std::vector<Node*> Module::walk() const {
    std::vector<Node*> out;
    out.reserve(impl_->node_count);
    out.push_back(impl_->root);
    // The output vector doubles as the breadth-first queue.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i]->for_each_child([&](Node& c) { out.push_back(&c); });
    return out;
}

std::optional<std::size_t> Module::offset_of(int line, int col) const {
    const auto& starts = impl_->line_starts;
    if (line < 1 || col < 0 || static_cast<std::size_t>(line) > starts.size()) {
        // One past the last line is the end of the text when it ends with a line end.
        if (line >= 1 && col == 0 && static_cast<std::size_t>(line) == starts.size() + 1 &&
            impl_->text_size > 0 && impl_->buf[impl_->text_size - 1] == '\n')
            return impl_->text_size;
        return std::nullopt;
    }
    std::size_t begin = starts[static_cast<std::size_t>(line) - 1];
    std::size_t end = static_cast<std::size_t>(line) < starts.size()
                          ? starts[static_cast<std::size_t>(line)]
                          : impl_->text_size;
    // The line's own bytes, without its line end; the position just past the last character
    // is allowed.
    std::size_t content_end = end;
    if (content_end > begin && impl_->buf[content_end - 1] == '\n') --content_end;
    if (begin + static_cast<std::size_t>(col) > content_end) return std::nullopt;
    std::size_t off = begin + static_cast<std::size_t>(col);
    // Bytes of the form 10xxxxxx continue a UTF-8 character. The end of the text is a valid
    // position but has no byte to test.
    if (off < impl_->text_size && (static_cast<unsigned char>(impl_->buf[off]) & 0xC0) == 0x80)
        return std::nullopt;  // inside a character
    return off;
}

// Empty when the node has no position or an end does not map to an offset. The bytes are copied,
// so the string may outlive the module.
std::optional<std::string> Module::source_segment(const Node& node) const {
    if (!node.has_position) return std::nullopt;
    auto a = offset_of(node.lineno, node.col_offset);
    auto b = offset_of(node.end_lineno, node.end_col_offset);
    if (!a || !b || *b < *a) return std::nullopt;
    return std::string(impl_->buf.data() + *a, *b - *a);
}

// ---- SyntaxError ----------------------------------------------------------------------------

namespace {
std::string syntax_error_text(const std::string& message, int line) {
    if (line > 0) return message + " (line " + std::to_string(line) + ")";
    return message;
}
}  // namespace

// The base class is built before the members, so the text with the line number is made from
// `message` before it is moved away. `message_` keeps the wording without the line.
SyntaxError::SyntaxError(SyntaxErrorKind kind, std::string message, int line, int column)
    : lingwell::Error(syntax_error_text(message, line)), kind_(kind),
      message_(std::move(message)), line_(line), column_(column) {}

std::string_view SyntaxError::class_name() const {
    switch (kind_) {
    case SyntaxErrorKind::SyntaxError: return "SyntaxError";
    case SyntaxErrorKind::IndentationError: return "IndentationError";
    case SyntaxErrorKind::TabError: return "TabError";
    }
    return "SyntaxError";
}

}  // namespace lingwell::pyast
