#pragma once

#include <QString>

#include <optional>

// How far an update may reach on the disk. A damaged or hostile update (a download
// that never ends, a ZIP archive that unpacks to thousands of times its size) is
// stopped at a ceiling, and before the volume it is written to is full: a download
// and an unpacking stop while a reserve is still free.
namespace UpdateLimits {

struct Limits {
    // The most a download may bring, whatever its manifest or its server announce.
    qint64 downloadBytes = qint64(2) << 30;
    // The most the files of an archive may hold together, and its most entries.
    qint64 unpackedBytes = qint64(4) << 30;
    qint64 unpackedEntries = 100'000;
    // What stays free on the volume written to.
    qint64 reserveBytes = qint64(64) << 20;
};

// The limits in force.
Limits current();
// Replaces them (tests use small ones); the previous limits.
Limits set(const Limits& limits);

// What the user may still write on the volume of the open file or folder fd; nothing
// when the system does not say.
std::optional<qint64> freeBytes(int fd);

// True when `more` bytes still fit on the volume of fd with the reserve left free (or
// when the free space cannot be read): the reserve in force, or the one given.
bool fits(int fd, qint64 more);
bool fits(int fd, qint64 more, qint64 reserve);

} // namespace UpdateLimits
