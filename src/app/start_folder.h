// The working folder of the first scan, from the command line: plain logic, free of the window.
#pragma once

#include <string>
#include <vector>

// The root, or the folder the first argument names: made absolute, without trailing separators.
std::string StartFolderFromArguments(const std::vector<std::string>& args);
