// Which server the lookup asks.
#pragma once

#include <string>

namespace lookup {

// The environment variable that names another server (tests, a mirror) for one run.
inline constexpr char kServerVariable[] = "TAGWRIGHT_MUSICBRAINZ_URL";

// The server kept in the settings ("" when none is kept): the file tagwright/lookup.conf in the
// user's configuration folder ($XDG_CONFIG_HOME, ~/.config without it).
std::string StoredServer();
// Keeps server in the settings ("" forgets it); false when the file cannot be written.
bool StoreServer(const std::string& server);

// The server to ask: chosen when not empty; else the environment variable when set and not empty;
// else the stored one; else kDefaultServer.
std::string ServerToAsk(const std::string& chosen = "");

} // namespace lookup
