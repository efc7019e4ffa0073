#include "platform/Clipboard.h"

#include "platform/Paths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

QClipboard* systemClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

Clipboard& Clipboard::shared()
{
    // Lives as long as the process; it may be asked for before the application
    // object exists and is then connected on a later call.
    static Clipboard* instance = new Clipboard;
    instance->follow();
    return *instance;
}

Clipboard::Clipboard() = default;

void Clipboard::follow()
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || m_followed == clipboard)
        return;
    m_followed = clipboard;
    connect(clipboard, &QClipboard::dataChanged, this, &Clipboard::handleDataChanged);
}

void Clipboard::writeFiles(const QStringList& paths)
{
    auto* data = new QMimeData;
    // The URI list carries each name's exact bytes; the plain text is for reading.
    QList<QUrl> urls;
    QStringList shown;
    urls.reserve(paths.size());
    for (const QString& path : paths) {
        urls.append(Paths::fileUrl(path));
        shown.append(Paths::display(path));
    }
    data->setUrls(urls);
    data->setText(shown.join(u'\n'));
    write(data);
}

void Clipboard::writeText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    write(data);
}

void Clipboard::clear()
{
    write(new QMimeData);
}

void Clipboard::write(QMimeData* data)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard) {
        delete data;
        return;
    }
    m_lastFormats = data->formats();
    m_lastText = data->data(QStringLiteral("text/plain"));
    // The clipboard announces our own write while it is being made; that is counted
    // once below, not as someone else's change.
    m_writing = true;
    clipboard->setMimeData(data);
    m_writing = false;
    ++m_changeCount;
    Q_EMIT changed();
}

void Clipboard::handleDataChanged()
{
    if (m_writing)
        return;
    // Some platforms announce our own content once more after the write, later on.
    // Only while we still own the clipboard and it still holds exactly what we wrote
    // is that no change; anything else is.
    QClipboard* clipboard = systemClipboard();
    if (clipboard && clipboard->ownsClipboard()) {
        const QMimeData* data = clipboard->mimeData();
        if (data && data->formats() == m_lastFormats && data->data(QStringLiteral("text/plain")) == m_lastText)
            return;
    }
    ++m_changeCount;
    Q_EMIT changed();
}

QStringList Clipboard::files() const
{
    QStringList paths;
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (const QString path = Paths::fromFileUrl(url); !path.isEmpty())
            paths.append(path);
    }
    return paths;
}

bool Clipboard::hasFiles() const
{
    return !files().isEmpty();
}
