#pragma once

#include <string>
#include <vector>

/// The files the page loads behind the title (loader.js): the engine knows them as still to come
/// from the launch on, so that an atlas read at launch waits for its picture instead of missing it.
/// The page says when they are in (rolvena_files_arrived).
void announceFilesToCome();

/// The non-empty lines of a list the page hands over joined by newlines (made by stringToNewUTF8),
/// which is freed.
std::vector<std::string> takeLines(char* joined);
