// The command line: the working folder of the first scan and the options answered without a
// window. Plain logic, free of the window.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The root, or the folder the first argument names: made absolute, without trailing separators.
std::string StartFolderFromArguments(const std::vector<std::string>& args);

// The options that are answered without a window: --help and --version print to out and give
// exit status 0; another argument starting with "--" (or "-" followed by a letter) is refused on
// err with status 2. A folder argument, or none, gives no status: the window starts.
std::optional<int> AnswerInfoOptions(const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err);
