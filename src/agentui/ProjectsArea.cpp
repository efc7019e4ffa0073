/*
 * Shows the agent's folder profiles as a scrollable list of rows, or an explanatory empty state
 * when there are none. The agent owns the profiles: its `profilesChanged` signal makes `rebuild`
 * replace the whole list, and nothing here edits a row in place. Each row carries its own copy of
 * its profile for the buttons and the context menu. Analysing and deleting go to the agent, while
 * editing is passed on as a signal. `rebuild` relies on the stretch that `setupViews` puts at the
 * end of the row layout.
 */
#include "agentui/ProjectsArea.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentStyle.h"
#include "core/KnownFolders.h"
#include "platform/Divider.h"
#include "platform/ElidedLabel.h"
#include "platform/EmptyStateView.h"
#include "platform/Paths.h"
#include "platform/TextStyles.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kShield = QStringLiteral("shield.lefthalf.filled");

// One profile's row; its context menu is the area's.
class ProjectRow final : public QWidget {
public:
    // The function is called anew for each context menu request and has to return a menu that
    // looks after its own deletion.
    ProjectRow(std::function<QMenu*()> menu, QWidget* parent)
        : QWidget(parent)
        , m_menu(std::move(menu))
    {
    }

protected:
    // popup() returns at once instead of waiting for a choice, so the menu has to outlive this
    // call.
    void contextMenuEvent(QContextMenuEvent* event) override { m_menu()->popup(event->globalPos()); }

private:
    std::function<QMenu*()> m_menu;
};

} // namespace

ProjectsArea::ProjectsArea(CleanupAgent& agent, QWidget* parent)
    : QWidget(parent)
    , m_agent(agent)
{
    setObjectName(QStringLiteral("projects"));
    setupViews();
    connect(&m_agent, &AgentState::profilesChanged, this, &ProjectsArea::rebuild);
    rebuild();
}

QString ProjectsArea::line(const FolderProfile& profile)
{
    // With three protected entries and the groups Unterlagen and Medien this gives "3 geschützt ·
    // Rest darf in Sammelordner: Unterlagen, Medien"; with tidying off the groups are not
    // mentioned.
    QString text = QString::number(profile.protectedEntries.size()) + QStringLiteral(" geschützt · ");
    if (profile.tidyAllowed)
        text += QStringLiteral("Rest darf in Sammelordner: ") + profile.groups.join(QStringLiteral(", "));
    else
        text += QStringLiteral("Aufräumen aus");
    return text;
}

QString ProjectsArea::pathText(const FolderProfile& profile, const QString& home)
{
    return Paths::shortenedHome(profile.rootPath, home);
}

void ProjectsArea::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_empty = new EmptyStateView(kShield, QStringLiteral("Noch keine Projekte"),
                                 QStringLiteral("Wenn du mit „Ordner analysieren …“ einen Software-Projektordner "
                                                "wählst, erkennt der Agent das, schlägt vor, was geschützt werden "
                                                "muss, und fragt dich."),
                                 m_stack);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setBackgroundRole(QPalette::Base);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Pushes the rows to the top. It must stay the last item, because rebuild() spares the final
    // item when clearing and inserts in front of it.
    m_rows->addStretch(1);
    m_scroll->setWidget(m_list);
    m_stack->addWidget(m_scroll);
}

void ProjectsArea::rebuild()
{
    // The rows may go from a click of their own (deleting a profile).
    while (m_rows->count() > 1) {
        // Takes from the front until just the stretch is left, dividers included. The item does
        // not own its widget, so the widget is retired separately.
        QLayoutItem* item = m_rows->takeAt(0);
        AgentStyle::retire(item->widget());
        delete item;
    }
    const QList<FolderProfile>& profiles = m_agent.profiles();
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // Dividers stand between rows, not before the first or after the last: three profiles give
        // three rows and two dividers, followed by the stretch. Inserting at count() - 1 places
        // each widget directly before the stretch and so keeps the agent's order.
        if (i > 0)
            m_rows->insertWidget(m_rows->count() - 1, Divider::make(m_list));
        m_rows->insertWidget(m_rows->count() - 1, makeRow(profiles.at(i), m_list));
    }
    m_stack->setCurrentWidget(profiles.isEmpty() ? static_cast<QWidget*>(m_empty) : m_scroll);
}

QWidget* ProjectsArea::makeRow(const FolderProfile& profile, QWidget* parent)
{
    // The profile is captured by value here and in the button handlers below, because the
    // reference points into the agent's list, which can change while the row exists.
    auto* row = new ProjectRow([this, profile] { return makeRowMenu(profile); }, parent);
    row->setObjectName(profile.id.toString(QUuid::WithoutBraces));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(12);
    layout->addWidget(AgentStyle::symbolLabel(kShield, TextStyle::title2, AgentStyle::tint(palette()), row));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(TextStyles::heading(profile.name, TextStyle::headline, QFont::DemiBold, row));
    auto* path = new ElidedLabel(pathText(profile, KnownFolders::home()), Qt::ElideMiddle, row);
    TextStyles::apply(path, TextStyle::caption, TextTone::secondary);
    texts->addWidget(path);
    texts->addWidget(TextStyles::label(line(profile), TextStyle::caption, row, TextTone::secondary));
    layout->addLayout(texts, 1);

    QPushButton* analyze = AgentStyle::button(QStringLiteral("Analysieren"), QString(), row);
    // this-> is needed because the local button pointer is also called analyze and hides the
    // method.
    connect(analyze, &QPushButton::clicked, this, [this, profile] { this->analyze(profile); });
    layout->addWidget(analyze);
    QPushButton* edit = AgentStyle::button(QStringLiteral("Bearbeiten"), QString(), row);
    connect(edit, &QPushButton::clicked, this, [this, profile] { Q_EMIT editRequested(profile); });
    layout->addWidget(edit);
    return row;
}

QList<QWidget*> ProjectsArea::rows() const
{
    QList<QWidget*> made;
    // The layout also holds dividers and the stretch. The cast yields null for both, the stretch
    // having no widget at all, so just the project rows remain, from top to bottom.
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* row = dynamic_cast<ProjectRow*>(m_rows->itemAt(i)->widget()))
            made.append(row);
    return made;
}

bool ProjectsArea::isEmptyStateShown() const
{
    return m_stack->currentWidget() == m_empty;
}

void ProjectsArea::analyze(const FolderProfile& profile)
{
    // The window leaves this area first; the proposals appear in the cleanup area.
    CleanupAgent& agent = m_agent;
    // The root is copied and the agent bound to a local before the signal goes out. After it,
    // neither this object nor the profile, which may belong to the clicked row, is touched again.
    const QString root = profile.rootPath;
    Q_EMIT areaRequested(AgentArea::cleanup);
    agent.analyze(root);
}

void ProjectsArea::deleteProfile(const FolderProfile& profile)
{
    // The stored profile is found by its id, so it still matches if its other fields differ from
    // the row's copy. The lambda holds profile by reference and therefore has to run before this
    // method returns.
    m_agent.editProfiles([&profile](QList<FolderProfile>& profiles) {
        profiles.removeIf([&profile](const FolderProfile& stored) { return stored.id == profile.id; });
    });
}

QMenu* ProjectsArea::makeRowMenu(const FolderProfile& profile)
{
    // The area is the parent, not the row, so an open menu survives a rebuild that retires its
    // row. Deleting on close keeps used menus from piling up on the area.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Profil löschen")), &QAction::triggered, this,
            [this, profile] { deleteProfile(profile); });
    return menu;
}
