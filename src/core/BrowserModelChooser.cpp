// Copying or moving items to a folder the user picks in the chooser window.
#include "core/BrowserModel.h"

#include "core/FolderChooser.h"

#include <QPointer>

void BrowserModel::chooseFolderAndTransfer(const QStringList& urls, bool move)
{
    const qsizetype count = urls.size();
    const QString title = QString::number(count) + (count == 1 ? QStringLiteral(" Element") : QStringLiteral(" Elemente"))
                          + (move ? QStringLiteral(" verschieben nach …") : QStringLiteral(" kopieren nach …"));
    const QString prompt = move ? QStringLiteral("Hierhin verschieben") : QStringLiteral("Hierhin kopieren");
    // The pane, or the whole program, may be gone by the time the chooser answers:
    // a continuation bound to a destroyed context object is a fault in this Qt, so the
    // answer is taken without one (the chooser answers on the main thread) and handed
    // to the pane on a later turn of the event loop, while the pane still exists.
    QPointer<BrowserModel> pane(this);
    FolderChooser::chooseFolder(title, prompt, m_current).then([pane, urls, move](const std::optional<QString>& folder) {
        if (!folder || !pane)
            return;
        QMetaObject::invokeMethod(
            pane.data(),
            [pane, urls, move, to = *folder] {
                if (pane)
                    pane->transfer(urls, to, move);
            },
            Qt::QueuedConnection);
    });
}
