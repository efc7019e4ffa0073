#pragma once

#include "platform/Expected.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;

// The icons of files and folders, shared by every view that shows entries, and the
// default colour of all folders (the tint). A file's icon is the icon theme's picture
// for its type, known by the name's extension, so nothing is read from the disk, except
// a program's entry in an applications folder, which shows the program's icon (its
// small entry file is read once). Under
// a folder colour every folder is the drawn folder in that colour, the user's standard
// folders with their symbols; under "system" folders show the theme's pictures. On a
// local volume a folder's own custom icon wins either way; on a network volume nothing
// of a folder is read. Icons are cached per path as the caller wrote it and per kind
// (file or folder); `version` rises whenever cached icons become stale, and views
// redraw then. Main thread only.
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

    // "system" or the name of a folder colour; stored under "folderTint". Every
    // assignment, of the same value too, empties the cache and raises the version.
    const QString& tint() const { return m_tint; }
    void setTint(const QString& tint);

    // Writes image as the custom icon of the folder at url, or removes the folder's
    // custom icon when there is none. Whatever the outcome, the cached icon of url
    // goes and the version rises.
    Expected<void> setIcon(const std::optional<QImage>& image, const QString& url);

    // True when the folder at url names a custom icon.
    static bool hasCustomIcon(const QString& url);

Q_SIGNALS:
    void versionChanged();
    void tintChanged();

private:
    // A standard folder of the user: the symbol drawn on it under a folder colour, and
    // its picture in the icon theme.
    struct Special {
        QString symbol;
        QString themeName;
    };

    QIcon folderIcon(const QString& url);
    std::optional<QIcon> customIcon(const QString& url);
    QIcon fileIcon(const QString& url) const;
    const Special* special(const QString& url);
    std::optional<QIcon> programIcon(const QString& url) const;
    void bumpVersion();

    Defaults& m_defaults;
    QString m_tint;
    int m_version = 0;
    QHash<std::pair<QString, bool>, QIcon> m_cache; // by path and whether a folder
    // Drawn folders by "tint|symbol", kept across changes of the tint.
    QHash<QString, QIcon> m_rendered;
    // What each local folder's ".directory" named, read once per path.
    QHash<QString, std::optional<QIcon>> m_custom;
    std::optional<QHash<QString, Special>> m_special;
    mutable QHash<QString, QIcon> m_byType;
};
