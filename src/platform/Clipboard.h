#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QClipboard;
class QMimeData;

// The desktop clipboard as the panes use it: files are written as "text/uri-list"
// with their paths as plain text beside them, so other file managers and text fields
// both take them. The clipboard itself has no change count, so this layer keeps one:
// it goes up with every write of ours and with every change made by anyone else.
// Without a GUI application object there is no clipboard: writes do nothing and
// reads find nothing. Main thread only.
class Clipboard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Clipboard)

public:
    static Clipboard& shared();

    // How many times the clipboard has changed since the program started.
    qint64 changeCount() const { return m_changeCount; }

    // Replaces the content with the files (absolute paths), in list order.
    void writeFiles(const QStringList& paths);
    // Replaces the content with plain text alone.
    void writeText(const QString& text);
    // Empties the clipboard.
    void clear();

    // The local files on the clipboard (absolute paths, in order); links to web
    // pages and other non-file URLs are left out.
    QStringList files() const;
    bool hasFiles() const;

Q_SIGNALS:
    void changed();

private:
    Clipboard();

    void follow();
    void write(QMimeData* data);
    void handleDataChanged();

    QPointer<QClipboard> m_followed;
    qint64 m_changeCount = 0;
    bool m_writing = false;
    // What the last write of ours put there, to recognise its late echo.
    QStringList m_lastFormats;
    QByteArray m_lastText;
};
