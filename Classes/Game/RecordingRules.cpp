/*
 * Checks numbers and files before they are accepted as part of a recording. Refusals are reported
 * through return values, and the file queries take an error code instead of throwing.
 */
#include "Game/RecordingRules.h"

#include <filesystem>
#include <system_error>

bool RecordingRules::parseUnsigned(const std::string& token, uint64_t maximum, uint64_t& value)
{
    // Digits only: a stream would read "-5" as 2^64 - 5 and take "1e9" for 1.
    if (token.empty() || token.size() > 20) return false;
    uint64_t result = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so the result can neither pass the maximum nor wrap. With
        // maximum 255, after "25" a 6 is refused because 25 > (255 - 6) / 10 = 24, while a 5
        // passes.
        if (digit > maximum || result > (maximum - digit) / 10) return false;
        result = result * 10 + digit;
    }
    // Written only on success; a refused token leaves the caller's value alone.
    value = result;
    return true;
}

bool RecordingRules::parseFrame(const std::string& token, uint64_t& frame)
{
    return parseUnsigned(token, kMaxFrame, frame);
}

std::string RecordingRules::checkFile(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory, not a recording";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxBytes) return "larger than " + std::to_string(kMaxBytes >> 20) + " MB, not a recording";
    return "";
}
