#pragma once

#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>

// What the batch-rename tests share: rules with their fields, items that hold their own
// names, the names in a folder, and a batch in a process of its own that stops where a
// test asks (batch-rename-child).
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

inline bool anyTemporary(const QString& folder)
{
    for (const QString& name : namesIn(folder)) {
        if (name.startsWith(BatchRename::temporaryPrefix()))
            return true;
    }
    return false;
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

// Starts the batch of arguments in a process of its own and waits until it stopped
// where asked (see BatchRenameChild.cpp); the test kills it.
inline void startStopped(QProcess& child, const QStringList& arguments)
{
    child.start(QStringLiteral(ORVALIS_BATCH_RENAME_CHILD), arguments);
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(child.bytesAvailable() > 0 || child.state() == QProcess::NotRunning, 60'000);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("angehalten\n"));
}

// The same, killed where it stopped, as a crash or a power cut would.
inline void killStopped(const QStringList& arguments)
{
    QProcess child;
    startStopped(child, arguments);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

} // namespace BatchRenameFixture
