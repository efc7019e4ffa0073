#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Scripts and the files they name: the agent never moves, renames or trashes a script,
// and leaves alone every item that a script of the folder mentions by name. Reads the
// disk only; no agent state, any thread.
namespace ScriptReferences {

// The text of a script or instruction file and the name under which the agent
// reports it (the path relative to the folder it was collected from).
struct ScriptText {
    QString name;
    QString text;
    friend bool operator==(const ScriptText&, const ScriptText&) = default;
};

inline constexpr qint64 maxScriptBytes = 999'999;
inline constexpr int maxScriptDepth = 3;
inline constexpr qsizetype maxScriptTexts = 401;
inline constexpr int maxScriptSearchEntries = 2001;
inline constexpr qsizetype minReferencedNameLength = 3;

// Lower-case extensions of files that are scripts.
const QSet<QString>& scriptExtensions();
bool isScript(const QString& path);

// The script texts of a folder, up to three levels deep, skipping hidden entries and
// the insides of tool and build folders; files that are too large or not UTF-8 are
// left out.
QList<ScriptText> scriptTexts(const QString& folder);

// The name of the first script whose text mentions the item's name, other than a
// script listed under that very name; nothing for names shorter than 3 characters.
std::optional<QString> referencingScript(const QString& item, const QList<ScriptText>& scripts);

// True when a script lies somewhere inside the folder, looking at no more than
// 2,001 other entries.
bool containsScripts(const QString& folder);

// Whether the tidying passes leave an item where it is (a script, or an item a
// script names), or mark it for review (a folder that holds scripts), and the note
// their proposal carries.
struct ItemCheck {
    bool skip = false;
    bool review = false;
    QString note;
    friend bool operator==(const ItemCheck&, const ItemCheck&) = default;
};

// The item check of the tidying passes, against the scripts read from the folder.
// Reads the disk (for a folder: whether it holds scripts).
ItemCheck check(const QString& item, const QList<ScriptText>& scripts);

} // namespace ScriptReferences
