// The sequence of writes of the FLAC and Ogg kill-loop test, shared by its writer process and
// the test that replays it: titles of varying lengths on a file whose comment holds a
// large item after the title (FLAC: some fit in the padding; Ogg: the header pages change in
// number and the later pages are renumbered); with restores, each title write is followed by
// putting the file's first tag region back (as Undo does). The picture sequence sets and
// removes a FLAC file's PICTURE blocks.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "platform/xiph/xiph.h"
#include "platform/xiph/xiph_pictures.h"
#include "support/kill_titles.h"

namespace killtest {

inline xiph::Container ContainerOf(const std::string& path) {
    return path.size() > 5 && path.substr(path.size() - 5) == ".flac" ? xiph::Container::Flac
                                                                      : xiph::Container::Ogg;
}

inline int Steps(bool restores) {
    return restores ? 2 * kTitles : kTitles;
}

// Step i of the sequence; `first` is the file's tag region before step 0 (used with restores).
inline xiph::Result Step(const std::string& path, int i, bool restores,
                         const xiph::TagRegion& first) {
    const xiph::Container container = ContainerOf(path);
    if (restores && i % 2 == 1)
        return xiph::RestoreTagRegion(path, container, first,
                                      [](const struct stat&) { return true; })
            .result;
    const std::string title = Title(restores ? i / 2 : i);
    return xiph::Edit(
               path, container,
               [&](xiph::Comment& c) { return xiph::SetField(c, xiph::Field::Title, title); })
        .result;
}

// Step i of the picture sequence (support/kill_titles.h) on a FLAC file: the first picture of
// the step's type replaced (else one added), or the first picture removed.
inline xiph::Result PictureStep(const std::string& path, int i) {
    xiph::PictureBlock block;
    block.type = static_cast<std::uint32_t>(PictureType(i));
    block.mime = "image/jpeg";
    block.data = PictureBytes(i);
    const std::vector<std::uint8_t> body = xiph::PictureBody(block);
    return xiph::EditFlacPictures(
               path,
               [&](xiph::FlacPictures& p, xiph::Comment&) {
                   if (block.data.empty()) {
                       if (!p.blocks.empty())
                           p.blocks[0].clear();
                       return !p.blocks.empty();
                   }
                   for (std::vector<std::uint8_t>& b : p.blocks) {
                       xiph::PictureHead head;
                       if (xiph::ParsePictureHead(b.data(), b.size(), b.size(), &head) &&
                           head.type == block.type) {
                           b = body;
                           return true;
                       }
                   }
                   p.added.push_back(body);
                   return true;
               })
        .result;
}

} // namespace killtest
