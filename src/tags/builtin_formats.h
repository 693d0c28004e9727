// The formats the tag layer implements itself, each in its own file.
#pragma once

#include "tags/file_format.h"

FileFormat& AsfFileFormat(); // Windows Media (ASF) headers: tags/asf_file_format.cpp
FileFormat& Mp3FileFormat(); // MPEG audio with ID3 tags: tags/mp3_file_format.cpp
FileFormat& ApeFileFormat(); // APE, WavPack, Musepack, TrueAudio: tags/ape_file_format.cpp
FileFormat& Mp4FileFormat(); // MP4 audio (AAC, ALAC) with an item list: tags/mp4_file_format.cpp
// WAV and AIFF files (an ID3 chunk, RIFF INFO): tags/riff_file_format.cpp
FileFormat& RiffFileFormat();

FileFormat& FlacFileFormat(); // FLAC with a Vorbis comment: tags/xiph_file_format.cpp
FileFormat& OggFileFormat();  // Ogg Vorbis, Opus, Speex, FLAC: tags/xiph_file_format.cpp
