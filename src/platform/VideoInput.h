#pragma once

#include <QString>

#include <memory>

struct AVFormatContext;

// libavformat reading a container through a descriptor of our own instead of opening
// the file again by name: the file is opened by FileRead::openRegular() (regular files
// only, never waiting on a pipe, with O_NOATIME), and every read and seek of the
// library goes through that descriptor, so that reading a video leaves its access time
// as it was. Used by the video readers on workers.
namespace VideoInput {

struct Closer {
    void operator()(AVFormatContext* format) const;
};
// An open container; it owns its descriptor and its I/O context.
using Format = std::unique_ptr<AVFormatContext, Closer>;

// The container of the file at path, its headers read; null when the file cannot be
// opened or libavformat knows no container in it.
Format open(const QString& path);

} // namespace VideoInput
