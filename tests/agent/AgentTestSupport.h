#pragma once

#include "agent/AgentSettings.h"
#include "agent/AgentVerify.h"
#include "agent/CleanupAgent.h"
#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QAtomicInt>
#include <QFuture>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>

// Small builders shared by the agent's tests.
namespace AgentTestSupport {

inline RuleCondition condition(ConditionKind kind, const QString& value)
{
    return RuleCondition{QUuid::createUuid(), kind, value};
}

inline CleanupRule rule(const QString& name, const QString& source, RuleAction action, const QString& target = {},
                        const QList<RuleCondition>& conditions = {})
{
    CleanupRule made;
    made.name = name;
    made.sourcePath = source;
    made.action = action;
    made.targetPath = target;
    made.conditions = conditions;
    return made;
}

// Empty settings of their own, as at the agent's first launch.
inline std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
}

inline QStringList ruleNames(const QList<CleanupRule>& rules)
{
    QStringList names;
    for (const CleanupRule& rule : rules)
        names.append(rule.name);
    return names;
}

// Settings in which the schedule is off and the built-in rules are up to date, so that
// an agent made over them scans only when a test asks.
inline std::unique_ptr<Defaults> quietDefaults()
{
    auto defaults = freshDefaults();
    defaults->setValue(AgentSettings::intervalKey, 0);
    defaults->setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
    return defaults;
}

// Nanoseconds since the epoch of the file's birth; 0 where the file system keeps none.
inline std::int64_t birthOf(const QString& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), 0, STATX_BTIME, &info) != 0
        || !(info.stx_mask & STATX_BTIME))
        return 0;
    return info.stx_btime.tv_sec * 1'000'000'000 + info.stx_btime.tv_nsec;
}

// Files created one after another may share a birth time on a coarse file-system
// clock; write again until the new file is born after the one written before.
inline QString writeInOrder(const QString& path, const QByteArray& content)
{
    static std::int64_t last = 0;
    while (true) {
        TestSupport::writeFile(path, content);
        const std::int64_t birth = birthOf(path);
        if (birth == 0 || birth > last) {
            last = birth;
            return path;
        }
        // Through the names codec: QFile would remove a look-alike of a name that is no
        // UTF-8, and this loop would never end.
        (void)FileTree::remove(path);
    }
}

// Waits (running the event loop) until the future has finished.
inline bool finishes(QFuture<void> future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 60000);
}

// Lists and ticks every proposal and starts carrying them out.
inline QFuture<void> startAll(CleanupAgent& agent, const QList<AgentProposal>& proposals)
{
    agent.setProposals(proposals);
    QSet<QUuid> ids;
    for (const AgentProposal& proposal : proposals)
        ids.insert(proposal.id());
    agent.setChosen(ids);
    return agent.executeChosen();
}

// Lists the proposals, ticks them all and executes them.
inline bool executeAll(CleanupAgent& agent, const QList<AgentProposal>& proposals)
{
    return finishes(startAll(agent, proposals));
}

// The program quits during a run: the proposals are carried out, followed by one more,
// a copy of a file made in folder, which waits at its start until the agent goes.
// Once that copy stands there (the run's copy numbered `held`, from 1), meanwhile
// runs; then the copy is let go and the agent destroyed, as quitting does, while the
// steps before it may still wait for their flush. False when the run never got there.
inline bool quitWhileLastCopyWaits(std::unique_ptr<CleanupAgent>& agent, QList<AgentProposal> proposals,
                                   const QString& folder, int held, const std::function<void()>& meanwhile = {})
{
    proposals.append(AgentProposal(AgentProposal::Kind::copy, TestSupport::writeFile(folder + QStringLiteral("/e.txt"), "e"),
                                   folder + QStringLiteral("/Kopien/e.txt"), QStringLiteral("x"), false));
    auto gate = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QAtomicInt>(0);
    AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();
    operations.copy = [copy = operations.copy, gate, started, held](const QString& src, const QString& dst) {
        if (started->fetchAndAddOrdered(1) + 1 == held)
            gate->acquire();
        return copy(src, dst);
    };
    agent->setFileOperations(operations);
    (void)startAll(*agent, proposals);
    const bool reached = QTest::qWaitFor([&] { return started->loadAcquire() == held; }, TestSupport::kPatience);
    if (reached && meanwhile)
        meanwhile();
    gate->release();
    agent.reset();
    return reached;
}

// Paths of hidden work copies left anywhere below the folder.
inline QStringList leftoverCopies(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral(".orvalis-kopie-*")}, QDir::AllEntries | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// True when anything is at the path, a dangling link included.
inline bool exists(const QString& path)
{
    return FileTree::exists(path); // through the names codec, which QFileInfo is not
}

// Everything at and below a path as lines of relative path, type and content digest
// (link target for links), read with Qt's own classes so that checks do not rely on
// the code under test. Empty when nothing is there.
inline QStringList snapshot(const QString& root)
{
    auto describe = [](const QString& path, const QString& name) -> QString {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            char target[4096] = {};
            const ssize_t length = ::readlink(Paths::encode(path).constData(), target, sizeof target - 1);
            return name + QStringLiteral(" link ") + QString::fromUtf8(target, length < 0 ? 0 : length);
        }
        if (info.isDir())
            return name + QStringLiteral(" folder");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return name + QStringLiteral(" unreadable");
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return name + QStringLiteral(" file ") + QString::fromLatin1(hash.result().toHex());
    };
    const QFileInfo top(root);
    if (!top.exists() && !top.isSymLink())
        return {};
    QStringList lines{describe(root, QStringLiteral("."))};
    if (top.isDir() && !top.isSymLink()) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            lines.append(describe(path, path.mid(root.size())));
        }
    }
    lines.sort();
    return lines;
}

// Flips the last byte of the file, or of the first file found below a folder, keeping
// the size: a copy that looks right by size alone.
inline void spoil(const QString& path)
{
    QString file = path;
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        file = it.hasNext() ? it.next() : QString();
    }
    QFile target(file);
    if (!target.open(QIODevice::ReadWrite) || target.size() == 0)
        qFatal("nothing to spoil in %s", qPrintable(path));
    target.seek(target.size() - 1);
    char last = 0;
    target.getChar(&last);
    target.seek(target.size() - 1);
    target.putChar(char(last ^ 0x5a));
}

// The real file operations, with the copy spoiled after it was made.
inline AgentVerify::FileOperations spoilingCopies(AgentVerify::FileOperations operations =
                                                       AgentVerify::FileOperations::standard())
{
    operations.copy = [copy = operations.copy](const QString& src, const QString& dst) {
        Expected<void> copied = copy(src, dst);
        if (copied)
            spoil(dst);
        return copied;
    };
    return operations;
}

// The real file operations, told that every folder lies on another volume.
inline AgentVerify::FileOperations otherVolumeEverywhere(AgentVerify::FileOperations operations =
                                                              AgentVerify::FileOperations::standard())
{
    operations.sameVolume = [](const QString&, const QString&) { return false; };
    return operations;
}

// An agent over the settings whose every status line is appended to statuses, which
// starts empty; the lines stop when the agent goes.
inline std::unique_ptr<CleanupAgent> recordingAgent(Defaults& defaults, QStringList& statuses)
{
    auto agent = std::make_unique<CleanupAgent>(defaults);
    statuses.clear();
    CleanupAgent* made = agent.get();
    QObject::connect(made, &CleanupAgent::statusChanged, made, [made, &statuses] { statuses.append(made->status()); });
    return agent;
}

// A fresh home as a German desktop sets it up: its standard folders, empty, named in
// user-dirs.dirs as the desktop's tool writes the file ("$HOME/…" in double quotes),
// one by its English name, one by its full path and one inside a folder of its own
// (Daten/Dokumente). The file and the empty folders go again with it, so the rest of
// the test program sees the desktop's defaults.
class GermanHome final {
public:
    GermanHome()
    {
        const QString home = TestSupport::home();
        const QString file = Paths::standardized(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            + QStringLiteral("/user-dirs.dirs");
        const QByteArray musicFolder = Paths::encode(home + QStringLiteral("/Musik"));
        TestSupport::writeFile(file, "# This file is written by xdg-user-dirs-update\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                     "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                     "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
                                     "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Daten/Dokumente\"\n"
                                     "XDG_MUSIC_DIR=\""
                                         + musicFolder
                                         + "\"\n"
                                           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                           "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
        m_file = file;
        for (const char* name :
             {"Schreibtisch", "Downloads", "Templates", "Öffentlich", "Daten/Dokumente", "Musik", "Bilder", "Videos"}) {
            folders.append(home + u'/' + QString::fromUtf8(name));
            QDir().mkpath(folders.last());
        }
        holder = home + QStringLiteral("/Daten");
    }
    ~GermanHome()
    {
        QFile::remove(m_file);
        for (const QString& folder : std::as_const(folders))
            QDir().rmdir(folder);
        QDir().rmdir(holder);
    }
    GermanHome(const GermanHome&) = delete;
    GermanHome& operator=(const GermanHome&) = delete;

    // The standard folders as the file names them, and the folder that holds one.
    QStringList folders;
    QString holder;

private:
    QString m_file;
};

// Places a step may name twice, as a spoilt record or journal may, below a folder of
// their own: "Ordner" (holding "Unter/a.txt"), "Gleich" (holding what the Pictures
// folder holds), "Verweis" (a link to the fixture's folder) and "Abkürzung" (a link to
// "Ordner/Unter", so that "Abkürzung/../Unter" is "Ordner/Unter" to the file system,
// while its text says "Unter", which holds a copy of "a.txt" too). "Bilder" names the
// Pictures folder, which the agent keeps, and "~" the home.
class OnePlace final {
public:
    OnePlace()
    {
        TestSupport::writeFile(root + QStringLiteral("/Ordner/Unter/a.txt"), "a");
        TestSupport::writeFile(root + QStringLiteral("/Gleich/b.txt"), "b");
        TestSupport::writeFile(pictures + QStringLiteral("/b.txt"), "b");
        QFile::link(root, root + QStringLiteral("/Verweis"));
        QFile::link(root + QStringLiteral("/Ordner/Unter"), root + QStringLiteral("/Abkürzung"));
        TestSupport::writeFile(root + QStringLiteral("/Unter/a.txt"), "a");
    }
    ~OnePlace() { QFile::remove(pictures + QStringLiteral("/b.txt")); }
    OnePlace(const OnePlace&) = delete;
    OnePlace& operator=(const OnePlace&) = delete;

    QString place(const QString& name) const
    {
        if (name == u"~")
            return TestSupport::home();
        return name == u"Bilder" ? pictures : root + u'/' + name;
    }
    // Everything in the fixture's folder and the Pictures folder.
    QStringList contents() const { return snapshot(root) + snapshot(pictures); }

    const QString root = TestSupport::makeFolder(QStringLiteral("eine-stelle"));
    const QString pictures = KnownFolders::pictures();
};

// count proposals to move temporary files of the home folder to the Trash.
inline QList<AgentProposal> trashProposals(int count)
{
    QList<AgentProposal> made;
    for (int i = 0; i < count; ++i)
        made.append(AgentProposal(AgentProposal::Kind::trash, TestSupport::home() + QStringLiteral("/Alt%1.tmp").arg(i),
                                  std::nullopt, QStringLiteral("Temporäre Datei"), false));
    return made;
}

} // namespace AgentTestSupport
