#pragma once

#include <string>

/// The texts the title and result screens hand to the host for sharing.
namespace share {

/// The store page named at the end of every share text.
constexpr const char* kStoreUrl = "https://rolvena.example/app";

/// The title's text, sent with the captured screen.
std::string titleMessage();
/// The result's text for a run of `score` metres.
std::string resultMessage(long long score);

}  // namespace share
