#pragma once

#include "agentui/AgentArea.h"

#include <QWidget>

struct FolderProfile;
class CleanupAgent;
class EmptyStateView;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The projects area of the agent window: the folder profiles that protect software
// projects, one row each with its name, folder and what it allows, and the buttons
// to analyse the folder again and to edit the profile; the row's menu deletes the
// profile (the folder stays as it is). With no profiles it explains how one comes
// about. The rows follow the agent's profiles; the window opens the cleanup area and
// the profile editor when asked.
class ProjectsArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsArea)

public:
    explicit ProjectsArea(CleanupAgent& agent, QWidget* parent = nullptr);

    // "2 geschützt · Rest darf in Sammelordner: Archiv, Medien" or "2 geschützt ·
    // Aufräumen aus".
    static QString line(const FolderProfile& profile);
    // The profile's folder with the home folder written as "~".
    static QString pathText(const FolderProfile& profile, const QString& home);

    // What the row's controls do.
    void analyze(const FolderProfile& profile);
    void deleteProfile(const FolderProfile& profile);
    QMenu* makeRowMenu(const FolderProfile& profile);

    // --- Parts, for tests ---
    bool isEmptyStateShown() const;
    EmptyStateView* emptyState() const { return m_empty; }
    // The rows, in the agent's order.
    QList<QWidget*> rows() const;

Q_SIGNALS:
    // The window shows this area instead (the cleanup area after "Analysieren").
    void areaRequested(AgentArea area);
    // The window opens the profile editor for this stored profile.
    void editRequested(const FolderProfile& profile);

private:
    void setupViews();
    void rebuild();
    QWidget* makeRow(const FolderProfile& profile, QWidget* parent);

    CleanupAgent& m_agent;
    QStackedWidget* m_stack = nullptr;
    EmptyStateView* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
