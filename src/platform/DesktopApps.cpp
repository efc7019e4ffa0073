#include "platform/DesktopApps.h"

#include "platform/DesktopEntry.h"
#include "platform/Paths.h"
#include "platform/FileRead.h"
#include "platform/Spawn.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace DesktopApps {

namespace {

// The keys of the [Desktop Entry] group; the unlocalised ones are what is asked for.
QHash<QString, QString> readEntry(const QString& path)
{
    return DesktopEntry::keys(path);
}

bool programExists(const QString& program)
{
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool isFieldCode(QChar c)
{
    return QStringLiteral("fFuUdDnNickvm").contains(c);
}

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// The file of a desktop id in one applications folder: the id as a file name, or, for
// an entry in a subfolder, with dashes standing for the folder separators
// ("kde-viewer.desktop" is "kde/viewer.desktop"). The plain name wins over a subfolder,
// a shorter folder name over a longer one.
QString entryIn(const QString& folder, const QString& id)
{
    const QString direct = folder + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString subfolder = folder + u'/' + id.left(dash);
        if (!QFileInfo(subfolder).isDir())
            continue;
        const QString found = entryIn(subfolder, id.mid(dash + 1));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

QString find(const QString& desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(u'/') || !desktopId.endsWith(u".desktop"))
        return {};
    // The first applications folder that holds the id decides, also when its entry is
    // one that cannot be used: that entry hides those of the folders after it.
    QString path;
    for (const QString& folder : applicationFolders()) {
        path = entryIn(folder, desktopId);
        if (!path.isEmpty())
            break;
    }
    if (path.isEmpty())
        return {};
    const QHash<QString, QString> keys = readEntry(path);
    if (keys.value(QStringLiteral("Type")) != u"Application" || keys.value(QStringLiteral("Hidden")) == u"true")
        return {};
    const QString tryExec = keys.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !programExists(tryExec))
        return {};
    if (execArguments(keys.value(QStringLiteral("Exec"))).isEmpty())
        return {};
    return path;
}

QStringList execArguments(const QString& exec)
{
    return execArguments(exec, QString());
}

QStringList execArguments(const QString& exec, const QString& file)
{
    bool fileGiven = false;
    QStringList arguments;
    QString current;
    // Whether the argument in hand holds more than field codes (an empty quoted
    // argument counts); one made only of field codes is dropped.
    bool literal = false;
    bool quoted = false;
    const auto finish = [&] {
        if (literal)
            arguments.append(current);
        current.clear();
        literal = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec.at(i + 1)))
                current.append(exec.at(++i));
            else
                current.append(c);
            continue;
        }
        if (c == u' ' || c == u'\t') {
            finish();
        } else if (c == u'"') {
            quoted = true;
            literal = true;
        } else if (c == u'%' && i + 1 < exec.size() && (exec.at(i + 1) == u'%' || isFieldCode(exec.at(i + 1)))) {
            const QChar code = exec.at(++i);
            if (code == u'%') {
                current.append(u'%');
                literal = true;
            } else if (!file.isEmpty() && QStringLiteral("fFuU").contains(code)) {
                current.append(file);
                literal = true;
                fileGiven = true;
            }
        } else {
            current.append(c);
            literal = true;
        }
    }
    if (quoted)
        return {};
    finish();
    if (!file.isEmpty() && !fileGiven && !arguments.isEmpty())
        arguments.append(file);
    return arguments;
}

bool launch(const QString& entryPath)
{
    return start(entryPath).ok();
}

namespace {

Expected<void> startArguments(QStringList arguments, bool inTerminal)
{
    if (arguments.isEmpty())
        return Error::message(QStringLiteral("Der Programmeintrag nennt kein Programm, das sich starten lässt."));
    if (inTerminal)
        arguments = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + arguments;
    const QString program = arguments.first();
    if (!programExists(program))
        return Error::message(QStringLiteral("Das Programm „") + program + QStringLiteral("“ ist nicht installiert."));
    if (!Spawn::detached(program, arguments.mid(1)))
        return Error::message(QStringLiteral("Das Programm „") + program + QStringLiteral("“ ließ sich nicht starten."));
    return {};
}

// What "Öffnen mit" reads of the installed entries, and what it depends on.
struct Index {
    QHash<QString, Application> byId;        // usable entries only
    QHash<QString, QStringList> idsByType;   // MimeType lines, in the order found
    QStringList listFiles;                   // mimeapps.list files, highest rank first
    QStringList folders;                     // the applications folders it read
    QHash<QString, qint64> stamps;           // folder or file → modification time
};

qint64 stampOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

// The desktops the session names in XDG_CURRENT_DESKTOP, lower-cased, in their order.
QStringList currentDesktops()
{
    QStringList desktops;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)) {
        const QString lower = name.trimmed().toLower();
        if (!lower.isEmpty() && !lower.contains(u'/') && !desktops.contains(lower))
            desktops.append(lower);
    }
    return desktops;
}

// The mimeapps.list files, highest rank first: the user's configuration, the system's
// configuration folders, then the applications folders (the user's, the system's); in
// each folder the lists of the current desktops, in the session's order, before the
// general one.
QStringList mimeappsFiles()
{
    const QStringList desktops = currentDesktops();
    QStringList files;
    const auto addFolder = [&](const QString& folder) {
        for (const QString& desktop : desktops)
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    };
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        addFolder(folder);
    for (const QString& folder : applicationFolders())
        addFolder(folder);
    return files;
}

// A type's canonical name: an alias ("image/pdf") reads as the type it stands for
// ("application/pdf"); a type the database does not know stays as written.
QString canonical(const QMimeDatabase& database, const QString& type)
{
    const QMimeType mime = database.mimeTypeForName(type);
    return mime.isValid() ? mime.name() : type;
}

// The groups of a mimeapps.list: group → MIME type → desktop ids in their order.
using MimeAppsList = QHash<QString, QHash<QString, QStringList>>;

// Types are read by their canonical names.
MimeAppsList readList(const QString& path, const QMimeDatabase& database)
{
    MimeAppsList groups;
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return groups;
    const QByteArray bytes = file->read(1 << 20);
    QString group;
    for (const QString& raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        QStringList& ids = groups[group][canonical(database, line.left(equals).trimmed())];
        for (const QString& id : line.mid(equals + 1).split(u';', Qt::SkipEmptyParts))
            ids.append(id.trimmed());
    }
    return groups;
}

Index buildIndex()
{
    const QMimeDatabase database;
    Index index;
    index.listFiles = mimeappsFiles();
    index.folders = applicationFolders();
    for (const QString& file : index.listFiles)
        index.stamps.insert(file, stampOf(file));
    for (const QString& root : index.folders) {
        index.stamps.insert(root, stampOf(root));
        // The types the entries of this folder name in their MimeType lines.
        QHash<QString, QStringList> fromEntries;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            index.stamps.insert(QFileInfo(path).path(), stampOf(QFileInfo(path).path()));
            // A subfolder's entry has the folder in its id: "kde/viewer.desktop" is
            // "kde-viewer.desktop". The first folder to hold an id decides.
            const QString id = QDir(root).relativeFilePath(path).replace(u'/', u'-');
            if (index.byId.contains(id) || find(id) != path)
                continue;
            const QHash<QString, QString> keys = readEntry(path);
            QString name = keys.value(QStringLiteral("Name[de]"));
            if (name.isEmpty())
                name = keys.value(QStringLiteral("Name"));
            index.byId.insert(id, Application{id, name, path});
            for (const QString& type : keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts))
                fromEntries[canonical(database, type.trimmed())].append(id);
        }
        // The folder's programs for a type come in the order of its mimeinfo.cache, as
        // the desktop's own tools take them; entries the cache does not know yet follow
        // by id, so the order never depends on how the folder happens to list them.
        const QString cacheFile = root + QStringLiteral("/mimeinfo.cache");
        index.stamps.insert(cacheFile, stampOf(cacheFile));
        const QHash<QString, QStringList> cached = readList(cacheFile, database).value(QStringLiteral("MIME Cache"));
        for (auto type = cached.cbegin(); type != cached.cend(); ++type) {
            QStringList& ids = index.idsByType[type.key()];
            // A cache names the entries of its own folder only; an id that an earlier
            // folder holds is that folder's entry.
            for (const QString& id : type.value()) {
                if (index.byId.value(id).entryPath.startsWith(root + u'/') && !ids.contains(id))
                    ids.append(id);
            }
        }
        for (auto type = fromEntries.begin(); type != fromEntries.end(); ++type) {
            std::sort(type->begin(), type->end());
            QStringList& ids = index.idsByType[type.key()];
            for (const QString& id : std::as_const(type.value())) {
                if (!ids.contains(id))
                    ids.append(id);
            }
        }
    }
    return index;
}

bool isCurrent(const Index& index)
{
    if (index.folders != applicationFolders() || index.listFiles != mimeappsFiles())
        return false;
    for (auto it = index.stamps.cbegin(); it != index.stamps.cend(); ++it) {
        if (stampOf(it.key()) != it.value())
            return false;
    }
    return true;
}

const Index& index()
{
    static Index cached;
    static bool built = false;
    if (!built || !isCurrent(cached)) {
        cached = buildIndex();
        built = true;
    }
    return cached;
}

// The type by its canonical name, then its parent types, each once.
QStringList withAncestors(const QMimeDatabase& database, const QString& mimeType)
{
    const QMimeType mime = database.mimeTypeForName(mimeType);
    QStringList types{mime.isValid() ? mime.name() : mimeType};
    if (mime.isValid()) {
        for (const QString& ancestor : mime.allAncestors()) {
            const QString name = canonical(database, ancestor);
            if (!types.contains(name))
                types.append(name);
        }
    }
    return types;
}

// The mimeapps.list files as they read now, highest rank first (a missing one is empty).
QList<MimeAppsList> readLists(const Index& apps, const QMimeDatabase& database)
{
    QList<MimeAppsList> lists;
    for (const QString& file : apps.listFiles)
        lists.append(QFileInfo::exists(file) ? readList(file, database) : MimeAppsList());
    return lists;
}

// The programs named for this one type, in order: the defaults and added associations
// of each list, highest rank first, then the installed entries naming the type; a
// removal in one list hides what lower-ranked lists and the entries add. Ids may repeat
// and may not be installed.
QStringList programsFor(const Index& apps, const QList<MimeAppsList>& lists, const QString& type)
{
    QStringList programs;
    QSet<QString> removed;
    for (const MimeAppsList& list : lists) {
        QStringList ids = list.value(QStringLiteral("Default Applications")).value(type);
        ids += list.value(QStringLiteral("Added Associations")).value(type);
        for (const QString& id : std::as_const(ids)) {
            if (!removed.contains(id))
                programs.append(id);
        }
        for (const QString& id : list.value(QStringLiteral("Removed Associations")).value(type))
            removed.insert(id);
    }
    for (const QString& id : apps.idsByType.value(type)) {
        if (!removed.contains(id))
            programs.append(id);
    }
    return programs;
}

// The program the desktop's opener (gio open) starts for a file of the type: for the
// type and then for each parent type in turn, the first installed default of the
// highest-ranked list that names one (also where a list removed its association with
// the type), else the first installed program named for that type. So a type's own
// program comes before the default of a type it derives from.
std::optional<QString> openerChoice(const Index& apps, const QList<MimeAppsList>& lists, const QStringList& types)
{
    for (const QString& type : types) {
        for (const MimeAppsList& list : lists) {
            for (const QString& id : list.value(QStringLiteral("Default Applications")).value(type)) {
                if (apps.byId.contains(id))
                    return id;
            }
        }
        for (const QString& id : programsFor(apps, lists, type)) {
            if (apps.byId.contains(id))
                return id;
        }
    }
    return std::nullopt;
}

} // namespace

QList<Application> forMimeType(const QString& mimeType, int limit)
{
    const Index& apps = index();
    const QMimeDatabase database;
    const QStringList types = withAncestors(database, mimeType);
    const QList<MimeAppsList> lists = readLists(apps, database);

    QList<Application> result;
    QSet<QString> taken;
    const auto add = [&](const QString& id) {
        if (result.size() >= limit || taken.contains(id) || !apps.byId.contains(id))
            return;
        taken.insert(id);
        result.append(apps.byId.value(id));
    };
    // What opening the file starts comes first, then the rest in the lists' order.
    if (const std::optional<QString> opener = openerChoice(apps, lists, types))
        add(*opener);
    for (const QString& type : types) {
        for (const QString& id : programsFor(apps, lists, type))
            add(id);
    }
    return result;
}

std::optional<Application> defaultFor(const QString& mimeType)
{
    // The first that "Öffnen mit" offers: one rule for both.
    const QList<Application> offered = forMimeType(mimeType, 1);
    if (offered.isEmpty())
        return std::nullopt;
    return offered.first();
}

QString mimeTypeOfFile(const QString& path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    // An empty file whose name tells nothing is plain text to the desktop's own tools.
    if (type == u"application/x-zerosize")
        return QStringLiteral("text/plain");
    return type;
}

QString mimeTypeOfName(const QString& path)
{
    // The name alone, never the path: nothing on the disk is looked at.
    return QMimeDatabase().mimeTypeForFile(Paths::fileName(path), QMimeDatabase::MatchExtension).name();
}

QList<Application> forFile(const QString& path, int limit)
{
    return forMimeType(mimeTypeOfFile(path), limit);
}

Expected<void> start(const QString& entryPath)
{
    return startArguments(execArguments(readEntry(entryPath).value(QStringLiteral("Exec"))), false);
}

Expected<void> openWith(const QString& entryPath, const QString& file)
{
    const QHash<QString, QString> keys = readEntry(entryPath);
    return startArguments(execArguments(keys.value(QStringLiteral("Exec")), QFileInfo(file).absoluteFilePath()),
                          keys.value(QStringLiteral("Terminal")) == u"true");
}

} // namespace DesktopApps
