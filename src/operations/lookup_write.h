// Writing what the user accepted from an online lookup: each file gets texts of its own (unlike
// Write Tags, which writes the same fields to every file), through the same per-file jobs, under
// the same progress, closing message and undo record; each written file's row is read back.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "commands/field_writes.h"

// Why a file that the list no longer shows was not written.
inline constexpr char kNotListedReason[] = "the file is no longer in the list";

// One file's accepted changes: the file, and each field (an index of kTagFields with a setter)
// with its new text.
struct LookupFileWrite {
    std::string path;
    std::vector<std::pair<std::size_t, std::string>> fields;
};

class LookupWriteCommand {
public:
    // order: the order in which each file's fields are written (as Write Tags writes them).
    LookupWriteCommand(std::vector<LookupFileWrite> writes, FieldOrder order)
        : writes_(std::move(writes)), order_(order) {}

    // With no file to write, does nothing (the last command's undo stays). Otherwise a new undo
    // record, then under the wait cursor and the command progress each file's fields written in
    // order and its tags read back into its row (the first that shows the file); then one
    // message naming the files that could not be written (a file the list no longer shows is
    // not written: kNotListedReason) and how many Escape left out. A field that is not in the
    // order (a read-only one) is not written.
    void Run(const CommandHost& host) const;

private:
    // One file's setters and texts, in order.
    std::vector<FieldWrite> WritesOf(const LookupFileWrite& file) const;

    std::vector<LookupFileWrite> writes_;
    FieldOrder order_;
};
