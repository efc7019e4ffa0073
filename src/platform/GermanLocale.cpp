/*
 * Makes German the default locale of the process, then hangs Qt's German translations on the
 * application object.
 */
#include "platform/GermanLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace GermanLocale {

bool apply()
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Needs no application object, so a call before one exists still sets the locale and returns
    // false; a later call adds the translations.
    QLocale::setDefault(german);
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Once per application object, however often asked; it goes with the object.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace GermanLocale
