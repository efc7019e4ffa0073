/*
 * Decides by file name and content whether an item belongs to a script. The texts gathered once
 * from a folder are handed to the item check, which compares each item's name with them and walks
 * the disk again only for a folder that nothing else has settled. No state is kept between calls
 * but the constant extension set.
 */
#include "agent/ScriptReferences.h"

#include "agent/AgentFiles.h"

#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace ScriptReferences {

namespace {

bool hasScriptExtension(const QString& name)
{
    // The set holds lower-case entries, so "RUN.SH" matches through "sh".
    return scriptExtensions().contains(Paths::extension(name).toLower());
}

} // namespace

const QSet<QString>& scriptExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("py"),  QStringLiteral("command"),     QStringLiteral("sh"),   QStringLiteral("zsh"),
        QStringLiteral("bash"), QStringLiteral("applescript"), QStringLiteral("scpt"), QStringLiteral("js"),
        QStringLiteral("mjs"), QStringLiteral("ts"),          QStringLiteral("rb"),   QStringLiteral("pl"),
    };
    return extensions;
}

bool isScript(const QString& path)
{
    return hasScriptExtension(Paths::fileName(path));
}

QList<ScriptText> scriptTexts(const QString& folder)
{
    const QString root = Paths::standardized(folder);
    QList<ScriptText> texts;
    FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
        if (entry.depth() > maxScriptDepth)
            return FolderWalker::Step::skipContents;
        const QString name = entry.name();
        if (entry.isFolder()) {
            // Tool and build folders hold other people's scripts; deeper levels are not read.
            if (AgentFiles::shouldSkipDir(name) || entry.depth() == maxScriptDepth)
                return FolderWalker::Step::skipContents;
            return FolderWalker::Step::next;
        }
        if (entry.kind() == FolderWalker::Kind::other || !hasScriptExtension(name))
            return FolderWalker::Step::next;
        std::optional<QString> text = TextFile::readUtf8(entry.nativePath(), maxScriptBytes);
        if (!text)
            return FolderWalker::Step::next;
        // Reported by its path relative to the folder.
        const QString path = entry.path();
        // The cut also drops the separator, unless the root itself ends in one: with root "/a/b",
        // "/a/b/c/x.sh" becomes "c/x.sh".
        texts.append({path.mid(root.size() + (root.endsWith(u'/') ? 0 : 1)), std::move(*text)});
        return texts.size() >= maxScriptTexts ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    return texts;
}

std::optional<QString> referencingScript(const QString& item, const QList<ScriptText>& scripts)
{
    const QString name = Paths::fileName(item);
    // A very short name would turn up by chance inside other words.
    if (name.size() < minReferencedNameLength)
        return std::nullopt;
    for (const ScriptText& script : scripts) {
        // A plain, case-sensitive substring search: the item "log" also counts as named by a
        // script that mentions "catalog". Such a chance match leaves the item in place.
        if (script.name != name && script.text.contains(name))
            return script.name;
    }
    return std::nullopt;
}

bool containsScripts(const QString& folder)
{
    bool found = false;
    int counted = 0;
    FolderWalker::walk(Paths::standardized(folder), {}, [&](const FolderWalker::Entry& entry) {
        // Tested before the entry is counted, and on the name alone, so a folder called "x.js"
        // counts too.
        if (hasScriptExtension(entry.name())) {
            found = true;
            return FolderWalker::Step::stop;
        }
        return ++counted >= maxScriptSearchEntries ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    // False can also mean that the search ended at its limit.
    return found;
}

ItemCheck check(const QString& item, const QList<ScriptText>& scripts)
{
    if (isScript(item))
        return {true, false, QString()};
    if (const std::optional<QString> script = referencingScript(item, scripts))
        return {true, false, *script};
    // Comes last because it may walk thousands of entries.
    if (AgentFiles::isFolder(item) && containsScripts(item))
        return {false, true, QStringLiteral(" · ⚠️ enthält Skripte – bitte prüfen")};
    return {};
}

} // namespace ScriptReferences
