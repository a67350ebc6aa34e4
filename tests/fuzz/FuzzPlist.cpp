// Fuzzes the property-list reader, and the brace-string parsers on every string it yields.
// Besides not crashing, the reader must keep its contract: a null result comes with exactly one
// error line, any other result with none.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/assets/GeometryString.h"
#include "engine/assets/PlistReader.h"
#include "engine/base/Log.h"

namespace {

std::size_t gLines = 0;

void visit(const engine::Value& value)
{
    switch (value.getType()) {
    case engine::Value::Type::String: {
        const std::string text = value.asString();
        engine::parsePointString(text);
        engine::parseRectString(text);
        break;
    }
    case engine::Value::Type::Vector:
        for (const engine::Value& item : value.asValueVector()) visit(item);
        break;
    case engine::Value::Type::Map:
        for (const auto& entry : value.asValueMap()) visit(entry.second);
        break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool sinkInstalled = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) { ++gLines; });
        return true;
    }();
    (void)sinkInstalled;

    gLines = 0;
    const engine::Value value = engine::readPlist(reinterpret_cast<const char*>(data), size, "fuzz.plist");
    const std::size_t expected = value.isNull() ? 1 : 0;
    if (gLines != expected) {
        std::fprintf(stderr, "readPlist: %s result with %zu log lines\n", value.isNull() ? "null" : "a", gLines);
        std::abort();
    }
    visit(value);
    return 0;
}
