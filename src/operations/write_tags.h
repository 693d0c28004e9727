// Write Tags: the fields that take part, written to every selected file, each file's row read
// back from it.
#pragma once

#include "commands/field_writes.h"

class WriteTagsCommand {
public:
    // order: the order in which each file's fields are written.
    explicit WriteTagsCommand(FieldOrder order) : order_(order) {}

    // The whole command, from the question about unchanged fields to the closing message. The
    // host must hold the controls' texts.
    void Run(const CommandHost& host) const;

    // One file's job: the writes in order, then the file's tags read back.
    static FileJob JobFor(std::vector<FieldWrite> writes);

private:
    FieldOrder order_;
};
