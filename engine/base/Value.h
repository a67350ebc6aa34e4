#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Value;
/// Ordered by key, so walking a map is deterministic.
using ValueMap = std::map<std::string, Value>;
using ValueVector = std::vector<Value>;

/// A property-list value: null, bool, integer, real, string, array or dictionary.
class Value {
public:
    enum class Type { Null, Bool, Integer, Float, String, Vector, Map };

    Value() = default;
    explicit Value(bool v);
    explicit Value(int v);
    explicit Value(int64_t v);
    explicit Value(double v);
    explicit Value(float v) : Value(static_cast<double>(v)) {}
    explicit Value(const char* v);
    explicit Value(std::string v);
    explicit Value(ValueVector v);
    explicit Value(ValueMap v);
    Value(const Value& other);
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept = default;
    ~Value() = default;

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }

    /// Conversions never fail: a number reads as any number type, a string holding a number
    /// reads as that number, anything else reads as 0 / false / "".
    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;

    /// The contained array or map; an empty one for other types.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    ValueVector& asValueVector();
    ValueMap& asValueMap();

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    static const Value Null;

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    int64_t int_ = 0;
    double float_ = 0.0;
    std::string string_;
    std::unique_ptr<ValueVector> vector_;
    std::unique_ptr<ValueMap> map_;
};

}  // namespace engine
