#pragma once

#include "photos/PhotoLibrary.h"

#include "platform/Expected.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QSqlDatabase;
struct sqlite3;

// The index of a folder library: its assets (identifier, file, media type, dates,
// position, duration, pixel size, original name), its albums and their members, in
// an SQLite file hidden in the library folder. One object is one connection, usable
// only on the thread that opened it; several connections may be open at once.
class PhotoIndex final {
public:
    // The index's file name inside the library folder.
    static QString fileName();

    // What open() does with an index it cannot read.
    enum class Damaged {
        // Move it and its journal aside under a new name and start an empty one.
        setAside,
        // Fail.
        fail,
    };

    // Opens the index of the folder (which must exist), creating it when missing. An
    // index that fails the quick check or whose tables lack columns is damaged.
    static Expected<std::unique_ptr<PhotoIndex>> open(const QString& folder, Damaged damaged);
    // Moves the folder's index and its journal aside under a new name
    // (".fotos-index-beschaedigt-…"); the next open() starts an empty one. Only while no
    // connection to it is open.
    static Expected<void> setAside(const QString& folder);
    // A connection for reading only, on the calling thread, to an index that open()
    // has made and checked already: no check, no schema, nothing created. Fails when
    // there is no index.
    static Expected<std::unique_ptr<PhotoIndex>> openForReading(const QString& folder);
    // A connection for reading and writing, on the calling thread, to an index that
    // open() has made and checked already: no quick check, nothing created; it fails
    // when the index is missing or lacks a column.
    static Expected<std::unique_ptr<PhotoIndex>> openChecked(const QString& folder);
    // How a connection was opened, for tests.
    enum class Opening { checking, checked, reading };
    // For tests: called on the opening thread for each connection opened. Set before
    // any connection opens.
    static void setOpenObserver(std::function<void(Opening)> observer);
    ~PhotoIndex();
    PhotoIndex(const PhotoIndex&) = delete;
    PhotoIndex& operator=(const PhotoIndex&) = delete;

    // A file to take in: its path relative to the folder and what it shows.
    struct NewAsset {
        QString relativePath;
        QString originalName;
        PhotoAsset asset; // its identifier is made by insert()
        bool screenshot = false;
    };

    // Where an asset's file lies and what the camera called it.
    struct Stored {
        QString relativePath;
        QString originalName;
        PhotoAsset::MediaType mediaType = PhotoAsset::MediaType::unknown;
    };

    // The full check the opening leaves out, as it reads every entry: whether each
    // index of a table (identifiers, paths, dates) holds exactly the table's rows.
    bool contentHolds() const;

    // The assets asked for. storage may be a list no longer needed: its content is
    // dropped, and its memory holds the assets when its size fits.
    QList<PhotoAsset> fetch(const PhotoLibrary::FetchOptions& options, QList<PhotoAsset> storage = {}) const;
    std::optional<Stored> stored(const QString& assetID) const;
    // Every indexed file: relative path to identifier.
    QHash<QString, QString> files() const;
    QList<PhotoAlbum> userAlbums() const;

    // Indexes the files in one transaction; their new identifiers in order.
    Expected<QStringList> insert(const QList<NewAsset>& assets);
    // Drops assets, with their album memberships, in one transaction.
    Expected<void> remove(const QStringList& ids);
    Expected<QString> createAlbum(const QString& title, const QStringList& ids);

    // The identifiers of the built-in smart albums.
    static QString smartID(PhotoAlbum::Subtype subtype);

private:
    PhotoIndex(QString connection, QString path);
    QSqlDatabase database() const;
    // The connection that lists assets, opened on first use; null when it cannot be.
    sqlite3* reader() const;
    Expected<void> prepareSchema();
    bool readable();
    bool hasItsColumns() const;

    QString m_connection;
    QString m_path;
    mutable sqlite3* m_reader = nullptr;
};
