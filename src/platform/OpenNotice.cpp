/*
 * Hands a file to Opener and turns a reported failure into a window-modal warning over the calling
 * screen; the box deletes itself when closed.
 */
#include "platform/OpenNotice.h"

#include "platform/Opener.h"
#include "platform/Paths.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace OpenNotice {

void open(const QString& path, QWidget* screen)
{
    QPointer<QWidget> over(screen);
    Opener::open(path, screen, [over, path](const QString& reason) {
        // Null once the screen is destroyed, or when none was given; then no alert appears.
        if (!over)
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Hinweis"),
                                    Opener::failureText(Paths::fileName(path), reason), QMessageBox::Ok, over);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box->setEscapeButton(QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
}

} // namespace OpenNotice
