// Correct Case on the tag fields: the texts of the given fields put through CorrectCase, as they
// stand in the controls, and shown again.
#pragma once

#include <cstddef>
#include <span>

#include "commands/command_host.h"

class CorrectCaseCommand {
public:
    // fields: the indices in kTagFields of the fields it corrects.
    explicit CorrectCaseCommand(std::span<const std::size_t> fields) : fields_(fields) {}

    void Run(const CommandHost& host) const;

private:
    std::span<const std::size_t> fields_;
};
