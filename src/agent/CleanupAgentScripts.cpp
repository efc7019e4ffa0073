// Scripts and the files they name: the agent never moves, renames or trashes a script,
// and leaves alone every item that a script of the folder mentions by name.

#include "agent/CleanupAgent.h"

#include "platform/FileDigest.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool hasScriptExtension(const QString& name)
{
    return CleanupAgent::scriptExtensions().contains(Paths::extension(name).toLower());
}

// The whole text of a regular file below the size limit, when it is valid UTF-8.
// Opened without touching its access time, so reading a script does not make it
// look used; a link is followed, but only to a regular file.
std::optional<QString> readScript(const QByteArray& nativePath, bool isLink)
{
    // Opening a pipe or a device would block or never end; a link is looked through first.
    struct stat target {};
    if (isLink && (::stat(nativePath.constData(), &target) != 0 || !S_ISREG(target.st_mode)))
        return std::nullopt;
    UniqueFd fd(FileDigest::openForReading(nativePath));
    if (!fd)
        return std::nullopt;
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > CleanupAgent::maxScriptBytes)
        return std::nullopt;
    // Read one byte past the limit, so a file that grew since is still caught.
    QByteArray bytes(CleanupAgent::maxScriptBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > CleanupAgent::maxScriptBytes)
        return std::nullopt;
    bytes.truncate(filled);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

const QSet<QString>& CleanupAgent::scriptExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("py"),  QStringLiteral("command"),     QStringLiteral("sh"),   QStringLiteral("zsh"),
        QStringLiteral("bash"), QStringLiteral("applescript"), QStringLiteral("scpt"), QStringLiteral("js"),
        QStringLiteral("mjs"), QStringLiteral("ts"),          QStringLiteral("rb"),   QStringLiteral("pl"),
    };
    return extensions;
}

bool CleanupAgent::isScript(const QString& path)
{
    return hasScriptExtension(Paths::fileName(path));
}

QList<CleanupAgent::ScriptText> CleanupAgent::scriptTexts(const QString& folder)
{
    const QString root = Paths::standardized(folder);
    QList<ScriptText> texts;
    FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
        if (entry.depth() > maxScriptDepth)
            return FolderWalker::Step::skipContents;
        const QString name = entry.name();
        if (entry.isFolder()) {
            // Tool and build folders hold other people's scripts; deeper levels are not read.
            if (shouldSkipDir(name) || entry.depth() == maxScriptDepth)
                return FolderWalker::Step::skipContents;
            return FolderWalker::Step::next;
        }
        if (entry.kind() == FolderWalker::Kind::other || !hasScriptExtension(name))
            return FolderWalker::Step::next;
        std::optional<QString> text = readScript(entry.nativePath(), entry.kind() == FolderWalker::Kind::link);
        if (!text)
            return FolderWalker::Step::next;
        // Reported by its path relative to the folder.
        const QString path = entry.path();
        texts.append({path.mid(root.size() + (root.endsWith(u'/') ? 0 : 1)), std::move(*text)});
        return texts.size() >= maxScriptTexts ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    return texts;
}

std::optional<QString> CleanupAgent::referencingScript(const QString& item, const QList<ScriptText>& scripts)
{
    const QString name = Paths::fileName(item);
    if (name.size() < minReferencedNameLength)
        return std::nullopt;
    for (const ScriptText& script : scripts) {
        if (script.name != name && script.text.contains(name))
            return script.name;
    }
    return std::nullopt;
}

bool CleanupAgent::containsScripts(const QString& folder)
{
    bool found = false;
    int counted = 0;
    FolderWalker::walk(Paths::standardized(folder), {}, [&](const FolderWalker::Entry& entry) {
        if (hasScriptExtension(entry.name())) {
            found = true;
            return FolderWalker::Step::stop;
        }
        return ++counted >= maxScriptSearchEntries ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    return found;
}
