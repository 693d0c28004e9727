#include "operations/write_tags.h"

#include <memory>
#include <utility>

void WriteTagsCommand::Run(const CommandHost& host) const {
    RunFieldWriteCommand(host, order_, &WriteTagsCommand::JobFor, "Write Tags");
}

FileJob WriteTagsCommand::JobFor(std::vector<FieldWrite> writes) {
    // Shared by the jobs of every file, which only read it.
    auto shared = std::make_shared<const std::vector<FieldWrite>>(std::move(writes));
    return [shared](const std::string& path, FileJobResult* result) {
        WriteFieldsToFile(*shared, path, result);
        ReadBackTags(path, result);
    };
}
