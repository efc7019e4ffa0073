#pragma once

#include "core/FileItem.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a pane asks its view to show: the sheets (batch rename, storage view, folder
// style, "Senden an" editor, properties), the rename prompt, the alert "Hinweis" and
// the status bar's busy message with its "Abbrechen". Each is a published property
// that the pane's operations set and the view clears when its sheet or alert closes
// (Dialogs); every assignment is announced, also of the same value. The base of
// BrowserModel, which publishes these beside the rest of the pane's state.
class PaneRequests : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaneRequests)

    Q_PROPERTY(std::optional<QStringList> batchRename READ batchRename WRITE setBatchRename NOTIFY batchRenameChanged)
    Q_PROPERTY(bool showStorage READ showStorage WRITE setShowStorage NOTIFY showStorageChanged)
    Q_PROPERTY(std::optional<QString> styleTarget READ styleTarget WRITE setStyleTarget NOTIFY styleTargetChanged)
    Q_PROPERTY(bool showSendToEditor READ showSendToEditor WRITE setShowSendToEditor NOTIFY showSendToEditorChanged)
    Q_PROPERTY(std::optional<QStringList> propertiesTarget READ propertiesTarget WRITE setPropertiesTarget NOTIFY
                   propertiesTargetChanged)
    Q_PROPERTY(std::optional<FileItem> renameTarget READ renameTarget WRITE setRenameTarget NOTIFY renameTargetChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> busyMessage READ busyMessage WRITE setBusyMessage NOTIFY busyMessageChanged)
    Q_PROPERTY(bool busyCancellable READ busyCancellable NOTIFY busyMessageChanged)

public:
    // The items to rename together.
    const std::optional<QStringList>& batchRename() const { return m_batchRename; }
    void setBatchRename(const std::optional<QStringList>& urls);
    bool showStorage() const { return m_showStorage; }
    void setShowStorage(bool show);
    // The folder whose icon and colour are being chosen.
    const std::optional<QString>& styleTarget() const { return m_styleTarget; }
    void setStyleTarget(const std::optional<QString>& folder);
    bool showSendToEditor() const { return m_showSendToEditor; }
    void setShowSendToEditor(bool show);
    const std::optional<QStringList>& propertiesTarget() const { return m_propertiesTarget; }
    void setPropertiesTarget(const std::optional<QStringList>& urls);
    // The entry whose rename prompt is open, and the text typed into it.
    const std::optional<FileItem>& renameTarget() const { return m_renameTarget; }
    void setRenameTarget(const std::optional<FileItem>& item);
    const QString& renameText() const { return m_renameText; }
    void setRenameText(const QString& text);
    // Shown to the user in the alert "Hinweis" while set.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    // Shown in the status bar while set. A new message withdraws the offer to cancel
    // the work of the one before.
    const std::optional<QString>& busyMessage() const { return m_busyMessage; }
    void setBusyMessage(const std::optional<QString>& message);
    // The message of work that can be stopped: the status bar offers "Abbrechen" beside
    // it, which calls cancel (on this thread, without waiting), until the work ends or
    // another message takes its place.
    void setBusyMessage(const QString& message, std::function<void()> cancel);
    bool busyCancellable() const { return bool(m_busyCancel); }
    // The status bar's "Abbrechen": stops the work whose message is shown, once; the
    // message stays until that work has ended. Nothing happens without an offer.
    void cancelBusy();

Q_SIGNALS:
    void batchRenameChanged();
    void showStorageChanged();
    void styleTargetChanged();
    void showSendToEditorChanged();
    void propertiesTargetChanged();
    void renameTargetChanged();
    void renameTextChanged();
    void errorMessageChanged();
    void busyMessageChanged();

protected:
    explicit PaneRequests(QObject* parent = nullptr);
    ~PaneRequests() override;

    // Stores value and announces the assignment through changed, a change signal of
    // this object (of this class or the pane's).
    template <typename Object, typename T>
    void assign(T& field, const T& value, void (Object::*changed)())
    {
        field = value;
        Q_EMIT(static_cast<Object*>(this)->*changed)();
    }

private:
    std::optional<QStringList> m_batchRename;
    bool m_showStorage = false;
    std::optional<QString> m_styleTarget;
    bool m_showSendToEditor = false;
    std::optional<QStringList> m_propertiesTarget;
    std::optional<FileItem> m_renameTarget;
    QString m_renameText;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_busyMessage;
    std::function<void()> m_busyCancel;
};
