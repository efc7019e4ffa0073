/*
 * Decides whether a folder is a software project, and picks the direct entries of a project folder
 * that deserve protection, each with a reason to show the user. detectProtected lists the folder
 * once, gathers the texts of instruction files, tool folders and the user's skills, and then puts
 * every entry through reasonFor. The texts have to be complete before that, because a mention in
 * any one of them can protect a folder. reasonFor tries its tests in a fixed order and the first
 * hit supplies the reason, so moving a test changes what the user reads.
 */
#include "agent/ProjectDetection.h"

#include "agent/AgentFiles.h"
#include "agent/ScriptReferences.h"

#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/ScalarOrder.h"
#include "platform/TextFile.h"

#include <QRegularExpression>

namespace {

using ScriptReferences::ScriptText;

// Instruction and tool files hold fewer bytes than this to be read.
constexpr qint64 maxInstructionBytes = 1'999'999;
// The code search looks at no more entries of a subfolder than this.
constexpr int maxCodeSearchEntries = 401;

// One of these names in a folder is enough for isProject. The static list is built on first use,
// which C++ makes safe for concurrent callers.
const QStringList& projectMarkers()
{
    static const QStringList markers{
        QStringLiteral(".git"),           QStringLiteral("package.json"), QStringLiteral("Package.swift"),
        QStringLiteral("pyproject.toml"), QStringLiteral("Cargo.toml"),   QStringLiteral("go.mod"),
        QStringLiteral("Gemfile"),        QStringLiteral("composer.json"),
    };
    return markers;
}

// Names are compared with their case: "deploy.sh" and "CLAUDE.md" count, "README.md" and
// "claude.md" do not. Each file accepted here has its text searched for folder names, so a wider
// test protects more folders.
bool isInstructionFile(const QString& name)
{
    return name.endsWith(u".command") || name.endsWith(u".sh") || name == u"CLAUDE.md" || name == u"AGENTS.md"
        || name == u"package.json" || name == u".gitignore";
}

// Wider than isInstructionFile, since inside a tool folder a file needs only the right extension,
// not a particular name.
const QSet<QString>& toolFileExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("md"),   QStringLiteral("sh"),  QStringLiteral("py"),
                                          QStringLiteral("json"), QStringLiteral("yml"), QStringLiteral("yaml")};
    return extensions;
}

// Top-level names every project tool knows, with the reason shown for them.
const QHash<QString, QString>& knownProjectEntries()
{
    static const QHash<QString, QString> entries{
        {QStringLiteral(".git"), QStringLiteral("Versionsverwaltung (Git)")},
        {QStringLiteral("node_modules"), QStringLiteral("Programmbausteine")},
        {QStringLiteral(".claude"), QStringLiteral("Claude-Regeln und Werkzeuge")},
        {QStringLiteral(".github"), QStringLiteral("GitHub-Automatik")},
        {QStringLiteral("supabase"), QStringLiteral("Server-Funktionen (Supabase)")},
        {QStringLiteral(".obsidian"), QStringLiteral("Obsidian-Einstellungen")},
    };
    return entries;
}

// Entries must be lower case, because holdsCode lowers an extension before looking it up.
const QSet<QString>& codeExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("ts"),   QStringLiteral("js"),      QStringLiteral("mjs"),   QStringLiteral("py"),
        QStringLiteral("sh"),   QStringLiteral("command"), QStringLiteral("swift"), QStringLiteral("kt"),
        QStringLiteral("java"), QStringLiteral("gradle"),  QStringLiteral("sql"),   QStringLiteral("html"),
        QStringLiteral("css"),
    };
    return extensions;
}

// Applies to files lying directly in the project folder; reasonFor lowers the extension first, so
// entries must be lower case here too.
const QSet<QString>& projectFileExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("command"), QStringLiteral("sh"),   QStringLiteral("md"),   QStringLiteral("json"),
        QStringLiteral("js"),      QStringLiteral("ts"),   QStringLiteral("py"),   QStringLiteral("toml"),
        QStringLiteral("yml"),     QStringLiteral("yaml"), QStringLiteral("lock"), QStringLiteral("html"),
        QStringLiteral("htm"),     QStringLiteral("css"),  QStringLiteral("txt"),
    };
    return extensions;
}

// Adds the Gradle names, which projectMarkers does not list, so that a subfolder with its own
// Gradle build is recognised as a project.
bool isSubprojectBuildFile(const QString& name)
{
    return name.endsWith(u".xcodeproj") || name == u"build.gradle" || name == u"settings.gradle";
}

struct Listed {
    QString name;
    bool folder = false;
};

// The direct contents of a folder, hidden names included; empty when it cannot be read.
QList<Listed> listAll(const QString& folder)
{
    QList<Listed> listed;
    FolderWalker::Options options;
    // Hidden names are needed: ".gitignore" is read as an instruction file, and entries such as
    // ".claude" are to be protected themselves.
    options.skipHidden = false;
    options.recursive = false;
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        listed.append({entry.name(), entry.isFolder()});
        return FolderWalker::Step::next;
    });
    return listed;
}

std::optional<QString> readInstructions(const QString& path)
{
    return TextFile::readUtf8(Paths::encode(path), maxInstructionBytes);
}

// The files of a tool folder that configure or drive the project, named by the tool
// folder and their own name (".github/deploy.yml").
void collectToolFiles(const QString& folder, const QString& tool, QList<ScriptText>& texts)
{
    FolderWalker::Options options;
    options.skipHidden = false;
    FolderWalker::walk(Paths::appending(folder, tool), options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder() || !toolFileExtensions().contains(Paths::extension(entry.name())))
            return FolderWalker::Step::next;
        // The walk goes through all levels, but the name keeps only the tool folder and the file:
        // ".github/workflows/deploy.yml" appears as ".github/deploy.yml". A file that gives no
        // text is passed over.
        if (const std::optional<QString> text = TextFile::readUtf8(entry.nativePath(), maxInstructionBytes))
            texts.append({tool + u'/' + entry.name(), *text});
        return FolderWalker::Step::next;
    });
}

// The user's skills for the assistant, which may name project folders by path.
void collectSkills(QList<ScriptText>& texts)
{
    // These texts come from the home folder, not from the project, and mentionedIn looks for bare
    // folder names. A skill that writes "assets/" therefore counts for an "assets" folder in
    // whichever project is examined.
    const QString skills = Paths::appending(Paths::home(), QStringLiteral(".claude/skills"));
    FolderWalker::Options options;
    options.skipHidden = false;
    FolderWalker::walk(skills, options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder() || entry.nativeName() != "SKILL.md")
            return FolderWalker::Step::next;
        // Every skill file has the same name, so the folder around it tells them apart:
        // "skills/deploy/SKILL.md" is shown as Skill „deploy“.
        if (const std::optional<QString> text = TextFile::readUtf8(entry.nativePath(), maxInstructionBytes))
            texts.append({u"Skill „" + Paths::fileName(Paths::parent(entry.path())) + u'“', *text});
        return FolderWalker::Step::next;
    });
}

// The first collected text that names the folder by path, in one of the forms scripts
// and instructions use ("/assets/", "assets/", "`assets/" …).
std::optional<QString> mentionedIn(const QString& name, const QList<ScriptText>& texts)
{
    // Plain, case-sensitive text search: for "assets", the line "cp assets/logo.png" hits through
    // "assets/", and a line ending in "/srv/assets" through the form with the newline. The name
    // without any slash, as in "cd assets", is no hit, which keeps ordinary words in prose from
    // protecting a folder.
    const QStringList patterns{u'/' + name + u'/', u'/' + name + u'"', u'"' + name + u'/',
                               name + u'/',       u'/' + name + u'\n', u'`' + name + u'/'};
    // Texts form the outer loop, so the text collected first wins whatever pattern it matched: the
    // project's own instruction files come before ".claude", ".github" and the skills.
    for (const ScriptText& text : texts) {
        for (const QString& pattern : patterns) {
            if (text.text.contains(pattern))
                return text.name;
        }
    }
    return std::nullopt;
}

// False means only that no code turned up within the search limit, not that the folder has none.
bool holdsCode(const QString& folder)
{
    bool found = false;
    int seen = 0;
    FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        if (codeExtensions().contains(Paths::extension(entry.name()).toLower())) {
            found = true;
            return FolderWalker::Step::stop;
        }
        // Counted after the extension test, so a code file met as the 401st entry is still found,
        // while 401 entries without code end the walk.
        return ++seen >= maxCodeSearchEntries ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    return found;
}

// Looks one level deep: "android/build.gradle" marks "android", but "mobile/android/build.gradle"
// does not mark "mobile" here. holdsCode may still catch the latter, as "gradle" is among its
// extensions.
bool holdsSubprojectBuildFile(const QString& folder)
{
    const QList<Listed> listed = listAll(folder);
    return std::any_of(listed.cbegin(), listed.cend(), [](const Listed& item) { return isSubprojectBuildFile(item.name); });
}

std::optional<QString> reasonFor(const QString& folder, const Listed& item,
                                 const QList<ScriptText>& texts)
{
    const QString& name = item.name;
    // Must come before the test for a leading dot, or ".git" and ".github" would get the general
    // reason for hidden files.
    if (const auto known = knownProjectEntries().constFind(name); known != knownProjectEntries().cend())
        return *known;
    if (name.startsWith(u'.'))
        return QStringLiteral("Versteckte Projektdatei");
    const QString path = Paths::appending(folder, name);
    if (item.folder) {
        if (AgentFiles::skipDirs().contains(name))
            return QStringLiteral("Programmordner");
        // Stands ahead of the search for mentions, so a subproject that a script also names is
        // shown as a project of its own.
        if (ProjectDetection::isProject(path) || holdsSubprojectBuildFile(path))
            return QStringLiteral("Eigenes Software-Projekt");
        if (const std::optional<QString> script = mentionedIn(name, texts))
            return u"Wird benutzt in " + *script;
        // Comes after the mention test, which searches texts already in memory, whereas this one
        // walks the subfolder on disk.
        if (holdsCode(path))
            return QStringLiteral("Enthält Programmcode");
        // Exactly two digits and a blank at the start: "01 Konzept" matches, "1 Konzept" and "2024
        // Berichte" do not.
        static const QRegularExpression numbered(QStringLiteral("^[0-9]{2} "));
        if (numbered.match(name).hasMatch())
            return QStringLiteral("Nummerierter Doku-Bereich");
        return std::nullopt;
    }
    const QString extension = Paths::extension(name).toLower();
    // "Notes.TXT" gives "Projektdatei (txt)"; a visible file with another extension, such as
    // "photo.jpg", gets no reason and stays unprotected.
    if (projectFileExtensions().contains(extension))
        return u"Projektdatei (" + extension + u')';
    return std::nullopt;
}

} // namespace

namespace ProjectDetection {

bool isProject(const QString& folder)
{
    // The markers are looked up directly, and the folder is listed only when none of them exists.
    // A folder that cannot be read lists as empty and so counts as no project.
    for (const QString& marker : projectMarkers()) {
        // A marker that is a link counts where it leads to something.
        if (FileTree::exists(Paths::appending(folder, marker)))
            return true;
    }
    const QList<Listed> listed = listAll(folder);
    return std::any_of(listed.cbegin(), listed.cend(), [](const Listed& item) {
        return item.name.endsWith(u".xcodeproj") || ScriptReferences::isScript(item.name);
    });
}

QList<ProtectedEntry> detectProtected(const QString& folder)
{
    const QString root = Paths::standardized(folder);
    QList<Listed> listed = listAll(root);

    QList<ScriptText> texts;
    for (const Listed& item : std::as_const(listed)) {
        if (item.folder || !isInstructionFile(item.name))
            continue;
        if (const std::optional<QString> text = readInstructions(Paths::appending(root, item.name)))
            texts.append({item.name, *text});
    }
    collectToolFiles(root, QStringLiteral(".claude"), texts);
    collectToolFiles(root, QStringLiteral(".github"), texts);
    collectSkills(texts);

    // Sorting waits until the texts are collected, so those keep the order of the walk. If two
    // root scripts name the same folder, the reason cites the one the walk met first.
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return ScalarOrder::less(a.name, b.name); });
    QList<ProtectedEntry> entries;
    // Both names skipped below begin with a dot, so reasonFor would otherwise protect them as
    // hidden project files.
    for (const Listed& item : std::as_const(listed)) {
        // The desktop's folder settings are no part of the project.
        if (item.name == u".DS_Store" || item.name == u".directory")
            continue;
        // An entry without a reason is left out of the proposal. The ids are new on every call, so
        // two results for the same folder can be matched by name but not by id.
        if (const std::optional<QString> reason = reasonFor(root, item, texts))
            entries.append(ProtectedEntry{QUuid::createUuid(), item.name, *reason});
    }
    return entries;
}

} // namespace ProjectDetection
