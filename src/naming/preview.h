// What Rename Files and tagging from names would do to the selected rows, by the rule and
// options they would run with, as tables for the window's previews. Nothing is written; the
// rows of a table follow the rows the command would handle, top to bottom.
#pragma once

#include <string>
#include <vector>

#include "commands/command_host.h"
#include "naming/naming_rule.h"

inline constexpr char kPreviewUnchanged[] = "unchanged";
inline constexpr char kPreviewRefused[] = "would be refused: a file of that name exists";
inline constexpr char kPreviewNotReached[] = "not reached: the rename stops at a refused file";
inline constexpr char kPreviewDoesNotFit[] = "the name does not fit the rule";

struct RenamePreviewRow {
    int row = -1;
    std::string oldPath;
    std::string newPath; // "" when the file keeps its name
    std::string note;    // "" (renamed), unchanged, refused, not reached, or why no name
};

// Rename Files one file after another, as the command goes: a name an earlier row of the pass
// takes (or gives up) counts as taken (free) for the rows after it; a name that exists stops
// the pass there, as the command's file error does.
std::vector<RenamePreviewRow> PreviewRename(const CommandHost& host, const NamingRule& rule,
                                            const std::vector<int>& rows);

struct TagPreviewField {
    std::size_t field = 0; // index in kTagFields
    std::string oldText;   // the row's cell
    std::string newText;   // the name's piece
};
struct TagPreviewRow {
    int row = -1;
    std::string path;
    std::vector<TagPreviewField> fields; // the fields of the rule's tokens, in its order
    bool fits = true;                    // the name gave a piece for every token of the rule
};

// Tagging from names: each row's fields the rule writes, old and new.
std::vector<TagPreviewRow> PreviewTagsFromNames(const CommandHost& host, const NamingRule& rule,
                                                const std::vector<int>& rows);
