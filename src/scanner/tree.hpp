// Fast typed access to the fields the scanner reads: field slots are looked up by index,
// resolved at compile time from the parser's schema, never by name at run time.
#pragma once

#include <string_view>

#include "pyast/pyast.hpp"

namespace lingwell::scanner::tree {

using pyast::Kind;
using pyast::Node;

template <Kind K>
constexpr int field(std::string_view name) {
    return pyast::field_index(K, name);
}

// The node held by a Node/OptNode field (nullptr when absent).
inline const Node* node_at(const Node& n, int index) { return n.slot(index).node; }
// The elements of a List field.
inline pyast::NodeList list_at(const Node& n, int index) {
    const pyast::NodeSpan& s = n.slot(index).list;
    return pyast::NodeList(s.data, s.size);
}
// An Ident/OptIdent field's text; empty when absent.
inline std::string_view ident_at(const Node& n, int index) {
    const pyast::StrRef& s = n.slot(index).str;
    return s.present ? s.view() : std::string_view{};
}
inline bool ident_present(const Node& n, int index) { return n.slot(index).str.present; }

#define LINGWELL_SCANNER_FIELD(kind, name) inline constexpr int kind##_##name = field<Kind::kind>(#name);
LINGWELL_SCANNER_FIELD(Module, body)
LINGWELL_SCANNER_FIELD(FunctionDef, name)
LINGWELL_SCANNER_FIELD(FunctionDef, body)
LINGWELL_SCANNER_FIELD(FunctionDef, returns)
LINGWELL_SCANNER_FIELD(AsyncFunctionDef, name)
LINGWELL_SCANNER_FIELD(AsyncFunctionDef, body)
LINGWELL_SCANNER_FIELD(AsyncFunctionDef, returns)
LINGWELL_SCANNER_FIELD(ClassDef, body)
LINGWELL_SCANNER_FIELD(Assign, targets)
LINGWELL_SCANNER_FIELD(Assign, value)
LINGWELL_SCANNER_FIELD(AnnAssign, target)
LINGWELL_SCANNER_FIELD(AnnAssign, annotation)
LINGWELL_SCANNER_FIELD(ImportFrom, module)
LINGWELL_SCANNER_FIELD(ImportFrom, names)
LINGWELL_SCANNER_FIELD(Expr, value)
LINGWELL_SCANNER_FIELD(Dict, keys)
LINGWELL_SCANNER_FIELD(Dict, values)
LINGWELL_SCANNER_FIELD(Call, func)
LINGWELL_SCANNER_FIELD(Call, args)
LINGWELL_SCANNER_FIELD(Call, keywords)
LINGWELL_SCANNER_FIELD(IfExp, test)
LINGWELL_SCANNER_FIELD(FormattedValue, value)
LINGWELL_SCANNER_FIELD(FormattedValue, conversion)
LINGWELL_SCANNER_FIELD(FormattedValue, format_spec)
LINGWELL_SCANNER_FIELD(JoinedStr, values)
LINGWELL_SCANNER_FIELD(Constant, value)
LINGWELL_SCANNER_FIELD(Attribute, value)
LINGWELL_SCANNER_FIELD(Attribute, attr)
LINGWELL_SCANNER_FIELD(Name, id)
LINGWELL_SCANNER_FIELD(List, elts)
LINGWELL_SCANNER_FIELD(Tuple, elts)
LINGWELL_SCANNER_FIELD(arg, annotation)
LINGWELL_SCANNER_FIELD(keyword, arg)
LINGWELL_SCANNER_FIELD(keyword, value)
LINGWELL_SCANNER_FIELD(alias, name)
LINGWELL_SCANNER_FIELD(alias, asname)
LINGWELL_SCANNER_FIELD(BinOp, left)
LINGWELL_SCANNER_FIELD(GeneratorExp, elt)
LINGWELL_SCANNER_FIELD(GeneratorExp, generators)
LINGWELL_SCANNER_FIELD(comprehension, iter)
LINGWELL_SCANNER_FIELD(comprehension, ifs)
#undef LINGWELL_SCANNER_FIELD

static_assert(Call_func >= 0 && Call_args >= 0 && keyword_arg >= 0 && FormattedValue_format_spec >= 0 &&
              alias_asname >= 0 && AnnAssign_annotation >= 0 && Constant_value >= 0);

// A Constant's str value, or nullptr for any other node or value type.
inline const pyast::ConstantValue* str_constant(const Node& n) {
    if (n.kind != Kind::Constant) return nullptr;
    const pyast::ConstantValue& v = n.slot(Constant_value).constant;
    return v.type == pyast::ConstType::Str ? &v : nullptr;
}

inline std::string_view name_id(const Node& n) { return ident_at(n, Name_id); }
inline std::string_view attribute_attr(const Node& n) { return ident_at(n, Attribute_attr); }

}  // namespace lingwell::scanner::tree
