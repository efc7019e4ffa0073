#pragma once

#include "photos/PhotoAsset.h"
#include "photos/PhotoLibrary.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class PhotoSorter;

// One export of library assets into a folder for the photo sorter
// (PhotoSorter::exportAssets): one asset after the other, each written by the library
// under a hidden check name (".pruefen-XXXXXXXX-name") in the folder and compared with
// the library's original; only a copy equal to it is put in place — under the asset's
// file name, or counted without a second copy when an identical file already lies
// there, or under the first free numbered name — and verified (not empty, readable as
// a picture unless a video; the asset's date as modification time). The check copy
// goes on every path, so nothing but verified data ever stands under the asset's name.
// When the sorter asks for it and every asset was verified, the assets are deleted
// from the library in one change once the library has asked. The run belongs to the
// sorter: it goes with it, and then hands back nothing.
class LibraryExport final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryExport)

public:
    using Done = std::function<void(int verified)>;

    // patience: the one wait of the request (the carry-out) for folders another process
    // holds; once it has run out, the assets left are not written, nor once stop is set.
    LibraryExport(PhotoSorter& sorter, const QStringList& ids, QString folder, Done done,
                  std::shared_ptr<WorkLocks::Patience> patience = {},
                  std::shared_ptr<const std::atomic_bool> stop = {});

    void start();

    // The work on the written check copy, on a worker: compared with the original
    // (none: no match), put in place and verified. True when the asset counts.
    static bool place(const QString& check, const std::optional<QString>& original, const QString& folder,
                      const QString& name, const PhotoAsset& asset);

private:
    void next();
    void written(const PhotoAsset& asset, const QString& check, const QString& name, bool ok);
    // doneApplied + 1, then the progress rule.
    void step();
    void finish();

    PhotoSorter& m_sorter;
    PhotoLibrary& m_library;
    // Where the library's originals lie, read once for the export.
    PhotoLibrary::FileLookup m_originals;
    QList<PhotoAsset> m_assets;
    QString m_folder;
    qsizetype m_next = 0;
    QStringList m_verified;
    Done m_done;
    std::shared_ptr<WorkLocks::Patience> m_patience;
    std::shared_ptr<const std::atomic_bool> m_stop;
};
