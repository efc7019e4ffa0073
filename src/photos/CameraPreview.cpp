/*
 * Builds the dialog around a stack of pages and swaps the waiting page for the outcome. The
 * constructor runs setupViews() before load(), which adds its pages to m_area. A local copy goes
 * straight to present(); otherwise the session's answer leads there or to a page with the error
 * text. Both ends emit loaded(), and the stack's current page is the only record of whether
 * loading is still going on.
 */
#include "photos/CameraPreview.h"

#include "photos/CameraSession.h"

#include "platform/BusySpinner.h"
#include "platform/DateText.h"
#include "platform/FilePreview.h"
#include "platform/TextStyles.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

CameraPreview::CameraPreview(CameraSession& session, const CameraItem& file, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_file(file)
{
    setObjectName(QStringLiteral("cameraPreview"));
    setWindowTitle(file.name.isEmpty() ? QStringLiteral("Vorschau") : file.name);
    setWindowModality(Qt::WindowModal);
    setupViews();
    // With a local copy, loaded() is emitted in here, before a caller can connect to it; loading()
    // is then already false.
    load();
}

void CameraPreview::setupViews()
{
    setMinimumSize(900, 640);
    resize(1100, 820);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(8);
    auto* name = TextStyles::label(m_file.name, TextStyle::headline, this);
    name->setObjectName(QStringLiteral("previewName"));
    header->addWidget(name);
    // A file without a capture date gets no date label at all.
    if (m_file.date) {
        auto* date = TextStyles::label(DateText::longForm(m_file.date->toLocalTime()), TextStyle::body, this,
                                       TextTone::secondary);
        date->setObjectName(QStringLiteral("previewDate"));
        header->addWidget(date);
    }
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setObjectName(QStringLiteral("previewDone"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);

    m_area = new QStackedWidget(this);
    m_waiting = new QWidget(m_area);
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setSpacing(10);
    waiting->addStretch(1);
    waiting->addWidget(new BusySpinner(24, m_waiting), 0, Qt::AlignHCenter);
    waiting->addWidget(TextStyles::label(QStringLiteral("Lade Bild vom Gerät …"), TextStyle::body, m_waiting,
                                         TextTone::secondary),
                       0, Qt::AlignHCenter);
    waiting->addStretch(1);
    // The first page added to an empty stack becomes current, so the spinner shows without a
    // further call.
    m_area->addWidget(m_waiting);
    column->addWidget(m_area, 1);
}

void CameraPreview::load()
{
    // A copy already there shows at once, without a spinner and without the device.
    if (const Expected<QString> path = CameraSession::previewPath(m_file); path && QFileInfo(*path).isFile()) {
        present(*path);
        return;
    }
    // A failed previewPath() also ends up here: previewCopy() works the path out again and hands
    // the error to this callback, so load() needs no error branch of its own.
    m_session.previewCopy(m_file, this, [this](const Expected<QString>& copy) {
        if (copy) {
            present(*copy);
            return;
        }
        // Nothing to show: the area stays empty but for why.
        auto* failed = TextStyles::label(copy.errorText(), TextStyle::body, m_area, TextTone::secondary, true);
        failed->setObjectName(QStringLiteral("previewFailed"));
        failed->setAlignment(Qt::AlignCenter);
        m_area->addWidget(failed);
        m_area->setCurrentWidget(failed);
        // Sent on failure too; m_url is still empty then, which tells a listener the two outcomes
        // apart.
        Q_EMIT loaded();
    });
}

void CameraPreview::present(const QString& path)
{
    // Set before loaded() goes out, so a slot can already read url().
    m_url = path;
    QWidget* pane = FilePreview::make(path, m_area);
    pane->setObjectName(QStringLiteral("previewPane"));
    m_area->addWidget(pane);
    // Adding a page does not switch to it while another is current; without this call the spinner
    // would stay.
    m_area->setCurrentWidget(pane);
    Q_EMIT loaded();
}

bool CameraPreview::loading() const
{
    return m_area->currentWidget() == m_waiting;
}
