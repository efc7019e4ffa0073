#include "platform/DataCopy.h"

#include "platform/FileRead.h"
#include "platform/FileWrite.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace {

// Bytes per range copy: large enough to cost nothing per call, small enough for
// smooth progress and a prompt cancel.
constexpr size_t kRangePiece = size_t(8) << 20;
// Bytes per piece through the pipe or the buffer: enough to cost little per call,
// few enough to stay in the processor's cache between taking and putting.
constexpr qint64 kPiece = qint64(256) << 10;

// Network file systems, whose range copy the server does without sending the data
// through this machine. Elsewhere the range copy may share blocks between the two
// files (btrfs, xfs, bcachefs, ZFS, OCFS2 clone them), and a copy is to have data of
// its own.
bool copiesOnServer(unsigned long type)
{
    switch (type & 0xffffffffUL) {
    case NFS_SUPER_MAGIC:
    case 0xff534d42UL: // CIFS
    case 0xfe534d42UL: // SMB2
    case CEPH_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The kernel cannot take this way between these two files; nothing was moved.
bool refused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

DataCopy::DataCopy() = default;
DataCopy::~DataCopy() = default;

DataCopy::Way DataCopy::wayBetween(int srcFd, int dstFd)
{
    struct statfs source {};
    struct statfs target {};
    if (::fstatfs(srcFd, &source) != 0 || ::fstatfs(dstFd, &target) != 0)
        return Way::readWrite;
    return wayFor(static_cast<unsigned long>(source.f_type), static_cast<unsigned long>(target.f_type));
}

DataCopy::Way DataCopy::wayFor(unsigned long sourceType, unsigned long targetType)
{
    return (sourceType & 0xffffffffUL) == (targetType & 0xffffffffUL) && copiesOnServer(sourceType) ? Way::range
                                                                                                 : Way::pipe;
}

void DataCopy::start(int srcFd, int dstFd)
{
    m_src = srcFd;
    m_dst = dstFd;
    m_way = wayBetween(srcFd, dstFd);
    m_first = true;
    // Fewer blocks than its size needs: the file has holes (a file of a pseudo file
    // system, which has no blocks, tells no holes and is read as it is).
    struct stat info {};
    m_sparse = ::fstat(srcFd, &info) == 0 && S_ISREG(info.st_mode) && info.st_blocks * 512 < info.st_size;
    m_offset = m_sparse ? qint64(::lseek(srcFd, 0, SEEK_CUR)) : 0;
    m_dataEnd = m_offset;
    if (m_offset < 0)
        m_sparse = false;
}

Expected<qint64> DataCopy::next()
{
    if (!m_sparse)
        return data(kPiece);
    if (m_offset >= m_dataEnd) {
        const Expected<qint64> hole = passHole();
        if (!hole || *hole > 0)
            return hole;
        if (!m_sparse)
            return data(kPiece);
        if (m_offset >= m_dataEnd)
            return qint64(0);
    }
    const Expected<qint64> piece = data(m_dataEnd - m_offset);
    if (piece)
        m_offset += *piece;
    return piece;
}

Expected<qint64> DataCopy::passHole()
{
    off_t start = ::lseek(m_src, off_t(m_offset), SEEK_DATA);
    if (start < 0 && errno != ENXIO) {
        // The file system tells no holes: the rest is read as it is.
        m_sparse = false;
        if (::lseek(m_src, off_t(m_offset), SEEK_SET) < 0)
            return Error::system(errno);
        return qint64(0);
    }
    if (start < 0) {
        // No data after the offset: a hole to the end, which the copy gets by its size.
        struct stat info {};
        if (::fstat(m_src, &info) != 0)
            return Error::system(errno);
        start = qMax(off_t(m_offset), info.st_size);
        m_dataEnd = start;
    } else {
        const off_t hole = ::lseek(m_src, start, SEEK_HOLE);
        m_dataEnd = hole < 0 ? std::numeric_limits<qint64>::max() : qint64(hole);
    }
    const qint64 skipped = qint64(start) - m_offset;
    if (::lseek(m_src, start, SEEK_SET) < 0)
        return Error::system(errno);
    if (skipped > 0) {
        // The copy's hole: its offset moves on, and its size covers a hole at the end.
        const off_t at = ::lseek(m_dst, off_t(skipped), SEEK_CUR);
        if (at < 0 || (m_offset + skipped >= m_dataEnd && ::ftruncate(m_dst, at) != 0))
            return Error::system(errno);
    }
    m_offset = start;
    return skipped;
}

Expected<qint64> DataCopy::data(qint64 limit)
{
    if (m_way == Way::range) {
        const Expected<qint64> piece = throughRange(limit);
        if (!piece || m_way == Way::range)
            return piece;
    }
    if (m_way == Way::pipe) {
        const Expected<qint64> piece = throughPipe(limit);
        if (!piece || m_way == Way::pipe)
            return piece;
    }
    return readWrite(limit);
}

Expected<qint64> DataCopy::throughRange(qint64 limit)
{
    for (;;) {
        const ssize_t copied =
            ::copy_file_range(m_src, nullptr, m_dst, nullptr, size_t(qMin(qint64(kRangePiece), limit)), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && !refused(errno))
            return Error::system(errno);
        // Refused between these two (the offsets stay where they were), or nothing
        // from the very start, as files of pseudo file systems give: the pipe carries
        // on.
        if (copied < 0 || (copied == 0 && m_first)) {
            m_way = Way::pipe;
            return qint64(0);
        }
        m_first = false;
        return qint64(copied);
    }
}

Expected<qint64> DataCopy::throughPipe(qint64 limit)
{
    if (!m_pipeIn) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            m_way = Way::readWrite;
            return qint64(0);
        }
        m_pipeOut.reset(ends[0]);
        m_pipeIn.reset(ends[1]);
        // Without the room (a limit on pipes), pieces are smaller; nothing else changes.
        (void)::fcntl(m_pipeIn.get(), F_SETPIPE_SZ, int(kPiece));
    }
    ssize_t taken;
    do
        taken = ::splice(m_src, nullptr, m_pipeIn.get(), nullptr, size_t(qMin(kPiece, limit)), SPLICE_F_MOVE);
    while (taken < 0 && errno == EINTR);
    if (taken < 0 && !refused(errno))
        return Error::system(errno);
    // A source that cannot be spliced, or one that gives nothing from the start (files
    // of pseudo file systems): read and write carry on, nothing was taken.
    if (taken < 0 || (taken == 0 && m_first)) {
        m_way = Way::readWrite;
        return qint64(0);
    }
    m_first = false;
    for (ssize_t left = taken; left > 0;) {
        const ssize_t put = ::splice(m_pipeOut.get(), nullptr, m_dst, nullptr, size_t(left), SPLICE_F_MOVE);
        if (put > 0) {
            left -= put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        const int error = put < 0 ? errno : EIO;
        if (put < 0 && refused(error)) {
            // A target that takes no splice: what is in the pipe goes by read and
            // write, and so does the rest.
            const Expected<qint64> read = FileRead::fill(m_pipeOut.get(), buffer(), left);
            if (read && *read == left) {
                if (Expected<void> written = FileWrite::all(m_dst, buffer(), left); !written)
                    return written.error();
                m_way = Way::readWrite;
                return qint64(taken);
            }
        }
        // The pipe may still hold data of this file: the next file gets a new one.
        m_pipeIn.reset();
        m_pipeOut.reset();
        return Error::system(error);
    }
    return qint64(taken);
}

Expected<qint64> DataCopy::readWrite(qint64 limit)
{
    if (m_first) {
        // Read ahead generously: the file is read from start to end once.
        (void)::posix_fadvise(m_src, 0, 0, POSIX_FADV_SEQUENTIAL);
        m_first = false;
    }
    const Expected<qint64> read = FileRead::fill(m_src, buffer(), qMin(kPiece, limit));
    if (!read)
        return read.error();
    if (Expected<void> written = FileWrite::all(m_dst, buffer(), *read); !written)
        return written.error();
    return *read;
}

char* DataCopy::buffer()
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(size_t(kPiece));
    return m_buffer.get();
}
