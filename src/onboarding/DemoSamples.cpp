/*
 * Fills the demo's sample folder with one-page PDF receipts. makeSamples() creates the folders
 * first, then walks samples() and hands each free path, with a date counted back from now, to
 * writeReceipt(), which has drawReceipt() paint the page. Whatever already lies at a path is left
 * as it is, so a second run adds just the receipts that are missing.
 */
#include "onboarding/Demo.h"

#include "core/Edition.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <sys/stat.h>

// The sample content of the demo home: its receipt folders and the four receipts the
// simulated scan shows, drawn as plain one-page invoices.
namespace Demo {

namespace {

// Points at 72 per inch; the page is A4.
constexpr int kResolution = 72;
// 56 of 72 units per inch, an inset of about 2 cm.
constexpr int kMargin = 56;

// lstat() looks at the entry itself and does not follow links, so a link whose target is gone
// still counts as occupied.
bool occupied(const QString& path)
{
    struct stat info {};
    return ::lstat(Paths::encode(path).constData(), &info) == 0;
}

// At 72 units per inch a point equals one unit, so font sizes and the coordinates in drawReceipt()
// share one scale.
QFont sized(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void drawReceipt(QPainter& painter, const QRect& page, const Sample& sample, const QDateTime& date)
{
    // The sender has the form "Name <address>": "Shop <post>" gives firm "Shop", then "post>"
    // without its last character gives "post". There must be text after the "<", since chopped(1)
    // needs a character to remove.
    const QString firm = sample.sender.section(QStringLiteral(" <"), 0, 0);
    const QString address = sample.sender.section(u'<', 1).chopped(1);
    const int left = kMargin;
    const int right = page.width() - kMargin;
    const QColor grey(110, 110, 110);

    painter.setFont(sized(20, true));
    painter.drawText(QPoint(left, 84), firm);
    painter.setFont(sized(9));
    painter.setPen(grey);
    painter.drawText(QPoint(left, 102), address);
    painter.setPen(Qt::black);

    painter.setFont(sized(16, true));
    painter.drawText(QPoint(left, 170),
                     sample.kind == MailDocKind::zahlung ? QStringLiteral("Zahlungsbestätigung")
                                                         : QStringLiteral("Rechnung"));
    painter.setFont(sized(11));
    painter.drawText(QPoint(left, 196), QStringLiteral("Datum: ") + date.date().toString(QStringLiteral("dd.MM.yyyy")));
    painter.drawText(QPoint(left, 214), QStringLiteral("Betreff: ") + sample.subject);

    painter.setFont(sized(11, true));
    painter.drawText(QPoint(left, 262), QStringLiteral("Position"));
    // A point sets the baseline of a text, a rectangle centres it. Each amount's box starts 14
    // above its row's baseline (248 for 262, 276 for 290, 310 for 324), so both columns line up.
    painter.drawText(QRect(left, 248, right - left, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Betrag"));
    painter.drawLine(left, 270, right, 270);
    painter.setFont(sized(11));
    painter.drawText(QPoint(left, 290), sample.item);
    painter.drawText(QRect(left, 276, right - left, 20), Qt::AlignRight | Qt::AlignVCenter, sample.amount);
    painter.drawLine(left, 302, right, 302);
    painter.setFont(sized(12, true));
    painter.drawText(QPoint(left, 324), QStringLiteral("Gesamtbetrag"));
    painter.drawText(QRect(left, 310, right - left, 20), Qt::AlignRight | Qt::AlignVCenter, sample.amount);

    painter.setFont(sized(9));
    painter.setPen(grey);
    painter.drawText(QPoint(left, page.height() - kMargin),
                     QStringLiteral("Beispielbeleg der Demo von ") + Edition::appName()
                         + QStringLiteral(" – kein echter Beleg."));
}

} // namespace

bool writeReceipt(const QString& path, const Sample& sample, const QDateTime& date)
{
    if (occupied(path))
        return false;
    // Written whole under a temporary name and only then put in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The inner block ends painter and writer before commit(), so the PDF is complete when the
        // file is put in place.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(kResolution);
        pdf.setTitle(sample.subject);
        pdf.setCreator(Edition::appName());
        QPainter painter;
        if (!painter.begin(&pdf))
            return false;
        drawReceipt(painter, QRect(QPoint(0, 0), pdf.pageLayout().fullRectPixels(kResolution).size()), sample, date);
        painter.end();
    }
    // commit() would replace a file that appeared while the page was drawn, so the path is checked
    // again. Without a commit QSaveFile drops its temporary file.
    return !occupied(path) && file.commit();
}

void makeSamples()
{
    (void)FileTree::makePath(privateFolder());
    (void)FileTree::makePath(businessFolder());
    const QString folder = sampleFolder();
    if (!FileTree::makePath(folder))
        return;
    // One reading of the clock serves all samples, which keeps their distances exact: a secondsAgo
    // of 86400 prints the date one day back.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Sample& sample : samples()) {
        const QString path = Paths::appending(folder, sample.attachment);
        if (!occupied(path))
            (void)writeReceipt(path, sample, now.addSecs(-sample.secondsAgo));
    }
}

} // namespace Demo
