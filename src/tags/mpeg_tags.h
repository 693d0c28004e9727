// The tag access of MPEG audio files: the window's attribute names mapped onto ID3 fields, and
// ID3 outcomes onto the editor's results, so that callers see one kind of file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/asf/metadata_editor.h"
#include "platform/id3/id3.h"
#include "tags/row_reader.h"

namespace mpeg_tags {

// Whether a path's name ends in ".mp3" (any case). Only the order in which the two readers are
// tried depends on it, so that a file of either kind costs one open; the content decides.
bool NamedLikeMpeg(const std::string& path);

// The outcome of a read or write: the result (an ID3 outcome as the editor's result of the
// same meaning; "not MPEG audio" is NotAsf, "not this format") and its text for messages.
struct Outcome {
    asf::Result result = asf::Result::Ok;
    const char* text = "";
    int systemError = 0;
};

// An ID3 outcome as the editor's result of the same meaning, with its text.
Outcome FromId3(id3::Result r, int systemError);

// Runs the ASF and the MPEG reading or writing of a file, whichever its content calls for. The
// one the name suggests goes first, so a file of either kind is opened once; the other runs
// only when the first found a file not of its kind (NotAsf). Both NotAsf: NotAsf.
template <class AsfJob, class MpegJob>
Outcome ByContent(const std::string& path, AsfJob asfJob, MpegJob mpegJob) {
    const bool mpegFirst = NamedLikeMpeg(path);
    const Outcome first = mpegFirst ? mpegJob() : asfJob();
    if (first.result != asf::Result::NotAsf)
        return first;
    const Outcome second = mpegFirst ? asfJob() : mpegJob();
    if (second.result != asf::Result::NotAsf)
        return second;
    return {asf::Result::NotAsf, asf::ResultText(asf::Result::NotAsf), 0};
}

// One attribute by the window's name: Title, Author, WM/AlbumTitle, WM/Year, Description,
// WM/Track and WM/TrackNumber, WM/Genre (a numeric genre as its name in kGenreTable), Duration
// and Bitrate; any other name is NotFound.
Outcome ReadText(const std::string& path, const std::string& name, std::string* text);

// The texts of kTagFields and the audio details, from one read.
Outcome ReadRow(const std::string& path, TagRow* row);

// Several attributes in one write: all of them or none. Duration and Bitrate are ReadOnly, a
// name without an ID3 field Unsupported; both write nothing.
// ops: the file operations (nullptr: POSIX).
Outcome WriteTexts(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   safe_write::FileOps* ops = nullptr);

// The fields the file has, as (attribute name, text) in kTagFields order; not the computed
// Duration and Bitrate.
Outcome ListTexts(const std::string& path,
                  std::vector<std::pair<std::string, std::string>>* values);

} // namespace mpeg_tags
