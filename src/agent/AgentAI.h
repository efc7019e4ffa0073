#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// Asks the on-device language model for a short German folder name for a file, given
// its name, an excerpt of its text and the folders that already exist in the target.
// The answer is cleaned; where it matches an existing folder regardless of letter case,
// that folder's own spelling is used. Nothing leaves the machine. Where there is no
// model (as on this system) every request gives no name and the callers fall back.
class AgentAI final {
public:
    AgentAI() = delete;

    static const QString instructions;
    static const QString question;
    // At most this many existing folder names go into a prompt.
    static constexpr int kMaxExistingNames = 60;
    // At most this many bytes are read from a text file.
    static constexpr qint64 kMaxTextBytes = 4000;
    // An excerpt holds at most this many characters.
    static constexpr int kMaxExcerpt = 1200;
    // A folder name from the model holds at most this many characters.
    static constexpr int kMaxNameLength = 40;

    static bool isAvailable();
    // The German availability message for the settings and the rule editor.
    static QString statusText();

    // A folder name for the file, chosen among or beside the existing names, or none.
    // A name has 1 to 40 characters, holds no "/", ":" or control character, does not
    // begin or end with a blank or a period, and is spelled exactly like an existing
    // entry it equals ignoring case. Blocks while the model works: call it off the main
    // thread, or use folderNameAsync.
    static std::optional<QString> folderName(const QString& url, const QStringList& existing);
    // The same on the pool; done runs on the context's thread, and only while the
    // context lives.
    static void folderNameAsync(QObject* context, const QString& url, const QStringList& existing,
                                std::function<void(const std::optional<QString>&)> done);

private:
    static QString textSnippet(const QString& url);
    static std::optional<QString> sanitize(const QString& answer, const QStringList& existing);
};
