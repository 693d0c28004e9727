#include "tags/leftovers.h"

#include "platform/fs/safe_write.h"

bool IsTagWriteLeftoverName(std::string_view name) {
    return safe_write::IsTemporaryName(name);
}

void RemoveTagWriteLeftover(const std::string& path) {
    safe_write::RemoveLeftover(path, safe_write::kLeftoverAge);
}
