// tagwright-tag picture: lists, extracts, adds and removes the pictures of a file.
#pragma once

#include <string>
#include <string_view>

#include "tags/tag_result.h"

// The tool's own ways of writing text and failures, shared with its other commands.
struct CliOutput {
    std::string (*json)(std::string_view text);      // a JSON string
    std::string (*oneLine)(const std::string& text); // control characters escaped
    int (*fail)(const std::string& path, const TagResult& result, const char* reason);
    int (*usage)(const std::string& what); // a usage error: its message, and the status
};

// Runs `tagwright-tag picture SUBCOMMAND ...` (argv[1] is "picture"); the exit status.
int PictureCommand(int argc, char** argv, const CliOutput& out);

// Its lines of the help's command list.
extern const char kPictureHelp[];
