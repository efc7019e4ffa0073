#include "core/PaneRequests.h"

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
    assign(m_busyMessage, message, &PaneRequests::busyMessageChanged);
}
