#pragma once

#include <functional>
#include <string>

/// --verify-best: re-rides the stored replay of each best distance and prints one
/// "best P: ..." line for it ("no best distances stored" when there is none). Needs the launch's
/// resources loaded. True when every stored best rode to its distance.
bool verifyBestReplays(const std::function<void(const std::string& line)>& print);
