// Handing files to other programs: the desktop's "open", the help viewer and a running media
// player. Results are not reported; tests install a recorder that sees every call instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace shell {

// Opens a file or folder with the desktop's default application.
void ShellOpen(const std::string& path);

// HTML Help stand-in: opens the help file at its default topic with the desktop's handler for
// that file type; does nothing when none is installed.
inline constexpr int HH_DISPLAY_TOPIC = 0;
void HtmlHelp(const std::string& helpFile, int command, std::uintptr_t data);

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
// While a recorder is installed nothing is opened or sent; PlayerLink::Find reports a player
// exactly when playerRunning is true. An empty function removes the recorder.
void SetRecorder(std::function<void(const Call&)> recorder, bool playerRunning = false);

} // namespace shell
