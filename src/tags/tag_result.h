// What one read or write of a file's tags did, in the tag layer's own words: every format's
// outcome is told as one of these, so that no caller sees a format's own results.
#pragma once

#include <string>

enum class TagStatus {
    Ok,
    NotFound,          // the file has no such attribute
    OpenFailed,        // the file could not be opened or read (see systemError)
    UnsupportedFormat, // the content is of no format the tag layer handles
    Malformed,         // the file's tags are damaged
    NotOpen,           // no file was open
    ReadOnly,       // a computed attribute ("Duration", "Bitrate"), or the file cannot be written
    Signed,         // the tags carry a digital signature and are never rewritten
    Unsupported,    // a value, field or tag layout the format does not write
    TooLarge,       // the value does not fit where it has to be stored
    WriteFailed,    // the write failed; the file is as it was
    FileChanged,    // another program changed or replaced the file meanwhile; nothing written
    Damaged,        // a write failed part way and the old bytes could not be put back
    InUse,          // another program holds the file's write lock; nothing written
    NotRegularFile, // a FIFO, socket, device or folder: not opened at all
    HardLinked,     // the file would have to be replaced and has other hard links; unchanged
    OwnerNotKept,   // ... and a new file could not get its owner; unchanged
    AttributesNotKept, // ... could not get its extended attributes, ACL or flags; unchanged
    NotCaptured,       // an undo snapshot that holds no tags
};

// The tag layer's description of a status, for messages.
const char* TagStatusText(TagStatus status);

struct TagResult {
    TagStatus status = TagStatus::Ok;
    // Why, for messages: the format's own words where it has more to say than the status
    // ("the file's ID3v2.2/2.3 tag holds a year of four digits only"), else TagStatusText. A
    // text of static storage, so that a result is copied freely.
    const char* text = "";
    int systemError = 0; // errno of the failed system call, 0 if none

    bool Ok() const { return status == TagStatus::Ok; }
    // "" when Ok; else the text, followed by the system's message in brackets when there is
    // one: "the file cannot be opened or read (No such file or directory)".
    std::string Error() const;
};

// A result with the status's own text.
TagResult TagFailure(TagStatus status, int systemError = 0);
