#pragma once

#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

// What the batch-rename tests share: rules with their fields, items that hold their own
// names, the names in a folder, journals planted by hand, a batch in a process of its
// own that stops where a test asks (batch-rename-child), another user in a folder that
// others share, and the check that no item of a batch stayed hidden.
namespace BatchRenameFixture {

using Mode = BatchRename::Mode;
using Fields = BatchRename::Fields;

inline Fields fieldsFor(Mode mode)
{
    Fields fields;
    fields.mode = mode;
    return fields;
}

inline Fields numbered(const QString& base, int start, int digits, const QString& separator = QStringLiteral(" – "))
{
    Fields fields = fieldsFor(Mode::number);
    fields.base = base;
    fields.startNumber = start;
    fields.digits = digits;
    fields.separator = separator;
    return fields;
}

inline Fields replacing(const QString& find, const QString& with)
{
    Fields fields = fieldsFor(Mode::replace);
    fields.find = find;
    fields.replaceWith = with;
    return fields;
}

inline Fields adding(const QString& prefix, const QString& suffix)
{
    Fields fields = fieldsFor(Mode::add);
    fields.prefix = prefix;
    fields.suffix = suffix;
    return fields;
}

inline QStringList inFolder(const QString& folder, const QStringList& names)
{
    QStringList urls;
    for (const QString& name : names)
        urls.append(folder + u'/' + name);
    return urls;
}

// Each file holds its own name, so that a test sees which item went where.
inline QStringList makeItems(const QString& folder, const QStringList& names)
{
    for (const QString& name : names)
        TestSupport::writeFile(folder + u'/' + name, name.toUtf8());
    return inFolder(folder, names);
}

// The folder's names, hidden ones included, sorted.
inline QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The journals of batches in the folder.
inline QStringList journalsIn(const QString& folder)
{
    QStringList journals;
    for (const QString& name : namesIn(folder)) {
        if (BatchRenameJournal::isJournalName(name))
            journals.append(name);
    }
    return journals;
}

// The folder's names without the journals of batches.
inline QStringList itemsIn(const QString& folder)
{
    QStringList items;
    for (const QString& name : namesIn(folder)) {
        if (!BatchRenameJournal::isJournalName(name))
            items.append(name);
    }
    return items;
}

// True when an item lies under a passing name, or under a hidden name of an earlier
// version.
inline bool anyTemporary(const QString& folder)
{
    for (const QString& name : itemsIn(folder)) {
        if (name.startsWith(BatchRename::temporaryPrefix()) || BatchRenameJournal::isPassingName(name))
            return true;
    }
    return false;
}

// The items under passing names.
inline QStringList passingIn(const QString& folder)
{
    QStringList passing;
    for (const QString& name : itemsIn(folder)) {
        if (BatchRenameJournal::isPassingName(name))
            passing.append(name);
    }
    return passing;
}

// True when no item lies hidden: every entry but the journals has a name that does
// not begin with a dot.
inline bool nothingHidden(const QString& folder)
{
    const QStringList names = itemsIn(folder);
    return std::none_of(names.cbegin(), names.cend(), [](const QString& name) { return name.startsWith(u'.'); });
}

// A batch in a folder where an abandoned one was settled first: the names changed
// under its plan, so it renames nothing and says so; the same plan again goes through.
inline void renameAfterSettling(const QList<BatchRename::Planned>& plan)
{
    const auto stopped = BatchRename::rename(plan);
    QVERIFY(!stopped);
    QCOMPARE(stopped.errorText(),
             QStringLiteral("Umbenennen abgebrochen: Eine unterbrochene Umbenennung in diesem Ordner wurde eben zu "
                            "Ende gebracht, dabei haben sich Namen geändert. Es wurde nichts umbenannt – bitte die "
                            "Vorschau prüfen und noch einmal versuchen."));
    for (const BatchRename::Planned& each : plan)
        QVERIFY2(FileTree::exists(each.url), qPrintable(each.url));
    const auto renamed = BatchRename::rename(plan);
    QVERIFY2(renamed, qPrintable(renamed.errorText()));
}

// The arguments of batch-rename-child that stops after stopAfter moves (-1: while it
// writes its journal) in the batch of plan; throughHidden: on a file system that cannot
// exchange two names, so that the batch passes through hidden names under a journal.
inline QStringList childArguments(const QList<BatchRename::Planned>& plan, int stopAfter, bool throughHidden)
{
    QStringList arguments;
    if (throughHidden)
        arguments << QStringLiteral("--ohne-tausch");
    arguments << QString::number(stopAfter);
    for (const BatchRename::Planned& each : plan)
        arguments << each.url << each.newName;
    return arguments;
}

// Starts the batch of arguments in a process of its own and waits until it stopped
// where asked (see BatchRenameChild.cpp); the test kills it or lets it go on.
inline void startStopped(QProcess& child, const QStringList& arguments)
{
    child.start(QStringLiteral(ORVALIS_BATCH_RENAME_CHILD), arguments);
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 60'000);
    QCOMPARE(child.readLine(), QByteArray("angehalten\n"));
}

// Lets a stopped batch go on to its end: what it said then ("fertig", or its message).
inline QString goOn(QProcess& child)
{
    child.write("weiter\n");
    if (!child.waitForFinished(TestSupport::kPatience))
        return QStringLiteral("(läuft noch)");
    return QString::fromUtf8(child.readAllStandardOutput()).chopped(1);
}

// The same, killed where it stopped, as a crash or a power cut would.
inline void killStopped(const QStringList& arguments)
{
    QProcess child;
    startStopped(child, arguments);
    if (QTest::currentTestFailed())
        return;
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

// The notes of journals in the program's data folder.
inline QStringList notes()
{
    return QDir(BatchRenameJournal::notesFolder()).entryList(QDir::Files | QDir::Hidden);
}

// A journal as a batch writes it, put into folder by hand: items are (old, hidden,
// new, the item whose identity it records) and names are written as given
// (percent-encoded bytes). owner -1 keeps the file this user's; noted writes this
// user's note that names the folder.
struct PlantedItem {
    QString oldName;
    QString hiddenName;
    QString newName;
    QString identityOf; // a name in the folder; empty: no identity
};

inline QString plantJournal(const QString& folder, const QList<PlantedItem>& items, int owner, mode_t mode,
                            bool noted, const QString& id = QStringLiteral("0A1B2C3D"))
{
    QJsonArray list;
    for (const PlantedItem& item : items) {
        struct stat info {};
        if (!item.identityOf.isEmpty())
            ::lstat(Paths::encode(folder + u'/' + item.identityOf).constData(), &info);
        QJsonObject entry{{QStringLiteral("old"), item.oldName},
                          {QStringLiteral("new"), item.newName},
                          {QStringLiteral("device"), QString::number(quint64(info.st_dev))},
                          {QStringLiteral("inode"), QString::number(quint64(info.st_ino))}};
        if (!item.hiddenName.isEmpty())
            entry[QStringLiteral("hidden")] = item.hiddenName;
        list.append(entry);
    }
    const QString path = folder + QStringLiteral("/.umbenennen-journal-") + id;
    TestSupport::writeFile(path, QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("items"), list}})
                                     .toJson(QJsonDocument::Compact));
    ::chmod(Paths::encode(path).constData(), mode);
    if (owner >= 0 && ::chown(Paths::encode(path).constData(), uid_t(owner), gid_t(owner)) != 0)
        return {};
    if (noted)
        TestSupport::writeFile(BatchRenameJournal::notesFolder() + u'/' + id, Paths::encode(folder));
    return path;
}

// Another user ("nobody"), for folders that several users share; only root may act as
// one, so tests that need one skip without root.
inline constexpr uid_t otherUser = 65534;

inline bool canBeOtherUser()
{
    return ::geteuid() == 0;
}

// program with its arguments, run as the other user.
inline QStringList asOtherUser(const QString& program, const QStringList& arguments)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(otherUser), QStringLiteral("--regid=%1").arg(otherUser),
                       QStringLiteral("--clear-groups"), program}
        + arguments;
}

// What the other user does in a folder that others share: tries to create a file at
// each of the paths, never replacing one, and gives back those that he got. (Each in
// a subshell: a failed redirection of ":" would end the shell itself.)
inline QStringList otherUserCreates(const QStringList& paths)
{
    QProcess shell;
    shell.start(QStringLiteral("setpriv"),
                asOtherUser(QStringLiteral("sh"), QStringList{QStringLiteral("-c"),
                                                              QStringLiteral("set -C; for n; do ( : > \"$n\" ) "
                                                                             "2>/dev/null && printf '%s\\n' \"$n\"; done"),
                                                              QStringLiteral("sh")}
                                                      + paths));
    if (!shell.waitForFinished(TestSupport::kPatience) || shell.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("(setpriv: ") + shell.errorString() + u')'};
    return QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The other user holds a shared lock on a folder (flock -s), until this goes.
class OtherUsersLock final {
public:
    explicit OtherUsersLock(const QString& folder)
    {
        m_process.start(QStringLiteral("setpriv"),
                        asOtherUser(QStringLiteral("flock"),
                                    {QStringLiteral("--shared"), QStringLiteral("--nonblock"), folder,
                                     QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral("echo gesperrt; exec cat >/dev/null")}));
        m_process.waitForStarted(TestSupport::kPatience);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(TestSupport::kPatience);
        m_holding = m_process.readLine().trimmed() == "gesperrt";
    }
    ~OtherUsersLock()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(TestSupport::kPatience))
            m_process.kill();
    }
    OtherUsersLock(const OtherUsersLock&) = delete;
    OtherUsersLock& operator=(const OtherUsersLock&) = delete;

    bool holding() const { return m_holding; }
    QString error() const { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    mutable QProcess m_process;
    bool m_holding = false;
};

// Folders that every user may write to and that keep each user's entries to their
// owner (sticky, as /tmp): below the system's temporary folder, as the test's home is
// closed to others. Removed when this goes.
class SharedFolders final {
public:
    SharedFolders()
        : m_root(QDir::tempPath() + QStringLiteral("/orvalis-geteilt-XXXXXX"))
    {
        ::chmod(Paths::encode(m_root.path()).constData(), 0755);
    }
    // A fresh such folder.
    QString fresh(const QString& name) const
    {
        const QString folder = m_root.path() + u'/' + name;
        QDir().mkpath(folder);
        ::chmod(Paths::encode(folder).constData(), 01777);
        return folder;
    }

private:
    QTemporaryDir m_root;
};

// Every item of the plan lies under its old name or its new one (items hold their own
// old names, see makeItems), never under another item's name.
inline void verifyOldOrNew(const QString& folder, const QList<BatchRename::Planned>& plan)
{
    QHash<QByteArray, QString> holder;
    for (const QString& name : itemsIn(folder))
        holder.insert(TestSupport::readFile(folder + u'/' + name), name);
    for (const BatchRename::Planned& each : plan) {
        const QString oldName = Paths::fileName(each.url);
        const QString now = holder.value(oldName.toUtf8());
        QVERIFY2(now == oldName || now == each.newName,
                 qPrintable(oldName + QStringLiteral(" heißt ") + now + QStringLiteral(": ") + namesIn(folder).join(u", ")));
    }
}

// An exFAT volume as a camera card or a stick is: no Unix owners or modes of its own
// (every file shows the mount's), no exchange of two names, names compared without
// letter case.
using ExFatVolume = TestSupport::ExfatVolume;

// The sound end of a batch, whatever happened to it: every item that the user did not
// remove lies visible under its old name, its new name or another old name of the
// batch (items hold their own old names, see makeItems); none lies hidden, and no
// journal or note is left.
inline void verifySound(const QString& folder, const QList<BatchRename::Planned>& plan,
                        const QStringList& removed = {})
{
    QVERIFY2(!anyTemporary(folder), qPrintable(namesIn(folder).join(u", ")));
    QVERIFY2(nothingHidden(folder), qPrintable(namesIn(folder).join(u", ")));
    QVERIFY2(journalsIn(folder).isEmpty(), qPrintable(namesIn(folder).join(u", ")));
    QVERIFY2(notes().isEmpty(), qPrintable(notes().join(u", ")));
    QStringList oldNames;
    for (const BatchRename::Planned& each : plan)
        oldNames.append(Paths::fileName(each.url));
    QHash<QByteArray, QString> holder;
    for (const QString& name : itemsIn(folder))
        holder.insert(TestSupport::readFile(folder + u'/' + name), name);
    for (const BatchRename::Planned& each : plan) {
        const QString oldName = Paths::fileName(each.url);
        if (removed.contains(oldName))
            continue;
        const QString now = holder.value(oldName.toUtf8());
        QVERIFY2(!now.isEmpty(), qPrintable(oldName + QStringLiteral(" fehlt: ") + namesIn(folder).join(u", ")));
        QVERIFY2(now == each.newName || oldNames.contains(now), qPrintable(oldName + QStringLiteral(" heißt ") + now));
    }
}

} // namespace BatchRenameFixture
