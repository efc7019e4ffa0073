#include "app/Sheets.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// Marks a sheet that waits for its window.
constexpr char kWaiting[] = "orvalisSheetWaiting";

// Hands the activation back to its sheet whenever the window below it becomes active
// (a click on the window, the window manager's choice): the window takes no input
// while the sheet is up, so keys would otherwise go nowhere. A child of the sheet.
class ActiveOnTop final : public QObject {
public:
    ActiveOnTop(QDialog* sheet, QWidget* window)
        : QObject(sheet)
        , m_sheet(sheet)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    ~ActiveOnTop() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate && m_sheet && m_sheet->isVisible()) {
            QTimer::singleShot(0, this, [this] {
                if (m_sheet && m_sheet->isVisible() && m_window && m_window->isActiveWindow())
                    m_sheet->activateWindow();
            });
        }
        return false;
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
};

void openNow(QDialog* sheet, const std::function<void()>& opened)
{
    sheet->setProperty(kWaiting, false);
    if (QWidget* parent = sheet->parentWidget())
        new ActiveOnTop(sheet, parent->window());
    sheet->open();
    sheet->raise();
    sheet->activateWindow();
    if (opened)
        opened();
}

// Opens its sheet once the watched window reports itself exposed. It is a child of the
// sheet, so a sheet that goes first takes it along.
class ExposureWait final : public QObject {
public:
    ExposureWait(QDialog* sheet, QWindow* window, std::function<void()> opened)
        : QObject(sheet)
        , m_sheet(sheet)
        , m_window(window)
        , m_opened(std::move(opened))
    {
        window->installEventFilter(this);
    }

    ~ExposureWait() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed() && !m_opening) {
            m_opening = true;
            // After the window has handled its exposure and drawn itself.
            QTimer::singleShot(0, this, [this] {
                if (m_sheet && m_sheet->property(kWaiting).toBool())
                    openNow(m_sheet, m_opened);
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWindow> m_window;
    std::function<void()> m_opened;
    bool m_opening = false;
};

} // namespace

namespace Sheets {

void present(QDialog* sheet, std::function<void()> opened)
{
    QWidget* parent = sheet->parentWidget();
    QWidget* window = parent ? parent->window() : nullptr;
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!window) {
        openNow(sheet, opened);
        return;
    }
    // The platform window exists from here on, also for a window not shown yet, so
    // the sheet is made transient for it.
    window->winId();
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        openNow(sheet, opened);
        return;
    }
    sheet->setProperty(kWaiting, true);
    auto* wait = new ExposureWait(sheet, handle, std::move(opened));
    // A sheet closed before its window came up stays closed.
    QObject::connect(sheet, &QDialog::finished, wait, [sheet, wait] {
        sheet->setProperty(kWaiting, false);
        wait->deleteLater();
    });
}

bool hasSheet(const QWidget* window)
{
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    for (const QDialog* dialog : dialogs) {
        if (dialog->windowModality() != Qt::NonModal
            && (dialog->isVisible() || dialog->property(kWaiting).toBool()))
            return true;
    }
    return false;
}

void activate(QWidget* window)
{
    QDialog* shown = nullptr;
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs) {
        if (dialog->property(kWaiting).toBool())
            return; // it activates itself when it opens
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            shown = dialog;
    }
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    window->activateWindow();
}

} // namespace Sheets
