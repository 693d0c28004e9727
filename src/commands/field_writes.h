// The commands that write the tag fields to the selected files (Write Tags, tagging from names):
// what they write, taken from the fields before the files are touched, the question about the
// fields the user has not changed, and the frame both run in.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/command_steps.h"

// The order in which the fields are written: indices of kTagFields.
using FieldOrder = std::span<const std::size_t>;

// The setters and values of the fields that take part (check box enabled and ticked), in order,
// leaving out those in heldBack. The host must hold the controls' texts.
std::vector<FieldWrite> CaptureFieldWrites(const CommandHost& host, FieldOrder order,
                                           const std::vector<std::size_t>& heldBack = {});

// Before the fields go to two or more selected files: the fields that take part, that the user
// has not changed since a row filled them (FieldAsFilled) and whose cells differ among the
// selected rows, in field order. When there are any, asks whether to write them to all those
// files too: No gives them (to be held back), Yes gives none, Cancel gives nothing at all.
std::optional<std::vector<std::size_t>> AskAboutUnchangedFields(const CommandHost& host);

// A command that writes the fields, and perhaps more, to every selected file; makeJob gets what
// the fields write and gives each file's job (run on worker threads).
using MakeFieldJob = std::function<FileJob(std::vector<FieldWrite> writes)>;

// The frame of such a command: the question about unchanged fields first (Cancel leaves
// everything as it was, the last command's undo too), then a new undo record, then under the
// wait cursor the fields taken (none when one is over its limit) and the jobs run over the
// selection; then one message naming the files that could not be written and how many a stop
// left out.
// stepName names the command's step in the undo history.
void RunFieldWriteCommand(const CommandHost& host, FieldOrder order, const MakeFieldJob& makeJob,
                          const std::string& stepName = {});
