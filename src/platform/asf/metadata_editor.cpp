// The editor's API: open, read, set, flush, close. The header is read by header_loader.cpp,
// written by editor_write.cpp (in place: in_place_writer.cpp) through the safe-write module of
// platform/fs; listing is in attribute_list.cpp.
#include "platform/asf/metadata_editor.h"

#include <sys/stat.h>

#include "platform/asf/editor_state.h"

namespace asf {

using namespace detail;

const char* ResultText(Result result) {
    switch (result) {
    case Result::Ok:
        return "no error";
    case Result::NotFound:
        return "no such attribute";
    case Result::OpenFailed:
        return "the file cannot be opened or read";
    case Result::NotAsf:
        return "not an ASF (Windows Media) file";
    case Result::Malformed:
        return "the ASF header is damaged";
    case Result::NotOpen:
        return "no file is open";
    case Result::ReadOnly:
        return "the attribute or file cannot be written";
    case Result::Signed:
        return "the header carries a digital signature and is not changed";
    case Result::Unsupported:
        return "this kind of value or header is not written";
    case Result::TooLarge:
        return "the value or name is too long for its place in the header";
    case Result::WriteFailed:
        return "the write failed; the file is unchanged";
    case Result::FileChanged:
        return "the file changed while it was being written; nothing was written";
    case Result::Damaged:
        return "the write failed part way and the file could not be restored";
    case Result::InUse:
        return "the file is in use by another program; nothing was written";
    case Result::NotRegularFile:
        return "not a regular file";
    case Result::HardLinked:
        return "the new tags do not fit in the header, and rewriting the file would split it "
               "from its other hard links; nothing was written";
    case Result::OwnerNotKept:
        return "the new tags do not fit in the header, and a rewritten file could not keep the "
               "file's owner and group; nothing was written";
    case Result::AttributesNotKept:
        return "the new tags do not fit in the header, and a rewritten file could not keep the "
               "file's extended attributes, access control list or flags; nothing was written";
    }
    return "unknown error";
}

const char* TypeName(Type type) {
    switch (type) {
    case Type::Dword:
        return "DWORD";
    case Type::String:
        return "STRING";
    case Type::Binary:
        return "BINARY";
    case Type::Bool:
        return "BOOL";
    case Type::Qword:
        return "QWORD";
    case Type::Word:
        return "WORD";
    case Type::Guid:
        return "GUID";
    case Type::Unknown:
        break;
    }
    return "UNKNOWN";
}

const char* PlaceName(Place place) {
    switch (place) {
    case Place::ContentDescription:
        return "ContentDescription";
    case Place::ExtendedContentDescription:
        return "ExtendedContentDescription";
    case Place::Metadata:
        return "Metadata";
    case Place::MetadataLibrary:
        return "MetadataLibrary";
    }
    return "";
}

MetadataEditor::MetadataEditor() : io_(&safe_write::PosixOps()) {}

MetadataEditor::~MetadataEditor() {
    Close();
}

void MetadataEditor::SetFileIo(FileIo* io) {
    io_ = io ? io : &safe_write::PosixOps();
}

void MetadataEditor::Close() {
    state_.reset(); // closing the file also ends the lock of a ReadWrite open
}

Result MetadataEditor::Open(const std::string& path, Access access) {
    Close();
    errno_ = 0;
    // new, not make_unique: value-initialising would clear the 8 KiB buffer on every open.
    std::unique_ptr<EditorState> s(new EditorState);
    const safe_write::Mode mode =
        access == Access::ReadWrite ? safe_write::Mode::Write : safe_write::Mode::Read;
    const Result opened = FromStatus(s->file.Open(path, mode, *io_), &errno_);
    if (opened != Result::Ok)
        return opened;
    s->pictureHeads = access == Access::ReadPictureHeads;
    s->skipPictures = access == Access::ReadFields || s->pictureHeads;
    state_ = std::move(s);
    const Result r = LoadHeader(*state_, &errno_);
    if (r != Result::Ok)
        Close();
    return r;
}

Result MetadataEditor::GetAttributeByName(std::uint16_t stream, std::u16string_view name,
                                          Value* value) {
    if (!state_)
        return Result::NotOpen;
    EditorState& st = *state_;
    const Layout& layout = st.layout;
    const std::uint8_t* header = st.header;
    if (name == u"Duration") {
        std::uint64_t duration;
        if (stream != 0 || !ComputeDuration(header, layout, &duration))
            return Result::NotFound;
        SetLe64(st.scratch, duration);
        *value = {Type::Qword, st.scratch, 8};
        return Result::Ok;
    }
    if (name == u"Bitrate") {
        if (stream != 0)
            return Result::NotFound;
        SetLe32(st.scratch, ComputeBitrate(header, layout));
        *value = {Type::Dword, st.scratch, 4};
        return Result::Ok;
    }
    if (const int field = ContentDescriptionIndex(name); field >= 0) {
        if (stream != 0 || !layout.contentDescription.present())
            return Result::NotFound;
        const std::uint8_t* data;
        std::size_t size;
        ContentDescriptionField(header + layout.contentDescription.offset, field, &data, &size);
        if (size == 0)
            return Result::NotFound;
        *value = {Type::String, data, size};
        return Result::Ok;
    }
    bool found = false;
    auto match = [&](const RawRecord& r) {
        if (r.stream != stream || !NameEquals(r.name, r.nameSize, name))
            return true;
        *value = MakeValue(r.diskType, r.value, r.valueSize, st.scratch);
        found = true;
        return false;
    };
    if (stream == 0 && layout.extendedContentDescription.present()) {
        const ObjectRef& o = layout.extendedContentDescription;
        WalkRecords(header + o.offset, o.size, Place::ExtendedContentDescription, match);
    }
    if (!found && layout.metadata.present())
        WalkRecords(header + layout.metadata.offset, layout.metadata.size, Place::Metadata, match);
    if (!found && layout.metadataLibrary.present()) {
        const ObjectRef& o = layout.metadataLibrary;
        WalkRecords(header + o.offset, o.size, Place::MetadataLibrary, match);
    }
    return found ? Result::Ok : Result::NotFound;
}

namespace {

bool IsComputed(std::u16string_view name) {
    return name == u"Duration" || name == u"Bitrate";
}

// The value of a captured Metadata (Library) entry of the header as read that lies in the file
// in part or whole; nullptr when it is held whole.
const HeldValue* Held(const EditorState& st, const CapturedAttribute& a) {
    if (st.held.empty() || (a.place != Place::Metadata && a.place != Place::MetadataLibrary))
        return nullptr;
    const ObjectRef& o =
        a.place == Place::Metadata ? st.layout.metadata : st.layout.metadataLibrary;
    if (!o.present())
        return nullptr;
    const std::uint8_t* value = nullptr;
    std::size_t i = 0;
    WalkRecords(st.header + o.offset, o.size, a.place, [&](const RawRecord& r) {
        if (i++ != a.index)
            return true;
        value = r.value;
        return false;
    });
    if (!value)
        return nullptr;
    const std::size_t at = static_cast<std::size_t>(value - st.header);
    for (const HeldValue& h : st.held) {
        if (h.at == at)
            return &h;
    }
    return nullptr;
}

} // namespace

Result MetadataEditor::StartChange() {
    if (!state_)
        return Result::NotOpen;
    EditorState& st = *state_;
    if (st.file.mode() != safe_write::Mode::Write)
        return Result::ReadOnly;
    if (st.layout.digitalSignature)
        return Result::Signed;
    if (st.layout.duplicates)
        return Result::Unsupported;
    if (!st.model)
        st.model = std::make_unique<HeaderModel>(st.header, st.layout);
    return Result::Ok;
}

Result MetadataEditor::SetAttribute(std::uint16_t stream, std::u16string_view name, Type type,
                                    const std::uint8_t* value, std::size_t size) {
    if (!state_)
        return Result::NotOpen;
    EditorState& st = *state_;
    if (st.file.mode() != safe_write::Mode::Write || IsComputed(name))
        return Result::ReadOnly;
    if (stream != 0 || type != Type::String || size % 2 != 0)
        return Result::Unsupported;
    Result r = StartChange();
    if (r != Result::Ok)
        return r;
    r = st.model->SetString(name, value, size);
    st.pending = st.pending || r == Result::Ok;
    return r;
}

Result MetadataEditor::RemoveAttribute(std::uint16_t stream, std::u16string_view name) {
    const Result r = IsComputed(name) && state_ ? Result::ReadOnly : StartChange();
    if (r != Result::Ok)
        return r;
    EditorState& st = *state_;
    if (!st.model->Remove(stream, name))
        return Result::NotFound;
    st.pending = true;
    return Result::Ok;
}

Result MetadataEditor::CaptureAttributes(const std::vector<std::u16string>& names,
                                         Capture* capture) const {
    *capture = Capture{};
    if (!state_)
        return Result::NotOpen;
    const EditorState& st = *state_;
    if (st.model) {
        st.model->CaptureNamed(names, capture);
        return Result::Ok; // a header being changed was read whole
    }
    const HeaderModel model(st.header, st.layout);
    model.CaptureNamed(names, capture);
    for (CapturedAttribute& a : capture->entries) {
        if (const HeldValue* held = Held(st, a))
            a.unread = held->size - a.value.size();
    }
    return Result::Ok;
}

Result MetadataEditor::ReadRest(CapturedAttribute* entry) const {
    if (!state_)
        return Result::NotOpen;
    if (entry->unread == 0)
        return Result::Ok;
    const EditorState& st = *state_;
    const HeldValue* held = Held(st, *entry);
    if (!held || held->size != entry->value.size() + entry->unread)
        return Result::NotFound;
    std::vector<std::uint8_t>& v = entry->value;
    const std::size_t from = v.size();
    v.resize(static_cast<std::size_t>(held->size));
    const ssize_t got = safe_write::ReadFull(st.file.fd(), v.data() + from, v.size() - from,
                                             static_cast<off_t>(held->fileAt + from));
    Result r = got == static_cast<ssize_t>(v.size() - from) ? Result::Ok : Result::OpenFailed;
    // The file must hold the header read at open still.
    int systemError = 0;
    if (r == Result::Ok)
        r = FromStatus(st.file.CheckOpenFileUnchanged(), &systemError);
    if (r != Result::Ok) {
        v.resize(from);
        return r;
    }
    entry->unread = 0;
    return Result::Ok;
}

Result MetadataEditor::RestoreAttributes(const Capture& capture) {
    Result r = StartChange();
    if (r != Result::Ok)
        return r;
    EditorState& st = *state_;
    r = st.model->Restore(capture);
    st.pending = st.pending || r == Result::Ok;
    return r;
}

Result MetadataEditor::Flush() {
    return Write(true);
}

Result MetadataEditor::FlushAndClose() {
    const Result r = Write(false);
    Close();
    return r;
}

Result MetadataEditor::GetHeaderInfo(HeaderInfo* info) const {
    *info = HeaderInfo{};
    if (!state_)
        return Result::NotOpen;
    const EditorState& st = *state_;
    const std::uint8_t* fp = st.header + st.layout.fileProperties.offset;
    info->headerSize = st.fileHeaderSize;
    info->paddingSize = st.layout.paddingSize + st.GapBytes();
    struct stat now;
    if (::fstat(st.file.fd(), &now) == 0)
        info->fileSize = static_cast<std::uint64_t>(now.st_size);
    info->storedFileSize = Le64(fp + kFileSizeOffset);
    info->broadcast = (Le32(fp + kFlagsOffset) & 1) != 0;
    info->hasDuration = ComputeDuration(st.header, st.layout, &info->duration);
    info->bitrate = ComputeBitrate(st.header, st.layout);
    info->digitalSignature = st.layout.digitalSignature;
    FirstAudioFormat(st.header, st.layout, &info->sampleRate, &info->channels);
    return Result::Ok;
}

Result MetadataEditor::GetFileStatus(struct stat* status) const {
    if (!state_)
        return Result::NotOpen;
    *status = state_->file.status();
    return Result::Ok;
}

} // namespace asf
