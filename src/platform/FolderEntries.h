#pragma once

#include <cstddef>

// Reads the names in an open folder with getdents64 in large batches, straight from
// the folder's descriptor: no second descriptor and no directory stream, so the same
// descriptor serves the calls that then read each entry relative to it (statx,
// getxattrat, openat). "." and ".." are left out. Shared by the pane's listing and
// the walks over folder trees.
namespace FolderEntries {

// The entry's type as the directory tells it (DT_REG, DT_DIR, DT_LNK …), DT_UNKNOWN
// where the file system does not say.
using Take = void (*)(void* context, const char* name, std::size_t length, unsigned char type);

// Calls take for every entry, in directory order. False when reading stopped with an
// error (the entries before it were taken).
bool read(int folderFd, Take take, void* context);

// The same with any callable taking (const char* name, size_t length, unsigned char type).
template <typename F>
bool read(int folderFd, F&& take)
{
    return read(
        folderFd,
        [](void* context, const char* name, std::size_t length, unsigned char type) {
            (*static_cast<F*>(context))(name, length, type);
        },
        &take);
}

} // namespace FolderEntries
