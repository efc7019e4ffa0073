#include "platform/StandardCompare.h"

#include <QLocale>

namespace StandardCompare {

QCollator collator()
{
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    return collator;
}

int compare(const QString& a, const QString& b)
{
    thread_local const QCollator perThread = collator();
    return perThread.compare(a, b);
}

} // namespace StandardCompare
