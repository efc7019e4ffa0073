#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QtGlobal>

#include <memory>

// The data of one regular file copied into another, from both descriptors' current
// offsets, piece by piece, the faster way between their two file systems: the
// kernel's range copy where the server copies (NFS, SMB, Ceph); everywhere else the
// source's pages go through a pipe of ours with room for a large piece, so that each
// byte is copied once, not twice as by read and write. The data is always copied: on
// file systems that share blocks (btrfs, xfs …) the range copy would let the copy
// share the original's blocks, so there too the pipe carries it. Should the kernel
// refuse the range copy between the two, the pipe takes over where it stopped, and
// read and write through a buffer where the pipe is refused. The holes of a sparse
// source stay holes in the copy (found with SEEK_DATA and SEEK_HOLE, as cp does): a
// disk image of gigabytes that holds megabytes takes megabytes. One DataCopy serves
// many files one after the other and keeps its pipe and buffer; it is used on one thread.
class DataCopy final {
public:
    enum class Way {
        range,     // copy_file_range
        pipe,      // splice into our pipe and out of it
        readWrite, // read and write through the buffer
    };

    // The way for data from srcFd to dstFd, by their file systems.
    static Way wayBetween(int srcFd, int dstFd);
    // The way between two file systems of the given types (statfs's f_type).
    static Way wayFor(unsigned long sourceType, unsigned long targetType);

    DataCopy();
    ~DataCopy();
    DataCopy(const DataCopy&) = delete;
    DataCopy& operator=(const DataCopy&) = delete;

    // Starts on a pair of files.
    void start(int srcFd, int dstFd);

    // Copies the next piece: its size in bytes (a hole passed over counts with its
    // length), 0 at the end of the source, or the error that stopped it.
    Expected<qint64> next();

private:
    // The next piece of data, of at most limit bytes, the way the two files allow.
    Expected<qint64> data(qint64 limit);
    Expected<qint64> throughRange(qint64 limit);
    Expected<qint64> throughPipe(qint64 limit);
    Expected<qint64> readWrite(qint64 limit);
    // For a sparse source: passes over the hole at the source's offset, if any, and
    // finds where its data ends (m_dataEnd): the hole's length (0 for none, also when
    // the source turns out not to tell its holes: m_sparse is then false).
    Expected<qint64> passHole();
    char* buffer();

    int m_src = -1;
    int m_dst = -1;
    Way m_way = Way::readWrite;
    bool m_first = true;
    // A source with holes: its offset and where its current stretch of data ends.
    bool m_sparse = false;
    qint64 m_offset = 0;
    qint64 m_dataEnd = 0;
    UniqueFd m_pipeOut; // the end data is taken from
    UniqueFd m_pipeIn;  // the end data is put into
    std::unique_ptr<char[]> m_buffer;
};
