// The type names of a saved query's PARAMETERS declaration and the code a
// parameter row's Flag stores for each: the column type's code, or
// kUntypedParameter for Value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/column_type.h"

namespace tessaly::jetdb::query {

// One accepted type spelling and the value a parameter row's Flag stores for it.
struct ParameterTypeName {
    std::string_view name;
    std::int16_t code;
};

// Code stored for a parameter declared as Value, which carries no column type.
inline constexpr std::int16_t kUntypedParameter = 0;

// The stored code is the enum's underlying value, so a Flag read from a row can be compared with
// table codes directly.
constexpr std::int16_t parameter_code(format::ColumnType type) {
    return static_cast<std::int16_t>(type);
}

// Every name the parser accepts. The first name of each code is the one the
// formatter writes.
inline constexpr std::array<ParameterTypeName, 49> kParameterTypeNames{{
    {"Value", kUntypedParameter},
    {"Bit", parameter_code(format::ColumnType::Boolean)},
    {"Boolean", parameter_code(format::ColumnType::Boolean)},
    {"YesNo", parameter_code(format::ColumnType::Boolean)},
    {"Logical", parameter_code(format::ColumnType::Boolean)},
    {"Logical1", parameter_code(format::ColumnType::Boolean)},
    {"Byte", parameter_code(format::ColumnType::Byte)},
    {"Integer1", parameter_code(format::ColumnType::Byte)},
    {"TinyInt", parameter_code(format::ColumnType::Byte)},
    {"Short", parameter_code(format::ColumnType::Int)},
    {"SmallInt", parameter_code(format::ColumnType::Int)},
    {"Integer2", parameter_code(format::ColumnType::Int)},
    {"Long", parameter_code(format::ColumnType::Long)},
    {"Int", parameter_code(format::ColumnType::Long)},
    {"Integer", parameter_code(format::ColumnType::Long)},
    {"Integer4", parameter_code(format::ColumnType::Long)},
    {"Counter", parameter_code(format::ColumnType::Long)},
    {"AutoIncrement", parameter_code(format::ColumnType::Long)},
    {"Currency", parameter_code(format::ColumnType::Currency)},
    {"Money", parameter_code(format::ColumnType::Currency)},
    {"IEEESingle", parameter_code(format::ColumnType::Single)},
    {"Single", parameter_code(format::ColumnType::Single)},
    {"Real", parameter_code(format::ColumnType::Single)},
    {"Float4", parameter_code(format::ColumnType::Single)},
    {"IEEEDouble", parameter_code(format::ColumnType::Double)},
    {"Double", parameter_code(format::ColumnType::Double)},
    {"Float", parameter_code(format::ColumnType::Double)},
    {"Float8", parameter_code(format::ColumnType::Double)},
    {"Number", parameter_code(format::ColumnType::Double)},
    {"DateTime", parameter_code(format::ColumnType::DateTime)},
    {"Date", parameter_code(format::ColumnType::DateTime)},
    {"Time", parameter_code(format::ColumnType::DateTime)},
    {"TimeStamp", parameter_code(format::ColumnType::DateTime)},
    {"Binary", parameter_code(format::ColumnType::Binary)},
    {"VarBinary", parameter_code(format::ColumnType::Binary)},
    {"Text", parameter_code(format::ColumnType::Text)},
    {"Char", parameter_code(format::ColumnType::Text)},
    {"VarChar", parameter_code(format::ColumnType::Text)},
    {"String", parameter_code(format::ColumnType::Text)},
    {"Alphanumeric", parameter_code(format::ColumnType::Text)},
    {"LongBinary", parameter_code(format::ColumnType::Ole)},
    {"OLEObject", parameter_code(format::ColumnType::Ole)},
    {"General", parameter_code(format::ColumnType::Ole)},
    {"Memo", parameter_code(format::ColumnType::Memo)},
    {"LongText", parameter_code(format::ColumnType::Memo)},
    {"LongChar", parameter_code(format::ColumnType::Memo)},
    {"Guid", parameter_code(format::ColumnType::Guid)},
    {"Decimal", parameter_code(format::ColumnType::Numeric)},
    {"Numeric", parameter_code(format::ColumnType::Numeric)},
}};

// The name written for a parameter of type `code`; nullopt for a code no
// name has.
constexpr std::optional<std::string_view> parameter_type_name(long long code) {
    // Returns the first row whose code matches, so Long gives "Long" rather than "Int" or
    // "Counter", and Single gives "IEEESingle". A code that no row holds, such as a negative one,
    // falls through to nullopt.
    for (const ParameterTypeName& type : kParameterTypeNames)
        if (type.code == code) return type.name;
    return std::nullopt;
}

}  // namespace tessaly::jetdb::query
