// Handing files to other programs: the desktop's "open", the help viewer and a running media
// player. Tests install a recorder that sees every call instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell {

// Opens a file or folder with the desktop's default application (xdg-open). False when the
// desktop could not: the opener is missing or reported a failure within a short wait (an opener
// still running after it, such as a browser it started in the foreground, counts as success).
bool ShellOpen(const std::string& path);
// Opens each path, in order, waiting for all of them together; returns those that failed.
std::vector<std::string> ShellOpenAll(const std::vector<std::string>& paths);

// HTML Help stand-in: opens the help file at its default topic with the desktop's handler for
// its type. False, having opened nothing, when the file is missing or the desktop names no
// application for compiled help (xdg-mime); false too when the open itself failed.
inline constexpr int HH_DISPLAY_TOPIC = 0;
bool HtmlHelp(const std::string& helpFile, int command, std::uintptr_t data);

// The record sent to the player for one file: data word, byte count and the bytes (path + NUL).
struct CopyDataRecord {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    std::string data;
};
CopyDataRecord MakeCopyDataRecord(std::uintptr_t dataWord, const std::string& path);

// A running player that accepts tracks (on the session bus); IsNull when none runs.
class PlayerLink {
public:
    static PlayerLink Find();
    bool IsNull() const { return service_.empty(); }
    void Send(const CopyDataRecord& record) const; // data word 100 adds the file to the playlist

private:
    std::string service_;
};

struct Call {
    enum class Kind { Open, Help, PlayerSend } kind;
    std::string path;      // file, folder or help file
    int command = 0;       // Help: the command
    CopyDataRecord record; // PlayerSend
};
// While a recorder is installed nothing is opened or sent, and every open succeeds;
// PlayerLink::Find reports a player exactly when playerRunning is true. An empty function removes
// the recorder.
void SetRecorder(std::function<void(const Call&)> recorder, bool playerRunning = false);

} // namespace shell
