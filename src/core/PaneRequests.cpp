#include "core/PaneRequests.h"

PaneRequests::PaneRequests(QObject* parent)
    : QObject(parent)
{
}

PaneRequests::~PaneRequests() = default;

void PaneRequests::setBatchRename(const std::optional<QStringList>& urls)
{
    m_batchRename = urls;
    Q_EMIT batchRenameChanged();
}

void PaneRequests::setShowStorage(bool show)
{
    m_showStorage = show;
    Q_EMIT showStorageChanged();
}

void PaneRequests::setStyleTarget(const std::optional<QString>& folder)
{
    m_styleTarget = folder;
    Q_EMIT styleTargetChanged();
}

void PaneRequests::setShowSendToEditor(bool show)
{
    m_showSendToEditor = show;
    Q_EMIT showSendToEditorChanged();
}

void PaneRequests::setPropertiesTarget(const std::optional<QStringList>& urls)
{
    m_propertiesTarget = urls;
    Q_EMIT propertiesTargetChanged();
}

void PaneRequests::setRenameTarget(const std::optional<FileItem>& item)
{
    m_renameTarget = item;
    Q_EMIT renameTargetChanged();
}

void PaneRequests::setRenameText(const QString& text)
{
    m_renameText = text;
    Q_EMIT renameTextChanged();
}

void PaneRequests::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void PaneRequests::setBusyMessage(const std::optional<QString>& message)
{
    m_busyMessage = message;
    Q_EMIT busyMessageChanged();
}
