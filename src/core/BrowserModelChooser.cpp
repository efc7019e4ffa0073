// Copying or moving items to a folder the user picks in the chooser window.
#include "core/BrowserModel.h"

#include "core/FolderChooser.h"

#include <QCoreApplication>
#include <QPointer>

void BrowserModel::chooseFolderAndTransfer(const QStringList& urls, bool move)
{
    const qsizetype count = urls.size();
    const QString title = QString::number(count) + (count == 1 ? QStringLiteral(" Element") : QStringLiteral(" Elemente"))
                          + (move ? QStringLiteral(" verschieben nach …") : QStringLiteral(" kopieren nach …"));
    const QString prompt = move ? QStringLiteral("Hierhin verschieben") : QStringLiteral("Hierhin kopieren");
    // The pane may be closed while the chooser is open. The continuation runs in the
    // application's context rather than the pane's, so that a pane gone meanwhile
    // simply drops the answer.
    QPointer<BrowserModel> pane(this);
    FolderChooser::chooseFolder(title, prompt, m_current)
        .then(QCoreApplication::instance(), [pane, urls, move](const std::optional<QString>& folder) {
            if (pane && folder)
                pane->transfer(urls, *folder, move);
        });
}
