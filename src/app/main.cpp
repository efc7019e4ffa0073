#include "app/OrvalisApp.h"
#include "core/Edition.h"
#include "platform/SymbolIcons.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Edition::appName());
    QApplication::setApplicationDisplayName(Edition::appName());
    // German whatever the system locale: dates, numbers and file kinds.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SymbolIcons::selectTheme();

    OrvalisApp orvalis;
    orvalis.launch();
    return QApplication::exec();
}
