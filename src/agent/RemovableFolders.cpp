#include "agent/RemovableFolders.h"

#include "agent/AgentFiles.h"
#include "agent/UsageFacts.h"

#include "core/KnownFolders.h"

#include "platform/ByteCount.h"
#include "platform/FileRead.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/ScalarOrder.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace {

// Names of backup, archive and temporary folders, and names that end in a copy mark.
const QRegularExpression& folderNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(_?(archiv|sicherung|sicherungen|backup|backups|alt|old|tmp|temp)([ _-].*)?|_?vorschau-tmp|"
                       "_claude-test|.*[ _-](kopie|copy|backup|alt|old))$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A path component that begins with a backup word or ends in " 2", " 3" or a copy mark.
const QRegularExpression& backupPathPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(^|/)(_?(sicherung|sicherungen|archiv|backup|alt|old|tmp|temp|abgeloest)[^/]*|"
                       "[^/]* (2|3|kopie|copy))(/|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The path below root, with the leading slash: "/sub/a.txt".
QString belowRoot(const QString& path, const QString& root)
{
    return path.mid(root == u"/" ? 0 : root.size());
}

struct ListedFile {
    QString relative;
    qint64 size = 0;
};

// The visible regular files of a folder at every level, with their sizes. Nothing when
// the folder cannot be read or holds more than `limit` files.
std::optional<std::vector<ListedFile>> visibleFiles(const QString& folder, qsizetype limit)
{
    std::vector<ListedFile> files;
    bool tooMany = false;
    const bool opened = FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        // The Photos library belongs to the library alone: its files make no folder's likeness.
        if (entry.isFolder() && KnownFolders::isPhotoLibrary(entry.path()))
            return FolderWalker::Step::skipContents;
        if (entry.kind() != FolderWalker::Kind::file)
            return FolderWalker::Step::next;
        const FolderWalker::Entry::Facts* facts = entry.facts();
        if (!facts || !entry.isFile())
            return FolderWalker::Step::next;
        files.push_back({belowRoot(entry.path(), folder), facts->size});
        if (qsizetype(files.size()) > limit) {
            tooMany = true;
            return FolderWalker::Step::stop;
        }
        return FolderWalker::Step::next;
    });
    if (!opened || tooMany)
        return std::nullopt;
    return files;
}

struct Walk {
    QString root;
    KeptFolders kept;
    int maxDepth = 0;
    QDateTime now;
    QList<FolderFinding> findings;
    // Every folder remembered under a fingerprint, first met first.
    QHash<QString, QStringList> remembered;

    // A folder proposed as a whole must hold no mail store, however deep: the walk
    // has not looked below it. One that does is walked into instead.
    void propose(const FolderFinding& finding, int depth)
    {
        if (kept.keeps(finding.url()))
            visit(finding.url(), depth + 1);
        else
            findings.append(finding);
    }

    void visit(const QString& folder, int depth)
    {
        if (depth > maxDepth)
            return;
        QStringList subfolders = AgentFiles::subfolders(folder);
        ScalarOrder::sort(subfolders);
        for (const QString& subfolder : std::as_const(subfolders))
            examine(subfolder, depth);
    }

    void examine(const QString& subfolder, int depth)
    {
        const QString name = Paths::fileName(subfolder);
        // The Photos library is never proposed nor entered: its index and albums would go
        // with it, and the folders a user made inside it are the library's to keep.
        if (AgentFiles::shouldSkipDir(name) || KnownFolders::isPhotoLibrary(subfolder))
            return;
        // A folder the desktop or the program needs stays, whatever it holds; what lies
        // in it is the user's. A mail store is its mail program's, with all it holds.
        if (const std::optional<KeptFolders::Kept> why = kept.keeps(subfolder, KeptFolders::Look::met)) {
            if (!why->isMailStore(subfolder))
                visit(subfolder, depth + 1);
            return;
        }
        const FolderSummary info = UsageFacts::folderInfo(subfolder);
        const QString sizeText = ByteCount::format(info.size);
        // Empty but for a hidden folder another program keeps there as its mark (a
        // synchronised folder's): not empty.
        if (info.files == 0 && !info.holdsHiddenFolder) {
            propose(FolderFinding(subfolder, QStringLiteral("Leerer Ordner"), true), depth);
            return;
        }
        if (folderNamePattern().match(name).hasMatch() && info.newest.secsTo(now) > RemovableFolders::oldBackupSeconds) {
            const QString newest = info.newest.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
            propose(FolderFinding(subfolder,
                                  u"Alte Sicherung/Archiv/Temp · " + QString::number(info.files) + u" Dateien · "
                                      + sizeText + u" · zuletzt geändert " + newest,
                                  false),
                    depth);
            return;
        }
        if (info.files < 2 || info.size >= RemovableFolders::maxComparedFolderBytes) {
            visit(subfolder, depth + 1);
            return;
        }
        const std::optional<QString> print = RemovableFolders::fingerprint(subfolder);
        if (!print) {
            visit(subfolder, depth + 1);
            return;
        }
        // Equal names and sizes only make a candidate: the contents decide.
        QStringList& earlier = remembered[*print];
        for (const QString& other : std::as_const(earlier)) {
            if (RemovableFolders::sameContents(other, subfolder)) {
                propose(FolderFinding(subfolder,
                                      u"Gleicher Inhalt wie „" + belowRoot(other, root).mid(1) + u"“ · "
                                          + QString::number(info.files) + u" Dateien · " + sizeText,
                                      false),
                        depth);
                return;
            }
        }
        earlier.append(subfolder);
        visit(subfolder, depth + 1);
    }
};

} // namespace

namespace RemovableFolders {

QList<FolderFinding> find(const QString& folder, const KeptFolders& kept, int maxDepth)
{
    Walk walk;
    walk.root = Paths::standardized(folder);
    walk.kept = kept;
    walk.maxDepth = maxDepth;
    walk.now = QDateTime::currentDateTimeUtc();
    // Nothing of a mail store is proposed, also when the store itself is analysed.
    if (kept.isMailStore(walk.root))
        return {};
    walk.visit(walk.root, 1);
    return walk.findings;
}

std::optional<QString> fingerprint(const QString& folder)
{
    const std::optional<std::vector<ListedFile>> files = visibleFiles(Paths::standardized(folder), maxFingerprintFiles);
    if (!files || files->empty())
        return std::nullopt;
    QStringList entries;
    entries.reserve(qsizetype(files->size()));
    for (const ListedFile& file : *files)
        entries.append(file.relative + u':' + QString::number(file.size));
    ScalarOrder::sort(entries);
    return QString::fromLatin1(
        QCryptographicHash::hash(entries.join(u'|').toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isBackupLike(const QString& nameOrPath)
{
    return backupPathPattern().match(nameOrPath).hasMatch();
}

bool sameContents(const QString& folder, const QString& other)
{
    const QString first = Paths::standardized(folder);
    const QString second = Paths::standardized(other);
    std::optional<std::vector<ListedFile>> left = visibleFiles(first, maxFingerprintFiles);
    std::optional<std::vector<ListedFile>> right = visibleFiles(second, maxFingerprintFiles);
    if (!left || !right || left->size() != right->size())
        return false;
    const auto byPath = [](const ListedFile& a, const ListedFile& b) { return a.relative < b.relative; };
    std::sort(left->begin(), left->end(), byPath);
    std::sort(right->begin(), right->end(), byPath);
    for (size_t i = 0; i < left->size(); ++i) {
        const ListedFile& a = (*left)[i];
        const ListedFile& b = (*right)[i];
        if (a.relative != b.relative || a.size != b.size)
            return false;
    }
    for (const ListedFile& file : *left) {
        if (!FileRead::sameBytes(first + file.relative, second + file.relative).valueOr(false))
            return false;
    }
    return true;
}

} // namespace RemovableFolders
