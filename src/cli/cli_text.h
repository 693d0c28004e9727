// The text forms of tagwright-tag's output, for its commands in other files.
#pragma once

#include <string>
#include <string_view>

// text on one line: control characters escaped (\n, \r, \t and \\ by name, others as \xHH).
std::string CliOneLine(const std::string& text);
// text as a JSON string (bytes that are not UTF-8 as \udcXX).
std::string CliJsonString(std::string_view text);
