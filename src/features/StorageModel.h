#pragma once

#include "core/FileItem.h"
#include "core/FolderSizes.h"
#include "features/LinkedFiles.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// What the storage view shows of one folder: its entries, largest first, with their
// sizes, shares and bars, the volume's figures, and the way back to the folders the
// user came from. The listing and the volume's figures are read on worker threads and
// taken only while that folder is still shown; every subfolder's size is requested from
// FolderSizes afresh (forced), except shares mounted inside a local folder, which show
// "–". A link is a row of its own bytes, as du counts it, whatever it points to: it is
// never walked, entered or counted as its target. A file with several names counts
// once, in the first row that holds one (LinkedFiles). The rows are re-sorted as sizes
// arrive, at most once per event-loop pass. While a folder on a volume that may not
// answer is not read yet, the texts say that the view waits for the volume instead of
// showing figures. Main thread only.
class StorageModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageModel)

public:
    enum Role {
        urlRole = Qt::UserRole + 1, // the entry's path
        isFolderRole,               // bool
        bytesRole,                  // qint64
        sizeTextRole,                // "1,5 MB", "…" or "–"
        shareTextRole,               // "42 %" or ""
        barRole,                     // double 0…1 of the bar's full width
    };

    // The volume that holds the shown folder.
    struct Volume {
        QString name = QStringLiteral("Laufwerk");
        // Where the volume is mounted and its file system label, read with the figures;
        // the name is made from them on the main thread.
        QString mountPoint;
        std::optional<QString> label;
        qint64 total = 0;
        qint64 free = 0;
        qint64 used() const { return std::max<qint64>(0, total - free); }
        double fill() const { return double(used()) / double(std::max<qint64>(1, total)); }
        // Shown in red: more than 90 % used.
        bool nearlyFull() const { return fill() > 0.9; }

        // Reads the figures of the volume that holds the folder: its mount point and
        // label, its size and the space the user may still fill. Zeros when they cannot
        // be read. May block on a share: call it off the main thread, then name() on
        // the main thread.
        static Volume of(const QString& folder);
        // Gives the volume the name the sidebar shows it under (main thread).
        void named();
        // "12 GB belegt · 88 GB frei von 100 GB".
        QString text() const;
    };


    explicit StorageModel(const QString& start, QObject* parent = nullptr);
    StorageModel(const QString& start, FolderSizes& sizes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QString& folder() const { return m_folder; }
    const QStringList& history() const { return m_history; }
    // The last accepted listing, in listing order.
    const QList<FileItem>& entries() const { return m_entries; }
    // The rows, largest first.
    const QList<FileItem>& sorted() const { return m_sorted; }
    const Volume& volume() const { return m_volume; }
    // The volume's figures as text, or that the view waits for the volume while it
    // has not answered.
    QString volumeText() const;
    // True while the shown folder lies on a volume that may not answer and has not
    // been listed yet.
    bool waitsForListing() const;
    // True while the figures of that volume have not been read yet.
    bool waitsForVolume() const;

    qint64 bytes(const FileItem& item) const;
    qint64 total() const;
    // Subfolders whose size is being computed.
    int computing() const;
    // "Inhalt: 3,2 GB · berechne noch 2 Ordner …", or that the view waits for the volume.
    QString infoText() const;

    // Lists the shown folder again and reads its volume (each visit has its subfolder
    // sizes computed anew); returns at once.
    void load();
    // A click on a row: a folder is entered (the shown one goes to the history);
    // anything else does nothing.
    void open(const FileItem& item);
    // Back to the folder the user came from; false at the start folder.
    bool goBack();

Q_SIGNALS:
    // The shown folder changed (the header follows at once, the rows when listed).
    void folderChanged();
    // A listing was accepted.
    void listed();
    void volumeChanged();
    // Sizes, order or the count of folders being computed changed.
    void figuresChanged();

private:
    // A listing and the entries in it that are files with several names, by place.
    struct Listing {
        QList<FileItem> entries;
        QList<std::pair<int, FolderSizes::SharedFile>> linked;
    };
    static Listing list(const QString& folder);

    // The shown folder changed to folder.
    void show(const QString& folder);
    void accept(const QString& folder, const Listing& listing);
    void handleSharedFiles(const QString& url, const QList<FolderSizes::SharedFile>& files);
    void scheduleResort();
    void resort();
    bool isUnrequestedShare(const FileItem& item) const;

    FolderSizes& m_sizes;
    QString m_folder;
    QStringList m_history;
    QList<FileItem> m_entries;
    QHash<QString, int> m_places; // each entry's place in m_entries, by path
    LinkedFiles m_linked;         // rows in m_entries' order
    QString m_listedFolder; // the folder m_entries were read from
    // The shown folder lies on a volume that may not answer; its volume's figures were
    // not read yet.
    bool m_mayHang = false;
    bool m_volumeRead = false;
    QList<FileItem> m_sorted;
    // Shares inside the local folder shown: never walked.
    QStringList m_shares;
    Volume m_volume;
    bool m_resortScheduled = false;
};
