#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;

// The icons of files and folders, shared by every view that shows entries. A file's
// icon is the icon theme's picture for its MIME type (known by the name's extension,
// so nothing is read from the disk), except a program's entry in an applications
// folder, which shows the program's icon (its small entry file is read once); a folder
// shows the generic folder, and the standard folders of the home folder their own
// pictures. Icons are cached per path;
// `version` rises whenever cached icons become stale, and views redraw then. Main
// thread only.
class IconStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconStore)
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString tint READ tint WRITE setTint NOTIFY tintChanged)

public:
    // The store of the program, made on first use.
    static IconStore& shared();

    // A store of its own (tests); the folder tint is read from and stored in `defaults`.
    explicit IconStore(Defaults& defaults, QObject* parent = nullptr);

    // The icon of an entry; never a null icon.
    QIcon icon(const QString& url, bool isFolder);

    int version() const { return m_version; }

    // "system" or the name of a folder colour; stored under "folderTint". Assigning
    // empties the cache and raises the version.
    const QString& tint() const { return m_tint; }
    void setTint(const QString& tint);

    // Forgets the cached icon of one path, or of all paths, and raises the version;
    // for features that change how a folder looks.
    void invalidate(const std::optional<QString>& url = std::nullopt);

Q_SIGNALS:
    void versionChanged();
    void tintChanged();

private:
    QIcon folderIcon(const QString& url) const;
    QIcon fileIcon(const QString& url) const;
    std::optional<QIcon> programIcon(const QString& url) const;
    void bumpVersion();

    Defaults& m_defaults;
    QString m_tint;
    int m_version = 0;
    QHash<QString, QIcon> m_cache;
    mutable QHash<QString, QIcon> m_byType;
};
