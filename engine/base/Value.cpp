/*
 * Holds one tagged value and converts it on request. Each constructor sets the type tag and the
 * one matching member, and the accessors switch on that tag. Arrays and maps sit behind owning
 * pointers, so copying a value copies the whole tree below it.
 */
#include "engine/base/Value.h"

#include <cstdlib>

namespace engine {

const Value Value::Null;

namespace {
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
}  // namespace

Value::Value(bool v) : type_(Type::Bool), bool_(v) {}
Value::Value(int v) : type_(Type::Integer), int_(v) {}
Value::Value(int64_t v) : type_(Type::Integer), int_(v) {}
Value::Value(double v) : type_(Type::Float), float_(v) {}
// A null pointer becomes an empty string, since std::string must not be built from null.
Value::Value(const char* v) : type_(Type::String), string_(v ? v : "") {}
Value::Value(std::string v) : type_(Type::String), string_(std::move(v)) {}
Value::Value(ValueVector v) : type_(Type::Vector), vector_(std::make_unique<ValueVector>(std::move(v))) {}
Value::Value(ValueMap v) : type_(Type::Map), map_(std::make_unique<ValueMap>(std::move(v))) {}

Value::Value(const Value& other)
    : type_(other.type_), bool_(other.bool_), int_(other.int_), float_(other.float_), string_(other.string_)
{
    if (other.vector_) vector_ = std::make_unique<ValueVector>(*other.vector_);
    if (other.map_) map_ = std::make_unique<ValueMap>(*other.map_);
}

Value& Value::operator=(const Value& other)
{
    // The copy is complete before the old contents go, so a value can be assigned from an element
    // of its own array or map.
    if (this != &other) *this = Value(other);
    return *this;
}

bool Value::asBool() const
{
    switch (type_) {
    case Type::Bool: return bool_;
    case Type::Integer: return int_ != 0;
    case Type::Float: return float_ != 0.0;
    // The match is exact: "yes" and "2" read as false.
    case Type::String: return string_ == "true" || string_ == "1" || string_ == "YES";
    default: return false;
    }
}

int64_t Value::asInt64() const
{
    switch (type_) {
    case Type::Bool: return bool_ ? 1 : 0;
    case Type::Integer: return int_;
    case Type::Float: return static_cast<int64_t>(float_);
    // Reads the leading whole number and stops there: "12abc" gives 12, "3.7" gives 3 and "abc"
    // gives 0.
    case Type::String: return std::strtoll(string_.c_str(), nullptr, 10);
    default: return 0;
    }
}

int Value::asInt() const
{
    return static_cast<int>(asInt64());
}

double Value::asDouble() const
{
    switch (type_) {
    case Type::Bool: return bool_ ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(int_);
    case Type::Float: return float_;
    case Type::String: return std::strtod(string_.c_str(), nullptr);
    default: return 0.0;
    }
}

float Value::asFloat() const
{
    return static_cast<float>(asDouble());
}

std::string Value::asString() const
{
    switch (type_) {
    case Type::Bool: return bool_ ? "true" : "false";
    case Type::Integer: return std::to_string(int_);
    // std::to_string writes six decimals, so 0.5 becomes "0.500000".
    case Type::Float: return std::to_string(float_);
    case Type::String: return string_;
    default: return {};
    }
}

const ValueVector& Value::asValueVector() const
{
    // Tests the pointer rather than the tag, because a moved-from array keeps its tag but has lost
    // its vector.
    return vector_ ? *vector_ : kEmptyVector;
}
const ValueMap& Value::asValueMap() const
{
    return map_ ? *map_ : kEmptyMap;
}

ValueVector& Value::asValueVector()
{
    // Asking for a writable array turns any other value into an empty one, and its former content
    // is lost. Use the const overload just to look.
    if (!vector_) *this = Value(ValueVector{});
    return *vector_;
}

ValueMap& Value::asValueMap()
{
    if (!map_) *this = Value(ValueMap{});
    return *map_;
}

bool Value::operator==(const Value& other) const
{
    // Types must match before contents count: integer 1 and real 1.0 are not equal, although both
    // convert to the same numbers.
    if (type_ != other.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool: return bool_ == other.bool_;
    case Type::Integer: return int_ == other.int_;
    case Type::Float: return float_ == other.float_;
    case Type::String: return string_ == other.string_;
    case Type::Vector: return asValueVector() == other.asValueVector();
    case Type::Map: return asValueMap() == other.asValueMap();
    }
    return false;
}

}  // namespace engine
