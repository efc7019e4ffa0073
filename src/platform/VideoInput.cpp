#include "platform/VideoInput.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include "platform/LibAv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace VideoInput {
namespace {

constexpr int kBufferSize = 64 * 1024;

struct Source {
    UniqueFd fd;
};

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    const Expected<qint64> got =
        FileRead::fill(static_cast<Source*>(opaque)->fd.get(), reinterpret_cast<char*>(buffer), size);
    if (!got)
        return AVERROR(got.errorCode() ? got.errorCode() : EIO);
    return *got == 0 ? AVERROR_EOF : int(*got);
}

int64_t seek(void* opaque, int64_t offset, int whence)
{
    const int fd = static_cast<Source*>(opaque)->fd.get();
    if (whence & AVSEEK_SIZE) {
        struct stat facts {};
        return ::fstat(fd, &facts) == 0 ? int64_t(facts.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// The I/O context with its buffer and its source, as libavformat may have replaced the
// buffer meanwhile.
void freeInput(AVIOContext* input)
{
    if (!input)
        return;
    delete static_cast<Source*>(input->opaque);
    LibAv::get()->av_freep(&input->buffer);
    LibAv::get()->avio_context_free(&input);
}

} // namespace

void Closer::operator()(AVFormatContext* format) const
{
    // A context given by the caller stays the caller's: libavformat does not free it.
    AVIOContext* input = format->pb;
    LibAv::get()->avformat_close_input(&format);
    freeInput(input);
}

Format open(const QString& path)
{
    // Every reader starts here: without the libraries no video can be read.
    if (!LibAv::get())
        return {};
    static std::once_flag once;
    std::call_once(once, [] { LibAv::get()->av_log_set_level(AV_LOG_QUIET); });

    UniqueFd fd(FileRead::openRegular(Paths::encode(path)));
    if (!fd)
        return {};
    auto* buffer = static_cast<unsigned char*>(LibAv::get()->av_malloc(kBufferSize));
    if (!buffer)
        return {};
    auto* source = new Source{std::move(fd)};
    AVIOContext* input = LibAv::get()->avio_alloc_context(buffer, kBufferSize, 0, source, readPacket, nullptr, seek);
    if (!input) {
        LibAv::get()->av_free(buffer);
        delete source;
        return {};
    }
    AVFormatContext* format = LibAv::get()->avformat_alloc_context();
    if (!format) {
        freeInput(input);
        return {};
    }
    format->pb = input;
    // No name: the container is known by its bytes, and a playlist or reference inside
    // it finds no folder to open other files from.
    if (LibAv::get()->avformat_open_input(&format, "", nullptr, nullptr) != 0) {
        // The failed open has freed the format context, not ours.
        freeInput(input);
        return {};
    }
    return Format(format);
}

} // namespace VideoInput
