#pragma once

#include "agent/FolderProfile.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The sheet in which the user sets the protection profile of one folder: the entries
// below its root that the agent never touches, whether the rest may be tidied into
// collective folders, the archive delay and the proposal of never-opened videos. It
// works on its own copy of the profile and reports once through onDone: with the
// edited profile, or with nothing when the user cancels or closes it. A profile the
// agent proposes (isNew) and one the user edits differ only in their texts.
class ProfileEditor final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileEditor)

public:
    using Done = std::function<void(const std::optional<FolderProfile>&)>;

    ProfileEditor(const FolderProfile& profile, bool isNew, Done onDone, QWidget* parent = nullptr);
    ~ProfileEditor() override;

    // The edited copy; the collective folders are taken from the text only on saving.
    const FolderProfile& profile() const { return m_profile; }
    bool isNew() const { return m_isNew; }

    // The names of a collective-folders text: split at commas, blanks and tabs trimmed
    // at both ends of each, empty pieces dropped; order and repeats stay.
    static QStringList parseGroups(const QString& text);

    // The title of the video toggle for a stored number of days.
    static QString videoTitle(qint64 days);
    // The archive row's title and its note.
    static QString archiveTitle(qint64 days);
    static QString archiveNote(qint64 days);

    // The actions of the sheet's controls.
    void save();
    void cancel();
    // "Ordner schützen …": asks for a folder below the root, then protects it.
    void addProtected();
    // Protects the chosen folder when it lies below the root and is not yet protected;
    // the root itself and folders elsewhere are passed over without a message.
    void protect(const QString& folder);
    void removeProtected(const QUuid& id);
    // One step of the archive stepper up (1) or down (-1), within 0 and 720.
    void stepArchive(int direction);
    void setVideosOn(bool on);

    // Closes the sheet without reporting (the proposal was answered elsewhere).
    void withdraw();

    // Parts shown, for tests.
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* groupsField() const { return m_groups; }
    QCheckBox* videoToggle() const { return m_videos; }
    QCheckBox* tidyToggle() const { return m_tidy; }
    QLabel* archiveLabel() const { return m_archive; }
    QLabel* archiveNoteLabel() const { return m_archiveNote; }
    QLabel* protectedHeader() const { return m_protectedHeader; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

private:
    void setupViews();
    QWidget* makeHeader();
    QWidget* makeProtectedList();
    QWidget* makeArchiveRow();
    QWidget* makeButtons();
    void updateProtected();
    void updateControls();
    void report(const std::optional<FolderProfile>& profile);

    FolderProfile m_profile;
    bool m_isNew;
    Done m_onDone;
    bool m_reported = false;

    QLabel* m_title = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_protectedHeader = nullptr;
    QCheckBox* m_tidy = nullptr;
    QWidget* m_groupsRow = nullptr;
    QLineEdit* m_groups = nullptr;
    QWidget* m_archiveRow = nullptr;
    QLabel* m_archive = nullptr;
    QLabel* m_archiveNote = nullptr;
    QToolButton* m_archiveDown = nullptr;
    QToolButton* m_archiveUp = nullptr;
    QCheckBox* m_videos = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
