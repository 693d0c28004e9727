// The metadata editor: reads and writes the attributes in the header of an ASF (.wma) file.
//
// One editor handles one file at a time: Open, read or set attributes, Flush, Close. Only the
// header is read, and a write changes only the header: the bytes from the Data Object on stay as
// they are. Every failure is a Result; nothing here throws.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/safe_write.h"

namespace asf {

namespace detail {
struct EditorState;
}

enum class Result {
    Ok,
    NotFound,          // the attribute is not in the file
    OpenFailed,        // the file could not be opened or read (see SystemError)
    NotAsf,            // no ASF header at the start of the file
    Malformed,         // a size, count or length in the header does not fit
    NotOpen,           // no file is open
    ReadOnly,          // opened for reading, or a computed attribute ("Duration", "Bitrate")
    Signed,            // the header carries a Digital Signature: it is never rewritten
    Unsupported,       // a value type, stream or header layout this editor does not write
    TooLarge,          // the value or name does not fit where it has to be stored
    WriteFailed,       // the write failed; the file is as it was
    FileChanged,       // the file was replaced or changed by another program since its header was
                       // read; nothing written
    Damaged,           // a write failed part way and the original bytes could not be put back
    InUse,             // another program holds the file's lock (see Open); nothing written
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    HardLinked,        // the header must grow and the file has other hard links; unchanged
    OwnerNotKept,      // the header must grow and a new file could not get the owner; unchanged
    AttributesNotKept, // ... could not get the extended attributes, ACL or flags; unchanged
};

// A short English description, for messages.
const char* ResultText(Result result);

// Value type codes, numbered as the media SDK numbers them (not as the file stores them).
enum class Type : int {
    Dword = 0,
    String = 1,
    Binary = 2,
    Bool = 3,
    Qword = 4,
    Word = 5,
    Guid = 6,
    Unknown = -1, // a type code on disk that has no meaning
};

const char* TypeName(Type type); // "DWORD", "STRING", ...

// Where an attribute is stored.
enum class Place { ContentDescription, ExtendedContentDescription, Metadata, MetadataLibrary };

const char* PlaceName(Place place);

// The bytes of a value as read. A string is UTF-16LE, normally with its terminating NUL; a BOOL
// is always 4 bytes. The bytes belong to the editor and stay valid until its next call: a
// computed value ("Duration", "Bitrate") and a BOOL stored in other than 4 bytes share one
// scratch buffer, which the next read of such a value overwrites.
struct Value {
    Type type = Type::Unknown;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// One attribute as it lies in the header, for listing.
struct Attribute {
    Place place;
    std::uint16_t stream = 0;
    std::uint16_t language = 0; // Metadata Library only
    std::u16string name;
    Type type = Type::Unknown;
    std::vector<std::uint8_t> value;
};

// One stream-0 attribute as it lay in the header, kept by CaptureAttributes to be put back.
struct CapturedAttribute {
    Place place = Place::ExtendedContentDescription;
    // Its position in its place's list (the Content Description: the field, 0 to 4).
    std::size_t index = 0;
    std::uint16_t stream = 0;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> name;  // UTF-16LE as stored (normally with its NUL)
    std::uint16_t typeCode = 0;      // the type code as stored (not a Type)
    std::vector<std::uint8_t> value; // as stored; a Content Description field: empty if absent
    // Bytes of the value after those in value that an open for reading left in the file
    // (Access::ReadFields, ReadPictureHeads). A capture with such an entry is not restored
    // (Unsupported); MetadataEditor::ReadRest reads them.
    std::uint64_t unread = 0;
};

// What RestoreAttributes needs to put the named attributes back as they were: every stream-0
// entry of those names at every place (for the five Content Description names also the entries
// whose names differ only in the case of ASCII letters, which a write replaces too), every
// named Content Description field, and which attribute objects the header had.
struct Capture {
    std::vector<std::u16string> names;
    std::vector<CapturedAttribute> entries; // in header order
    bool contentDescription = false;
    bool extendedContentDescription = false;
    bool headerExtension = false;
    bool metadata = false;
    bool metadataLibrary = false;
};

struct HeaderInfo {
    std::uint64_t headerSize = 0;     // the Header Object, in bytes
    std::uint64_t paddingSize = 0;    // all Padding Objects together, their 24-byte heads included
    std::uint64_t fileSize = 0;       // the file's real size
    std::uint64_t storedFileSize = 0; // the File Properties' File Size
    bool broadcast = false;
    bool hasDuration = false;
    std::uint64_t duration = 0; // 100-ns units, preroll removed
    std::uint32_t bitrate = 0;  // bits per second
    bool digitalSignature = false;
    int sampleRate = 0; // of the first audio stream, Hz; 0 when there is none
    int channels = 0;   // of the first audio stream
};

// The file operations a write makes, replaceable so that tests can inject failures (PWrite,
// Sync, Rename, Lock; see platform/fs/safe_write.h).
using FileIo = safe_write::FileOps;

// ReadFields: as Read, except that the values of WM/Picture attributes in the Metadata Object
// and Metadata Library stay on disk (they read as empty): for reading the fields of a row, at
// the cost of the header without its pictures.
// ReadPictureHeads: as ReadFields, except that such a value of the bytes type at stream 0 reads
// as its head (picture type, data length, MIME type, description; see pictures.h), found by a
// small read and more only while the description goes on: for listing the pictures. A value
// read whole on the way (a short one, or one whose head does not end) is kept whole.
// Both leave the Extended Content Description whole: its values are under 64 KiB and it lies in
// the part of the header that is read anyway; and a header that the first read takes whole
// (most files) is held whole in every mode. A file opened so is not written (ReadOnly).
enum class Access { Read, ReadWrite, ReadFields, ReadPictureHeads };

// Bytes of Padding Object given to a header that has to grow, so that later writes fit in place:
// room for the seven tag fields at 256 characters each (about 3.9 KiB in UTF-16), while a
// typical header stays inside the 8 KiB that one read takes in.
inline constexpr std::size_t kGrowthPadding = 4096;

// How long a ReadWrite open waits for another writer's lock before it gives up (InUse).
inline constexpr std::chrono::milliseconds kLockWait = safe_write::kLockWait;

class MetadataEditor {
public:
    MetadataEditor();
    ~MetadataEditor();
    MetadataEditor(const MetadataEditor&) = delete;
    MetadataEditor& operator=(const MetadataEditor&) = delete;

    // Opens the file (path as raw bytes) and reads its header. Only a regular file is opened
    // (after following symbolic links); anything else is NotRegularFile, untouched. ReadWrite
    // is needed for Flush: it takes an exclusive open-file-description lock of the file
    // (F_OFD_SETLK, which other programs that lock see), waiting up to kLockWait for another
    // writer (then InUse), and holds it until Close. Readers take no lock. Padding bodies are
    // never read.
    Result Open(const std::string& path, Access access = Access::Read);

    // The value of the named attribute at the given stream (0: the whole file). "Title",
    // "Author", "Copyright", "Description" and "Rating" come from the Content Description;
    // other names from the Extended Content Description, then the Metadata Object, then the
    // Metadata Library, first match. "Duration" (QWORD) and "Bitrate" (DWORD) are computed.
    // Values of any length are returned whole.
    Result GetAttributeByName(std::uint16_t stream, std::u16string_view name, Value* value);

    // Stores a value under the name at stream 0, replacing the first value of that name and
    // removing every other stream-0 copy. Only Type::String is written; the bytes are UTF-16LE
    // and should end with a NUL. A value of 64 KiB or more goes to the Metadata Library (the five
    // Content Description fields cannot hold one: TooLarge). A signed header is never changed.
    // The change reaches the file on Flush.
    Result SetAttribute(std::uint16_t stream, std::u16string_view name, Type type,
                        const std::uint8_t* value, std::size_t size);

    // Removes every copy of the name at the stream, at every place: a Content Description field
    // is emptied (with it every stream-0 entry whose name differs only in the case of ASCII
    // letters, as SetAttribute replaces them). NotFound when there is none, and nothing changes.
    // The change reaches the file on Flush.
    Result RemoveAttribute(std::uint16_t stream, std::u16string_view name);

    // Records the named attributes as the header holds them (including changes not flushed).
    Result CaptureAttributes(const std::vector<std::u16string>& names, Capture* capture) const;
    // Reads the unread bytes of an entry of this editor's capture from the file and appends
    // them to its value, which is then whole (unread 0). FileChanged when the file changed
    // since it was opened, NotFound when the entry is not one of this open header's.
    Result ReadRest(CapturedAttribute* entry) const;
    // Puts captured attributes back: removes the current stream-0 entries of the capture's names
    // and inserts the captured ones at their positions, with their types and bytes as stored, so
    // that the attribute lists are as they were when captured if nothing but writes of those
    // names changed them since. An attribute object the captured header lacked is dropped again
    // when it ends up empty. A capture with a value read in part (unread) is Unsupported. The
    // change reaches the file on Flush.
    Result RestoreAttributes(const Capture& capture);

    // Writes the pending changes: in place (one write of the bytes that differ, the padding
    // taking up the difference) when the new header fits the old one's space; otherwise as a
    // new file beside the original, with kGrowthPadding, its holes, owner, group, mode,
    // extended attributes (ACLs) and inode flags, made durable and renamed over it (never for
    // a file with other hard links: HardLinked). Before writing, and again before the rename,
    // the path must still name the open file with the size and times it had when the header
    // was read (else FileChanged). On failure the file is as it was, except for Damaged.
    Result Flush();
    // Flush, then Close: the file's state is not read again for a later Flush.
    Result FlushAndClose();

    // Closes the file, dropping changes not flushed.
    void Close();

    // Every attribute at every place and stream, in header order.
    Result GetAttributes(std::vector<Attribute>* attributes) const;
    Result GetHeaderInfo(HeaderInfo* info) const;
    // The file's status (fstat) as the open (or the last Flush) left it: what a Flush checks
    // the file against. A ReadWrite open takes it under the lock.
    Result GetFileStatus(struct stat* status) const;

    // errno of the last failed system call, 0 if none.
    int SystemError() const { return errno_; }

    // Replaces the file operations of writes; nullptr restores the POSIX ones. The object must
    // outlive the editor's use of it.
    void SetFileIo(FileIo* io);

private:
    Result StartChange();
    Result Write(bool keepOpen);
    Result WriteNewFile(const std::vector<std::uint8_t>& header, std::uint64_t headerSize);

    std::unique_ptr<detail::EditorState> state_;
    FileIo* io_;
    int errno_ = 0;
};

} // namespace asf
