#pragma once

#include "places/SidebarItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One expandable node of the folder tree: a folder under one tree root. The same
// folder may hang under two roots (Documents is a root and lies in the home root);
// each appearance opens on its own.
struct TreeKey {
    QString root;
    QString url;

    friend bool operator==(const TreeKey&, const TreeKey&) = default;
};

inline size_t qHash(const TreeKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.root, key.url);
}

// One subfolder in a listing, and whether its row gets a disclosure control.
struct TreeChild {
    QString url;
    bool hasSubfolders = false;

    friend bool operator==(const TreeChild&, const TreeChild&) = default;
};

// The model behind the sidebar's folder tree, one per window: the open nodes, and the
// subfolder listings read on demand and cached until the window says a folder changed.
// It can open the path down to any folder so that the sidebar shows and selects it.
// Folders on volumes that may hang (network, FUSE, removable) are read on a pool of
// their own: until the listing arrives the folder is loading and lists nothing. All
// paths are standardized; nothing is stored. Main thread only.
class FolderTree final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTree)
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    explicit FolderTree(QObject* parent = nullptr);

    // The open nodes. Every insertion and removal is announced.
    const QSet<TreeKey>& expanded() const { return m_expanded; }
    bool isExpanded(const TreeKey& key) const { return m_expanded.contains(key); }
    void setExpanded(const TreeKey& key, bool open);

    // Counts invalidations; only its change matters.
    int version() const { return m_version; }

    // Whether listings include hidden folders; announces nothing.
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show) { m_showHidden = show; }

    // The subfolders of a folder in name order, from the cache or read now. Links and
    // files are never listed; an unreadable folder gives an empty list, cached too.
    // Children on volumes that may hang are offered for opening without looking into
    // them. A folder on such a volume is read in the background: the call answers an
    // empty list, and childrenLoaded reports the listing once it is cached. So is a
    // folder whose reading, with the looks into its subfolders, passes kReadAtOnce
    // entries: the window does not wait on a big folder.
    QList<TreeChild> children(const QString& url);
    static constexpr int kReadAtOnce = 4000;
    // True while a background read of the folder runs.
    bool isLoading(const QString& url) const;
    // Reads one listing as children() does, on the calling thread.
    static QList<TreeChild> read(const QString& url, bool hidden);
    // What reads folders in the background (tests block it); nothing restores read().
    using Reader = std::function<QList<TreeChild>(const QString& url, bool hidden)>;
    void setBackgroundReader(Reader reader) { m_reader = std::move(reader); }
    // True when the folder holds at least one real subfolder (not a link); hidden
    // ones count only when asked.
    static bool hasSubfolders(const QString& url, bool hidden);

    // Forgets the listings of the folder and of its parent, or every listing without a
    // folder, then raises version by one. A background read of a forgotten folder that
    // is still running is dropped when it ends.
    void invalidate(const std::optional<QString>& url);

    // Opens every node from the deepest root holding the folder down to the folder's
    // parent and returns the tree selection for the folder under that root; nothing,
    // and no change, when no root holds it.
    std::optional<SidebarItem> reveal(const QString& url, const QStringList& roots);

Q_SIGNALS:
    void expandedChanged();
    void versionChanged();
    // The background listing of a folder arrived and is cached.
    void childrenLoaded(const QString& url);

private:
    void startRead(const QString& folder);
    // Reading stops, answering nothing, once more entries than *budget were read;
    // without a budget it reads all.
    static std::optional<QList<TreeChild>> readWithin(const QString& url, bool hidden, int* budget);
    static bool hasSubfoldersAt(int parent, const QByteArray& name, bool hidden, bool followLink, int* budget = nullptr);

    QSet<TreeKey> m_expanded;
    int m_version = 0;
    QHash<QString, QList<TreeChild>> m_cache;
    bool m_showHidden = false;
    // The folders read in the background now, each with the number of its read; a
    // result whose number is no longer here is dropped.
    QHash<QString, quint64> m_pending;
    quint64 m_reads = 0;
    Reader m_reader;
};
