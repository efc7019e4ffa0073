/*
 * Stores what the photo library knows about its files and albums in an SQLite file in the library
 * folder. An object comes from one of three openings: open() checks the file and makes its tables,
 * openChecked() relies on an earlier check, and openForReading() cannot write. Each object owns a
 * named Qt SQL connection, bound to the thread that opened it, and a plain SQLite handle that
 * fetch() makes on first use for long lists. Changes run in one transaction each. Files are known
 * by relative path, assets and albums by UUID.
 */
#include "photos/PhotoIndex.h"

#include "platform/FileTree.h"
#include "platform/LocalDates.h"
#include "platform/Paths.h"
#include "platform/UniqueName.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <limits>

#include <sqlite3.h>

namespace {

// Written into the file as user_version. readable() accepts only this number and 0, so raising it
// without converting old files makes open() treat them as damaged.
constexpr int kSchemaVersion = 1;
// How long a connection waits for a writer's lock.
constexpr int kBusyMilliseconds = 10'000;

// The columns the index reads and writes, table by table.
const std::pair<QString, QStringList> kColumns[] = {
    {QStringLiteral("assets"),
     {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("path"), QStringLiteral("media_type"),
      QStringLiteral("created"), QStringLiteral("added"), QStringLiteral("latitude"), QStringLiteral("longitude"),
      QStringLiteral("duration"), QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("original_name"),
      QStringLiteral("screenshot")}},
    {QStringLiteral("albums"), {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("title")}},
    {QStringLiteral("members"), {QStringLiteral("album"), QStringLiteral("asset"), QStringLiteral("position")}},
};
// Smart albums younger than this count as recently added.
constexpr qint64 kRecentDays = 30;

Error sqlError(const QSqlError& error)
{
    return Error::message(QStringLiteral("Die Fotos-Mediathek konnte nicht gelesen oder geschrieben werden (%1).")
                              .arg(error.text()));
}

// A missing or invalid date becomes a typed null, stored as NULL. Such an asset matches no date
// range in fetch() and sorts last.
QVariant msecs(const std::optional<QDateTime>& date)
{
    return date && date->isValid() ? QVariant(date->toMSecsSinceEpoch()) : QVariant(QMetaType::fromType<qint64>());
}

// One prepared statement with its values bound; finalised when it goes.
class Statement final {
public:
    // Gives an empty Statement when preparing or binding fails, so callers test it before
    // stepping. Whatever is not text is bound as a 64-bit integer, which suits the milliseconds
    // and type numbers fetch() passes but would lose a fraction.
    static Statement prepare(sqlite3* db, const QString& sql, const QVariantList& values)
    {
        Statement statement;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement.m_statement, nullptr) != SQLITE_OK)
            return Statement();
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& value = values.at(i);
            // Parameters count from 1 in SQLite. SQLITE_TRANSIENT makes it copy the text, because
            // the UTF-8 bytes are a temporary that is gone after this expression.
            const int bound = value.typeId() == QMetaType::QString
                ? sqlite3_bind_text(statement.m_statement, i + 1, value.toString().toUtf8().constData(), -1,
                                    SQLITE_TRANSIENT)
                : sqlite3_bind_int64(statement.m_statement, i + 1, value.toLongLong());
            if (bound != SQLITE_OK)
                return Statement();
        }
        return statement;
    }
    Statement() = default;
    // The source is left with null, so only one of the two objects finalises the statement.
    Statement(Statement&& other) noexcept
        : m_statement(std::exchange(other.m_statement, nullptr))
    {
    }
    Statement& operator=(Statement&&) = delete;
    // Finalising null does nothing, which covers empty and moved-from objects.
    ~Statement() { sqlite3_finalize(m_statement); }

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }
    // True while there is a row.
    bool step() const { return sqlite3_step(m_statement) == SQLITE_ROW; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

std::function<void(PhotoIndex::Opening)>& openObserver()
{
    // One observer serves the whole program, and no lock guards it: it has to be set before
    // another thread opens an index.
    static std::function<void(PhotoIndex::Opening)> observer;
    return observer;
}

void observeOpening(PhotoIndex::Opening opening)
{
    if (const std::function<void(PhotoIndex::Opening)>& observer = openObserver())
        observer(opening);
}

// Opens the named Qt SQL connection to the file.
Expected<void> connectTo(const QString& connection, const QString& path, bool readOnly)
{
    // The name stays registered even when opening fails. The callers therefore create the
    // PhotoIndex first, whose destructor removes the name again.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // For a reading connection this gives "QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY".
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyMilliseconds)
                         + (readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    if (!db.open())
        return sqlError(db.lastError());
    return {};
}

QString nextConnectionName()
{
    // Qt keeps connection names for the whole program, and adding a name again replaces the
    // connection that had it. The counter is atomic because indexes are opened on several threads;
    // only uniqueness matters, so relaxed order is enough.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("photo-index-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QString PhotoIndex::fileName()
{
    return QStringLiteral(".fotos-index.sqlite");
}

QString PhotoIndex::smartID(PhotoAlbum::Subtype subtype)
{
    // The album "recently added" becomes "smart/206". The slash keeps these apart from the UUIDs
    // that createAlbum() gives out.
    return QStringLiteral("smart/%1").arg(int(subtype));
}

// Only notes the names; the static opening functions make the connection.
PhotoIndex::PhotoIndex(QString connection, QString path)
    : m_connection(std::move(connection))
    , m_path(std::move(path))
{
}

PhotoIndex::~PhotoIndex()
{
    // Closing null does nothing, so an index that never ran fetch() needs no test here.
    sqlite3_close_v2(m_reader);
    {
        // The handle lives in a block of its own because removeDatabase() expects that no
        // QSqlDatabase for the name is left.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase PhotoIndex::database() const
{
    // The handle is looked up for each use and not kept as a member, which would still exist when
    // the destructor removes the connection. The false keeps Qt from opening a closed connection
    // by itself.
    return QSqlDatabase::database(m_connection, false);
}

void PhotoIndex::setOpenObserver(std::function<void(Opening)> observer)
{
    openObserver() = std::move(observer);
}

// Makes at most two rounds. If the first finds a damaged file, and the caller did not ask to fail,
// the file is set aside and the second round starts with a new, empty one. Errors in connecting or
// in making the tables are returned at once and move nothing.
Expected<std::unique_ptr<PhotoIndex>> PhotoIndex::open(const QString& folder, Damaged damaged)
{
    observeOpening(Opening::checking);
    const QString path = Paths::appending(folder, fileName());
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<PhotoIndex> index(new PhotoIndex(nextConnectionName(), path));
        if (Expected<void> connected = connectTo(index->m_connection, path, false); !connected)
            return connected.error();
        // This comes before prepareSchema(), which would otherwise write tables and its version
        // number into a file of an unknown version.
        if (index->readable()) {
            if (Expected<void> ready = index->prepareSchema(); !ready)
                return ready.error();
            // Tables that lost a column to damage read as empty and take nothing in.
            if (index->hasItsColumns())
                return index;
        }
        if (damaged == Damaged::fail || attempt > 0)
            return Error::message(QStringLiteral("Der Index der Fotos-Mediathek ist beschädigt."));
        // The connection must be closed before the file is renamed, so that SQLite no longer holds
        // it or its journal.
        index.reset();
        if (Expected<void> aside = setAside(folder); !aside)
            return aside.error();
    }
    return Error::message(QStringLiteral("Der Index der Fotos-Mediathek ist beschädigt."));
}

Expected<void> PhotoIndex::setAside(const QString& folder)
{
    // The damaged index is kept for whoever wants to look at it; its journal goes
    // with it, or the new index would read it as its own.
    const QString path = Paths::appending(folder, fileName());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp only goes down to the second, so a name already taken is still possible.
    const Expected<QString> aside
        = UniqueName::uniqueURL(QStringLiteral(".fotos-index-beschaedigt-%1.sqlite").arg(stamp), folder);
    if (!aside)
        return aside.error();
    // The main file goes first: if it cannot be moved, the journal files stay beside it and the
    // index is left as it was.
    if (Expected<void> moved = FileTree::renameNoReplace(path, *aside); !moved)
        return moved.error();
    // SQLite finds these files by the database's name plus suffix, so they keep matching the moved
    // index. A failure here is passed over, as the index itself has already been moved.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (FileTree::exists(path + suffix))
            (void)FileTree::renameNoReplace(path + suffix, *aside + suffix);
    return {};
}

// Nothing is checked or created here. A missing file is an error, because a read-only connection
// does not make one.
Expected<std::unique_ptr<PhotoIndex>> PhotoIndex::openForReading(const QString& folder)
{
    observeOpening(Opening::reading);
    const QString path = Paths::appending(folder, fileName());
    std::unique_ptr<PhotoIndex> index(new PhotoIndex(nextConnectionName(), path));
    if (Expected<void> connected = connectTo(index->m_connection, path, true); !connected)
        return connected.error();
    return index;
}

// Skips the walk through all pages that makes open() slow on a large library, and never sets a
// file aside: whatever is wrong comes back as an error.
Expected<std::unique_ptr<PhotoIndex>> PhotoIndex::openChecked(const QString& folder)
{
    observeOpening(Opening::checked);
    const QString path = Paths::appending(folder, fileName());
    // Opening would make an empty file in place of a missing index.
    if (!FileTree::exists(path))
        return Error::message(QStringLiteral("Der Index der Fotos-Mediathek fehlt."));
    std::unique_ptr<PhotoIndex> index(new PhotoIndex(nextConnectionName(), path));
    if (Expected<void> connected = connectTo(index->m_connection, path, false); !connected)
        return connected.error();
    // Per connection, as open() sets it: removing an asset removes its album places.
    QSqlQuery query(index->database());
    // The journal mode needs no such repeat, since WAL is recorded in the file itself.
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
        return sqlError(query.lastError());
    // This reads only the table descriptions, so it stays quick however many assets there are.
    if (!index->hasItsColumns())
        return Error::message(QStringLiteral("Der Index der Fotos-Mediathek ist beschädigt."));
    return index;
}

// A file just created passes as well: it has no pages to fault, and its version is 0.
bool PhotoIndex::readable()
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        return false;
    // The check gives one row, "ok", or else rows describing problems, so the first row decides.
    if (query.value(0).toString() != u"ok")
        return false;
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return false;
    const int version = query.value(0).toInt();
    // Version 0 also stands for a file whose tables were begun but not finished; prepareSchema()
    // completes it.
    return version == 0 || version == kSchemaVersion;
}

bool PhotoIndex::hasItsColumns() const
{
    QSqlQuery query(database());
    for (const auto& [table, columns] : kColumns) {
        QStringList found;
        if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return false;
        while (query.next())
            found << query.value(1).toString();
        // Extra columns do no harm; only the ones listed in kColumns have to be there.
        for (const QString& column : columns)
            if (!found.contains(column))
                return false;
    }
    return true;
}

// Takes longer than readable(), which is why no opening function calls it.
bool PhotoIndex::contentHolds() const
{
    // Unlike the quick check, this compares every index with its table: an index of
    // identifiers that lost entries finds no asset by its identifier.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    return query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() && query.value(0).toString() == u"ok";
}

Expected<void> PhotoIndex::prepareSchema()
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    const QStringList statements{
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA foreign_keys=ON"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS assets ("
                       " id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, path TEXT NOT NULL UNIQUE,"
                       " media_type INTEGER NOT NULL, created INTEGER, added INTEGER NOT NULL,"
                       " latitude REAL, longitude REAL, duration REAL NOT NULL DEFAULT 0,"
                       " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
                       " original_name TEXT NOT NULL, screenshot INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS assets_by_date ON assets (created DESC, id DESC)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS albums ("
                       " id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, title TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS members ("
                       " album INTEGER NOT NULL REFERENCES albums(id) ON DELETE CASCADE,"
                       " asset INTEGER NOT NULL REFERENCES assets(id) ON DELETE CASCADE,"
                       " position INTEGER NOT NULL, PRIMARY KEY (album, asset))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS members_by_asset ON members (asset)"),
        QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion),
    };
    for (const QString& statement : statements)
        if (!query.exec(statement))
            return sqlError(query.lastError());
    return {};
}

// Builds the FROM and WHERE text once and uses it for both counting and reading. Conditions and
// values must therefore grow in step: each question mark takes the next entry of values. Any
// failure gives an empty list.
QList<PhotoAsset> PhotoIndex::fetch(const PhotoLibrary::FetchOptions& options, QList<PhotoAsset> storage) const
{
    QString sql = QStringLiteral(" FROM assets a");
    QStringList conditions;
    QVariantList values;
    if (options.album) {
        const QString& album = *options.album;
        if (album == smartID(PhotoAlbum::Subtype::recentlyAdded)) {
            conditions << QStringLiteral("a.added >= ?");
            // The limit moves with the clock, so an asset leaves this album 30 days after it was
            // added without any change to the index.
            values << QDateTime::currentDateTime().addDays(-kRecentDays).toMSecsSinceEpoch();
        } else if (album == smartID(PhotoAlbum::Subtype::screenshots)) {
            conditions << QStringLiteral("a.screenshot = 1");
        } else if (album == smartID(PhotoAlbum::Subtype::videos)) {
            conditions << QStringLiteral("a.media_type = %1").arg(int(PhotoAsset::MediaType::video));
        } else {
            // Any other identifier is looked up as a user's album; an unknown one, or a smart one
            // without a rule above such as "smart/203", matches nothing. The join's question mark
            // precedes those of the WHERE part, so its value has to be the first in the list.
            sql += QStringLiteral(" JOIN members m ON m.asset = a.id JOIN albums b ON b.id = m.album AND b.uuid = ?");
            values << album;
        }
    }
    if (options.mediaType) {
        conditions << QStringLiteral("a.media_type = ?");
        values << qint64(*options.mediaType);
    }
    if (options.createdFrom) {
        conditions << QStringLiteral("a.created >= ?");
        values << options.createdFrom->toMSecsSinceEpoch();
    }
    if (options.createdUntil) {
        // The end is exclusive and the start inclusive, so a photo taken exactly at midnight
        // belongs to one of two adjoining days, not both.
        conditions << QStringLiteral("a.created < ?");
        values << options.createdUntil->toMSecsSinceEpoch();
    }
    if (options.ids) {
        // Three identifiers give "a.uuid IN (?,?,?)". An empty list gives "IN ()", which SQLite
        // accepts and which matches nothing. The order of the identifiers does not carry over to
        // the result.
        QStringList marks(options.ids->size(), QStringLiteral("?"));
        conditions << QStringLiteral("a.uuid IN (%1)").arg(marks.join(u','));
        for (const QString& id : *options.ids)
            values << id;
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The count is taken from the text before the columns and the sorting are added, as it needs
    // neither.
    const QString count = QStringLiteral("SELECT count(*)") + sql;
    // The reading loop below picks values by position, 0 for uuid up to 8 for height, so a change
    // here has to be made there too.
    sql.prepend(QStringLiteral("SELECT a.uuid, a.media_type, a.created, a.added, a.latitude, a.longitude,"
                               " a.duration, a.width, a.height"));
    // SQLite puts missing dates last when it sorts downwards, so the newest first come
    // straight from the index by date, without sorting; upwards they must be put last.
    sql += options.newestFirst ? QStringLiteral(" ORDER BY a.created DESC, a.id DESC")
                               : QStringLiteral(" ORDER BY a.created IS NULL, a.created ASC, a.id ASC");

    // A list of tens of thousands of assets is read straight from SQLite, each value
    // by its column, without the per-value copies of Qt SQL.
    QList<PhotoAsset> assets;
    sqlite3* db = reader();
    if (!db)
        return assets;
    // SQLite does not tell the number of rows in advance; counting them first (from
    // the index alone) lets the list be made once at its size instead of growing.
    if (const Statement counting = Statement::prepare(db, count, values); counting && counting.step()) {
        // This is only a size to reserve. A writer may commit between the two statements, and the
        // list then just grows or stays a little short of it.
        const auto rows = qsizetype(sqlite3_column_int64(counting.get(), 0));
        // Fresh memory takes a fault for each of its pages as the list fills it, which
        // costs more than reading the rows; the storage handed in is mapped already.
        // Its content goes here, away from the window's thread. It is taken only when
        // it holds no other list and is not much larger than needed.
        if (storage.isDetached() && storage.capacity() >= rows && storage.capacity() <= 2 * rows) {
            // For 10,000 rows a storage with room for 10,000 to 20,000 assets is reused; one with
            // room for 25,000 is not.
            assets = std::move(storage);
            // Clearing a list that is not shared keeps its memory.
            assets.clear();
        }
        // A storage that was not taken is freed before the new list is reserved, so that the two
        // do not take up memory together.
        storage = {};
        assets.reserve(rows);
    }
    const Statement query = Statement::prepare(db, sql, values);
    if (!query)
        return assets;
    sqlite3_stmt* row = query.get();
    LocalDates dates;
    while (query.step()) {
        PhotoAsset& asset = assets.emplace_back();
        // SQLite's text is valid only until the next step, so it is copied into the QString here.
        asset.localIdentifier = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                                                  sqlite3_column_bytes(row, 0));
        asset.mediaType = PhotoAsset::MediaType(sqlite3_column_int(row, 1));
        // Without this test a missing date would read as 0 and show up as 1 January 1970.
        if (sqlite3_column_type(row, 2) != SQLITE_NULL)
            asset.creationDate = dates.atMSecs(sqlite3_column_int64(row, 2));
        if (sqlite3_column_type(row, 3) != SQLITE_NULL)
            asset.addedDate = dates.atMSecs(sqlite3_column_int64(row, 3));
        // A place needs both coordinates; half of one is treated as none.
        if (sqlite3_column_type(row, 4) != SQLITE_NULL && sqlite3_column_type(row, 5) != SQLITE_NULL)
            asset.location = GeoPosition{sqlite3_column_double(row, 4), sqlite3_column_double(row, 5)};
        asset.duration = sqlite3_column_double(row, 6);
        asset.pixelSize = QSize(sqlite3_column_int(row, 7), sqlite3_column_int(row, 8));
    }
    return assets;
}

// Opened on first use and kept until the object goes. The handle is remembered only after success,
// so a failed opening is tried again at the next call.
sqlite3* PhotoIndex::reader() const
{
    if (m_reader)
        return m_reader;
    sqlite3* db = nullptr;
    const QByteArray path = Paths::encode(m_path);
    // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread at a time may
    // use this object.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed all the
        // same.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    m_reader = db;
    return m_reader;
}

std::optional<PhotoIndex::Stored> PhotoIndex::stored(const QString& assetID) const
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT path, original_name, media_type FROM assets WHERE uuid = ?"));
    query.addBindValue(assetID);
    // An unknown identifier and a failed query both give nullopt. There is at most one row, as
    // uuid is unique.
    if (!query.exec() || !query.next())
        return std::nullopt;
    return Stored{query.value(0).toString(), query.value(1).toString(),
                  PhotoAsset::MediaType(query.value(2).toInt())};
}

// Maps each relative path to its asset's identifier. Paths are unique in the table, so no entry
// replaces another.
QHash<QString, QString> PhotoIndex::files() const
{
    QHash<QString, QString> files;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT path, uuid FROM assets")))
        while (query.next())
            files.insert(query.value(0).toString(), query.value(1).toString());
    return files;
}

QList<PhotoAlbum> PhotoIndex::userAlbums() const
{
    QList<PhotoAlbum> albums;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Row numbers grow with each new album, so the oldest album comes first.
    if (query.exec(QStringLiteral("SELECT uuid, title FROM albums ORDER BY id")))
        while (query.next())
            albums.append(PhotoAlbum{query.value(0).toString(), query.value(1).toString(), false,
                                     PhotoAlbum::Subtype::any});
    return albums;
}

// Takes in all assets or none, and returns the new identifiers in the order of the input. Since
// paths are unique, one file that is already indexed makes the whole batch fail.
Expected<QStringList> PhotoIndex::insert(const QList<NewAsset>& assets)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return sqlError(db.lastError());
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO assets (uuid, path, media_type, created, added, latitude, longitude, duration, width, height,"
        " original_name, screenshot) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QStringList ids;
    // Read once, so all assets of a batch without a date of their own get the same time of
    // arrival.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const NewAsset& entry : assets) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const PhotoAsset& asset = entry.asset;
        // A typed null that is stored as NULL, which fetch() reads back as no location.
        const QVariant none(QMetaType::fromType<double>());
        // The values have to follow the column list of the INSERT exactly. After each exec() Qt
        // starts again at the first place, so one prepared statement serves all assets.
        query.addBindValue(id);
        query.addBindValue(entry.relativePath);
        query.addBindValue(int(asset.mediaType));
        query.addBindValue(msecs(asset.creationDate));
        query.addBindValue(asset.addedDate ? asset.addedDate->toMSecsSinceEpoch() : now);
        query.addBindValue(asset.location ? QVariant(asset.location->latitude) : none);
        query.addBindValue(asset.location ? QVariant(asset.location->longitude) : none);
        query.addBindValue(asset.duration);
        // An invalid QSize is -1 by -1; it is stored as 0 by 0, the columns' default, and also
        // comes back as that.
        query.addBindValue(asset.pixelSize.isValid() ? asset.pixelSize.width() : 0);
        query.addBindValue(asset.pixelSize.isValid() ? asset.pixelSize.height() : 0);
        query.addBindValue(entry.originalName);
        query.addBindValue(entry.screenshot ? 1 : 0);
        if (!query.exec()) {
            const Error error = sqlError(query.lastError());
            db.rollback();
            return error;
        }
        ids << id;
    }
    if (!db.commit()) {
        // The error is taken before the rollback, which may replace the connection's last error.
        // The rollback then ends the transaction that the failed commit left open.
        const Error error = sqlError(db.lastError());
        db.rollback();
        return error;
    }
    return ids;
}

// Drops only the entries and leaves the files alone. Places in albums go with them through ON
// DELETE CASCADE, which works only because the opening turned foreign keys on for this connection.
// An identifier that is not in the index deletes nothing and is no error.
Expected<void> PhotoIndex::remove(const QStringList& ids)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return sqlError(db.lastError());
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM assets WHERE uuid = ?"));
    for (const QString& id : ids) {
        query.addBindValue(id);
        if (!query.exec()) {
            const Error error = sqlError(query.lastError());
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return sqlError(db.lastError());
    return {};
}

// Makes the album and its members in one transaction, so a failure leaves no half-filled album
// behind.
Expected<QString> PhotoIndex::createAlbum(const QString& title, const QStringList& ids)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return sqlError(db.lastError());
    const QString albumID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO albums (uuid, title) VALUES (?, ?)"));
    query.addBindValue(albumID);
    // A null QString would be bound as NULL, which the NOT NULL title column refuses.
    query.addBindValue(title.isNull() ? QStringLiteral("") : title);
    bool ok = query.exec();
    // The row number is read before the query is prepared anew, as it belongs to the INSERT just
    // run.
    const QVariant album = query.lastInsertId();
    // Selecting from assets turns the identifier into its row number and adds nothing for an
    // unknown one. OR IGNORE skips repeats: A, B, A puts A at 0 and B at 1, while A, unknown, B
    // leaves a gap with A at 0 and B at 2.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO members (album, asset, position)"
                                 " SELECT ?, id, ? FROM assets WHERE uuid = ?"));
    for (int i = 0; ok && i < ids.size(); ++i) {
        query.addBindValue(album);
        query.addBindValue(i);
        query.addBindValue(ids.at(i));
        ok = query.exec();
    }
    if (!ok || !db.commit()) {
        // If ok is still true, the statements went through and the commit failed, so the error
        // lies with the connection and not with the query.
        const Error error = sqlError(ok ? db.lastError() : query.lastError());
        db.rollback();
        return error;
    }
    return albumID;
}
