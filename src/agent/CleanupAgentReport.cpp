// The check report for an outside assistant: the proposals and the folder's
// protection profile written as Markdown into the Documents folder, the request on
// the clipboard, and the assistant opened where it is installed.

#include "agent/CheckReport.h"
#include "agent/CleanupAgent.h"

#include "core/KnownFolders.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>

#include <cerrno>

namespace {

// Writes the text in one piece: the file appears whole or not at all. 0 or an errno.
int writeAtomically(const QString& path, const QString& text)
{
    errno = 0;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return errno ? errno : EIO;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const int error = errno ? errno : EIO;
        file.cancelWriting();
        return error;
    }
    errno = 0;
    if (!file.commit())
        return errno ? errno : EIO;
    return 0;
}

} // namespace

void CleanupAgent::handOverToClaude(const std::optional<QString>& folder)
{
    const std::optional<QString> standardFolder =
        folder ? std::optional(Paths::standardized(*folder)) : std::nullopt;
    const QList<AgentProposal> selected = CheckReport::select(m_proposals, standardFolder);
    const std::optional<FolderProfile> governing = standardFolder ? profile(*standardFolder) : std::nullopt;

    // The real Documents folder, also in the demo edition.
    const QString documents = KnownFolders::userDocuments();
    const QString reports = Paths::appending(documents, CheckReport::folderName());
    QDir().mkpath(reports);
    const QString path = Paths::appending(reports, CheckReport::fileName(standardFolder, QDateTime::currentDateTime()));
    if (const int error = writeAtomically(path, CheckReport::text(standardFolder, governing, selected))) {
        // A request that names a missing report would only mislead the assistant.
        setStatus(u"Prüfbericht ließ sich nicht schreiben: " + SystemError::text(error));
        return;
    }

    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(CheckReport::request(path, standardFolder));
    }

    if (Opener::launchApplication(assistantId)) {
        setStatus(QStringLiteral("Prüfbericht gespeichert. Claude ist geöffnet – Anfrage mit Strg+V einfügen und senden."));
        return;
    }
    Opener::reveal(path);
    setStatus(u"Prüfbericht gespeichert (" + KnownFolders::title(documents) + u" › " + CheckReport::folderName()
              + u"). Anfrage liegt in der Zwischenablage.");
}
