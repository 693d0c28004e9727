// The pictures of a media file's tags, by the format its content has (tags/format_registry.h):
// listed, read, added or replaced, removed. Every call is one complete open-to-close cycle on
// the file; a write keeps every other tag item, every other picture and the audio bytes, and
// either completes or leaves the file as it was (as tag writes do).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tags/picture.h"
#include "tags/tag_result.h"

// The file's pictures in its order (no picture bytes read). A format that keeps no pictures
// answers Unsupported.
TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures);

// The bytes (and type, MIME type, description) of the picture at index (of ListPictures); an
// index past the end is NotFound.
TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture);

// Stores the picture: one of the same type and description is replaced (in its place), every
// other kept; else it is added after them. Its MIME type is decided by its bytes (the given one
// is ignored): bytes that are no JPEG, PNG, GIF, WebP or BMP image are refused (Unsupported,
// nothing written), as are a type outside 0 to 255, a description that is not valid UTF-8 and a
// picture the format cannot hold (the text says why).
TagResult AddPicture(const std::string& path, const Picture& picture);

// Writes the bytes of the picture at index exactly as stored into a new file out: made beside
// it under a temporary name, made durable, then given the name. An existing out is left as it
// is (WriteFailed, with its own text) unless replace is set (after the user agreed); a failure
// leaves no file behind. The result names the failing step through its text.
TagResult ExtractPicture(const std::string& path, std::size_t index, const std::string& out,
                         bool replace = false);

// Removes the picture at index (NotFound past the end), or every picture (kAllPictures; a file
// without any is not written).
TagResult RemovePicture(const std::string& path, std::size_t index);
