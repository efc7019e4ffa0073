/*
 * Stores what the pane wants shown and signals it: each setter hands its field and change signal
 * to assign(), which stores first, so a slot reads the new value. The busy message has a
 * companion, the cancel callback, which shares its signal and is therefore settled before that
 * signal goes out.
 */
#include "core/PaneRequests.h"

#include <utility>

PaneRequests::PaneRequests(QObject* parent)
    : QObject(parent)
{
}

PaneRequests::~PaneRequests() = default;

void PaneRequests::setBatchRename(const std::optional<QStringList>& urls)
{
    assign(m_batchRename, urls, &PaneRequests::batchRenameChanged);
}

void PaneRequests::setShowStorage(bool show)
{
    assign(m_showStorage, show, &PaneRequests::showStorageChanged);
}

void PaneRequests::setStyleTarget(const std::optional<QString>& folder)
{
    assign(m_styleTarget, folder, &PaneRequests::styleTargetChanged);
}

void PaneRequests::setShowSendToEditor(bool show)
{
    assign(m_showSendToEditor, show, &PaneRequests::showSendToEditorChanged);
}

void PaneRequests::setPropertiesTarget(const std::optional<QStringList>& urls)
{
    assign(m_propertiesTarget, urls, &PaneRequests::propertiesTargetChanged);
}

void PaneRequests::setRenameTarget(const std::optional<FileItem>& item)
{
    assign(m_renameTarget, item, &PaneRequests::renameTargetChanged);
}

void PaneRequests::setRenameText(const QString& text)
{
    assign(m_renameText, text, &PaneRequests::renameTextChanged);
}

void PaneRequests::setErrorMessage(const std::optional<QString>& message)
{
    assign(m_errorMessage, message, &PaneRequests::errorMessageChanged);
}

void PaneRequests::setBusyMessage(const std::optional<QString>& message)
{
    m_busyCancel = {};
    assign(m_busyMessage, message, &PaneRequests::busyMessageChanged);
}

void PaneRequests::setBusyMessage(const QString& message, std::function<void()> cancel)
{
    m_busyCancel = std::move(cancel);
    // assign() deduces one type from both field and value, so the plain text is wrapped to match
    // the optional field.
    assign(m_busyMessage, std::optional<QString>(message), &PaneRequests::busyMessageChanged);
}

void PaneRequests::cancelBusy()
{
    // Asked once: the offer goes (busyMessageChanged tells the view), the message stays.
    std::function<void()> cancel = std::exchange(m_busyCancel, {});
    if (!cancel)
        return;
    Q_EMIT busyMessageChanged();
    // Runs from the local copy with the member already empty: a second call finds no offer, and a
    // new offer put up by cancel() itself is kept.
    cancel();
}
