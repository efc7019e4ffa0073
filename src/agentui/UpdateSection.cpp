/*
 * Shows the state of the updater and passes the user's wishes on to it. The clicks call the
 * updater directly, and its change signals all lead to one method that sets the whole section
 * anew, so no handler has to adjust widgets itself.
 */
#include "agentui/UpdateSection.h"

#include "agentui/AgentStyle.h"
#include "agentui/SwitchButton.h"
#include "core/Edition.h"
#include "platform/BusySpinner.h"
#include "platform/TextStyles.h"
#include "update/Updater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateSection::UpdateSection(QWidget* parent)
    : UpdateSection(Updater::shared(), parent)
{
}

// Keeps a reference, so the updater must outlive the section.
UpdateSection::UpdateSection(Updater& updater, QWidget* parent)
    : QGroupBox(QStringLiteral("Updates"), parent)
    , m_updater(updater)
{
    // Comes before connecting and filling, since updateContents uses the widgets without checking
    // them for null.
    setupViews();
    // One loop can serve the four signals because their member pointers have the same type, which
    // the braced list requires.
    for (auto changed : {&Updater::autoCheckChanged, &Updater::availableChanged, &Updater::busyChanged,
                         &Updater::statusChanged})
        connect(&m_updater, changed, this, &UpdateSection::updateContents);
    updateContents();
}

QString UpdateSection::editionDescription()
{
    // What the updater checks before it installs: each file against a file list signed
    // with the maker's key.
    const QString checked = QStringLiteral("Vor der Installation wird jede Datei gegen eine signierte Dateiliste "
                                           "geprüft; installiert wird nur, was dazu passt.");
    if (Edition::kelvora())
        return Edition::appName() + QStringLiteral(" sucht auf ") + Updater::feedURL().host()
               + QStringLiteral(" nach neuen Versionen. ") + checked;
    return Edition::appName()
           + QStringLiteral(" sucht auf verbundenen Laufwerken (z. B. dem Server) nach einem Ordner "
                            "„Orvalis-Update“ und bietet neue Versionen an. ")
           + checked;
}

void UpdateSection::setupViews()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    m_version = new QLabel(QStringLiteral("Installierte Version: ") + m_updater.installedVersion(), this);
    row->addWidget(m_version);
    row->addStretch(1);
    m_spinner = new BusySpinner(14, this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // Made without a text: updateContents puts in the version, or hides the button when there is
    // no release, before the constructor ends.
    m_install = AgentStyle::button(QString(), QString(), this, AgentStyle::ButtonKind::prominent);
    // Keeps Return from starting an installation just because the button has the focus in a
    // dialog.
    m_install->setAutoDefault(false);
    connect(m_install, &QPushButton::clicked, this, [this] {
        // The button shows only with a release and only while the updater is idle, as
        // the updater itself does not refuse a second install.
        if (const std::optional<Updater::Release> release = m_updater.available(); release && !m_updater.busy())
            m_updater.install(*release);
    });
    row->addWidget(m_install);
    m_check = new QPushButton(QStringLiteral("Nach Updates suchen"), this);
    m_check->setAutoDefault(false);
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (!m_updater.busy())
            m_updater.check(true);
    });
    row->addWidget(m_check);
    column->addLayout(row);

    m_autoCheck = new SwitchButton(QStringLiteral("Beim Start und alle 6 Stunden automatisch suchen"), this);
    // clicked is not emitted by the setChecked call in updateContents, so a refresh does not write
    // the setting again.
    connect(m_autoCheck, &SwitchButton::clicked, this, [this](bool on) { m_updater.setAutoCheck(on); });
    column->addWidget(m_autoCheck);

    m_status = TextStyles::label(QString(), TextStyle::caption, this, TextTone::secondary, true);
    column->addWidget(m_status);
}

// Reads everything from the updater each time, so it does not matter which signal came or in what
// order.
void UpdateSection::updateContents()
{
    const bool busy = m_updater.busy();
    m_spinner->setVisible(busy);
    const auto& release = m_updater.available();
    m_install->setVisible(release.has_value());
    // Without a release the old text may stay, as the button is hidden then.
    if (release)
        m_install->setText(QStringLiteral("Version ") + release->version + QStringLiteral(" installieren"));
    // While the updater is busy the button stays visible but disabled, so the row keeps its offer
    // in view during the work.
    m_install->setEnabled(!busy);
    m_check->setEnabled(!busy);
    m_autoCheck->setChecked(m_updater.autoCheck());
    // An empty status gives way to the description of where updates are looked for, so the line is
    // not left blank.
    m_status->setText(m_updater.status().isEmpty() ? editionDescription() : m_updater.status());
}

bool UpdateSection::isSpinnerShown() const
{
    // isVisible would also be false while the sheet itself is not on screen; isHidden tells just
    // what updateContents has set.
    return !m_spinner->isHidden();
}
