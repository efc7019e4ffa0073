#pragma once

#include "photosorter/PhotoGroup.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Where the photo sorter proposes to put each group: a vacation into a vacation
// folder that exists already on a network share or in the Pictures folder, else into
// the first share's vacation base; excursions, local events, months and screenshots
// into dated folders of the Pictures folder; documents, product photos and recipes into
// their fixed folders; library analyses into albums or nowhere. The proposed folders
// need not exist.
//
// One object serves one list of groups on a worker thread: it takes the sorter's
// settings as they were when the list was handed over, looks at the mounted volumes
// once and keeps each folder listing it reads for its lifetime. Folders on network
// volumes are read with a time limit; one that does not answer in time counts as
// unreadable, like one that cannot be listed, and nothing below it is asked again.
class GroupTargets final {
public:
    struct Setup {
        // The last analysis read the Photos library, not a folder.
        bool sourceIsLibrary = false;
        QString productFolder;
        QString recipeFolder;
        QString pictures;
        QString documents;
        QString eigeneDateien;
        // The mounted volumes as the sidebar lists them (MountedVolumes::list).
        std::function<QStringList()> volumes;
        // How long a folder on a network volume may take to answer.
        std::chrono::milliseconds networkTimeLimit{3000};
    };

    explicit GroupTargets(Setup setup);

    // One base folder for vacation pictures on each mounted network volume, in the
    // volumes' order: the root's entry named "urlaub", "urlaube" or "reisen" (any
    // case); else the folder "Urlaub" in its entry named "fotos", "bilder" or
    // "photos"; else the folder "Urlaub" in the root. The demo edition has its one
    // fixed share. Looked up on first use, then kept.
    const QStringList& serverBases();

    // An existing folder whose name carries the first word of the group's name (three
    // characters at least, any case) and the year of its first item, searched for in
    // each base, the folder above it, and the Pictures folder's "Urlaub"; only the
    // first matching name of each folder is tried.
    std::optional<QString> existingEventFolder(const PhotoGroup& group);

    // The proposed destination of the group.
    GroupTarget defaultTarget(const PhotoGroup& group);

    // The folder with each piece of text appended in turn. A "/" inside a piece makes
    // nested folders; empty, "." and ".." pieces are left out, so that no typed name
    // leads out of the folder.
    static QString appending(QString folder, const QStringList& pieces);

private:
    QStringList names(const QString& folder);
    bool isFolder(const QString& path);
    bool exists(const QString& path);
    // Runs a file-system call on the path, with the time limit where the path lies on
    // a network volume; fallback when it gives no answer in time or lies below a folder
    // that gave none.
    template <typename T>
    T ask(const QString& path, T fallback, std::function<T()> call);

    Setup m_setup;
    std::optional<QStringList> m_serverBases;
    QHash<QString, QStringList> m_listings;
    QStringList m_unanswered;
};
