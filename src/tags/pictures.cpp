// The pictures' calls through the registry, the image types told by their content, and the
// answer of a format that keeps no pictures.
#include "tags/pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "tags/format_registry.h"
#include "tags/journaled_ops.h"
#include "tags/media_tag_access.h"

namespace {

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n) {
    return size >= n && std::memcmp(data, magic, n) == 0;
}

constexpr const char* kTypeNames[kPictureTypeCount] = {
    "Other",
    "File icon",
    "Other file icon",
    "Front cover",
    "Back cover",
    "Leaflet page",
    "Media",
    "Lead artist",
    "Artist",
    "Conductor",
    "Band",
    "Composer",
    "Lyricist",
    "Recording location",
    "During recording",
    "During performance",
    "Video capture",
    "Bright coloured fish",
    "Illustration",
    "Band logotype",
    "Publisher logotype",
};

// The folder part of a path ("." for a bare name), for the new file beside it.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

TagResult SystemFailure(const char* text) {
    return {TagStatus::WriteFailed, text, errno};
}

// Writes bytes into a new file of the folder, durable, and returns its name ("" and errno on
// failure, nothing left behind).
std::string WrittenBeside(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
    // A name of this process not taken yet; the file gets the mode the umask leaves of 0666.
    static std::atomic<unsigned> counter{0};
    std::string name;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = folder + "/.tagwright-picture-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++) + ".tmp";
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return std::string();
    }
    if (fd < 0)
        return std::string();
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        errno = error != 0 ? error : EIO;
        return std::string();
    }
    return name;
}

} // namespace

const char* ImageMimeType(const std::uint8_t* data, std::size_t size) {
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3))
        return "image/jpeg";
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8))
        return "image/png";
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        return "image/gif";
    if (size >= 12 && StartsWith(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0)
        return "image/webp";
    if (StartsWith(data, size, "BM", 2))
        return "image/bmp";
    return nullptr;
}

const char* PictureTypeName(int type) {
    return type >= 0 && type < kPictureTypeCount ? kTypeNames[type] : kTypeNames[0];
}

TagResult FileFormat::NoPictures(const std::string& path) {
    FileDetails details;
    const TagResult r = ReadDetails(path, &details);
    if (!r.Ok())
        return r;
    return {TagStatus::Unsupported, "pictures of this kind of file are not read or written", 0};
}

TagResult FileFormat::ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) {
    pictures->clear();
    return NoPictures(path);
}

TagResult FileFormat::ReadPicture(const std::string& path, std::size_t, Picture* picture) {
    *picture = Picture();
    return NoPictures(path);
}

TagResult FileFormat::SetPicture(const std::string& path, const Picture&, safe_write::FileOps*) {
    return NoPictures(path);
}

TagResult FileFormat::RemovePicture(const std::string& path, std::size_t, safe_write::FileOps*) {
    return NoPictures(path);
}

TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) {
    pictures->clear();
    return ForFileFormat(path, [&](FileFormat& f) { return f.ListPictures(path, pictures); });
}

TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) {
    *picture = Picture();
    return ForFileFormat(path, [&](FileFormat& f) { return f.ReadPicture(path, index, picture); });
}

TagResult AddPicture(const std::string& path, const Picture& picture) {
    const char* mime = ImageMimeType(picture.bytes.data(), picture.bytes.size());
    if (mime == nullptr)
        return {TagStatus::Unsupported,
                "the picture is not a JPEG, PNG, GIF, WebP or BMP image; nothing was written", 0};
    if (picture.type < 0 || picture.type > 255)
        return {TagStatus::Unsupported, "a picture type is a number from 0 to 255", 0};
    if (!IsValidTagText(picture.description))
        return {TagStatus::Unsupported, "the description is not valid UTF-8; nothing was written",
                0};
    Picture stored = picture;
    stored.mime = mime;
    return JournaledWrite(path, [&](FileFormat& f, safe_write::FileOps* ops) {
        return f.SetPicture(path, stored, ops);
    });
}

TagResult RemovePicture(const std::string& path, std::size_t index) {
    return JournaledWrite(path, [&](FileFormat& f, safe_write::FileOps* ops) {
        return f.RemovePicture(path, index, ops);
    });
}

TagResult ExtractPicture(const std::string& path, std::size_t index, const std::string& out,
                         bool replace) {
    Picture picture;
    const TagResult r = ReadPicture(path, index, &picture);
    if (!r.Ok())
        return r;
    const std::string folder = FolderOf(out);
    const std::string temporary = WrittenBeside(folder, picture.bytes);
    if (temporary.empty())
        return SystemFailure("the picture's file could not be written");
    // link() never replaces an existing name: the check and the naming are one step.
    const int named =
        replace ? ::rename(temporary.c_str(), out.c_str()) : ::link(temporary.c_str(), out.c_str());
    const int error = errno;
    if (!replace || named != 0)
        ::unlink(temporary.c_str());
    if (named != 0) {
        if (error == EEXIST)
            return {TagStatus::WriteFailed,
                    "a file of that name exists already; it is not replaced", 0};
        errno = error;
        return SystemFailure("the picture's file could not be given its name");
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return r;
}
