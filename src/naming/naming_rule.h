// The naming rule as the window holds it: its tokens (one per field of a name, "" for a piece
// that is skipped), the separator between the pieces and the options of new names.
#pragma once

#include <list>
#include <string>

// What the window says when a command that needs the rule finds the custom format box unticked.
inline constexpr char kCheckCustomFormat[] = "Please specify and check the custom format box";

struct NamingRule {
    std::list<std::string> tokens;
    std::string separator;
    bool leadingZeros = false;  // a track number's digits padded to three
    bool appendBitrate = false; // the Bitrate cell before a new name's extension
    bool appendMode = false;    // the Mode cell before a new name's extension
};
