#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <linux/fuse.h>

namespace TestSupport {

// The files of a writable test share: answers the kernel's FUSE requests from a folder
// on the disk, as a share's server answers from its own disk. Everything a program
// does to files is passed on (folders, files, links, renames with their flags, times,
// modes, extended attributes); the identities it reports are the folder's own inode
// numbers. Nothing is kept by the kernel: every name and attribute is asked anew.
// Used by one thread, StoppingShare's server.
class ShareBacking final {
public:
    // Sends the answer to one request: an error number (0 for none) and the data.
    using Reply = std::function<void(int error, const void* data, std::size_t size)>;

    explicit ShareBacking(const QString& folder);
    ~ShareBacking();
    ShareBacking(const ShareBacking&) = delete;
    ShareBacking& operator=(const ShareBacking&) = delete;

    // Answers every request but FUSE_INIT and those the kernel expects no answer to.
    void answer(const fuse_in_header& in, const char* body, const Reply& reply);

private:
    struct Entry {
        std::string name;
        unsigned char type = 0; // d_type
        uint64_t inode = 0;
    };

    std::string full(uint64_t node) const;
    uint64_t idFor(const std::string& relative);
    void forget(const std::string& relative);
    void moved(const std::string& from, const std::string& to);
    bool child(uint64_t parent, const char* name, std::string& relative) const;
    void replyEntry(const std::string& relative, const Reply& reply);
    void rename(uint64_t parent, uint64_t newParent, unsigned flags, const char* names, const Reply& reply);
    void setAttributes(uint64_t node, const fuse_setattr_in& in, const Reply& reply);
    void readFolder(const fuse_read_in& in, const Reply& reply);
    void xattr(const fuse_in_header& in, const char* body, const Reply& reply);

    std::string m_folder;
    std::unordered_map<uint64_t, std::string> m_paths; // node id → path relative to the folder
    std::map<std::string, uint64_t> m_ids;
    uint64_t m_next = FUSE_ROOT_ID + 1;
    std::unordered_map<uint64_t, int> m_files; // open file handles → descriptors
    std::unordered_map<uint64_t, std::vector<Entry>> m_folders; // open folder handles → their entries
    uint64_t m_nextHandle = 1;
};

} // namespace TestSupport
