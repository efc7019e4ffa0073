#pragma once

#include <QKeySequence>
#include <QString>

// The keys of the pane commands, in one place for the menu that binds them and for
// the help texts that name them. Linux conventions: Alt with the arrows moves through
// the history and up, Ctrl (Strg) goes with the letters of the commands.
namespace CommandKeys {

struct Command {
    QKeySequence keys;
    // How the help texts write the keys, e.g. "Alt+←".
    QString text;
};

inline Command back() { return {QKeySequence(Qt::ALT | Qt::Key_Left), QStringLiteral("Alt+←")}; }
inline Command forward() { return {QKeySequence(Qt::ALT | Qt::Key_Right), QStringLiteral("Alt+→")}; }
inline Command up() { return {QKeySequence(Qt::ALT | Qt::Key_Up), QStringLiteral("Alt+↑")}; }
inline Command reload() { return {QKeySequence(Qt::CTRL | Qt::Key_R), QStringLiteral("Strg+R")}; }
inline Command zoomIn() { return {QKeySequence(Qt::CTRL | Qt::Key_Plus), QStringLiteral("Strg++")}; }
inline Command zoomOut() { return {QKeySequence(Qt::CTRL | Qt::Key_Minus), QStringLiteral("Strg+−")}; }
inline Command trash() { return {QKeySequence(Qt::Key_Delete), QStringLiteral("Entf")}; }
inline Command newFolder()
{
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), QStringLiteral("Strg+Umschalt+N")};
}
inline Command preview() { return {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), QStringLiteral("Strg+Alt+P")}; }
// Beside Strg+Umschalt+H for the home folder. Not Strg+Alt+L: several desktops lock
// the screen with it, and the key never reaches the program there.
inline Command downloads()
{
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), QStringLiteral("Strg+Umschalt+D")};
}

// "Zurück (Alt+←)".
inline QString helpText(const QString& title, const Command& command)
{
    return title + QStringLiteral(" (") + command.text + u')';
}

} // namespace CommandKeys
