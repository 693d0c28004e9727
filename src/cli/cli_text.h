// The text forms of tagwright-tag's output and its messages, for its commands in other files.
#pragma once

#include <string>
#include <string_view>

#include "tags/tag_result.h"

// text on one line: control characters escaped (\n, \r, \t and \\ by name, others as \xHH).
std::string CliOneLine(const std::string& text);
// text as a JSON string (bytes that are not UTF-8 as \udcXX).
std::string CliJsonString(std::string_view text);
// The message of a failure on stderr (the reason given, else the format's own words, else the
// tag layer's text for the result); the exit status.
int CliFail(const std::string& path, const TagResult& result, const char* reason = nullptr);
// A usage error: its message and the hint to the help on stderr; the exit status.
int CliUsage(const std::string& what);
