// tagwright-tag picture: lists, extracts, adds and removes the pictures of a file.
#pragma once

// Runs `tagwright-tag picture SUBCOMMAND ...` (argv[1] is "picture"); the exit status.
int PictureCommand(int argc, char** argv);

// Its lines of the help's command list.
extern const char kPictureHelp[];
