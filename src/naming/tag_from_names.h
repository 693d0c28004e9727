// Tagging files from their names (Write Tags with Custom Format ticked): each selected file's
// name is cut by the naming rule and the pieces written to the rule's fields; the fields outside
// the rule that take part come from the tag fields.
#pragma once

#include <string>
#include <vector>

#include "commands/field_writes.h"
#include "naming/naming_rule.h"
#include "naming/tag_format.h"

// What the file's name gives by the rule: each field of a token with its piece, in the rule's
// order. Touches no file; a token of no field is reported through message (none: not reported).
std::vector<CTagFormat::FieldPiece> FieldsFromName(const NamingRule& rule, const std::string& path,
                                                   const CTagFormat::MessageFn& message = {});

class TagFromNamesCommand {
public:
    // order: the order in which the fields outside the rule are written.
    TagFromNamesCommand(NamingRule rule, FieldOrder order)
        : rule_(std::move(rule)), order_(order) {}

    // The whole command, from the question about unchanged fields to the closing message. The
    // host must hold the controls' texts.
    void Run(const CommandHost& host) const;

    // One file's job: the fields outside the rule, then the name's pieces, each its own write;
    // then the row's tags read back. The engine's messages wait in the result.
    FileJob JobFor(std::vector<FieldWrite> writes) const;

private:
    NamingRule rule_;
    FieldOrder order_;
};
