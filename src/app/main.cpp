#include "app/OrvalisApp.h"
#include "core/Edition.h"
#include "platform/GermanLocale.h"
#include "platform/StyleIcons.h"
#include "platform/SymbolIcons.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Qt's GStreamer media backend fails hard where GStreamer's base plugins are missing;
    // the FFmpeg backend, in the same Qt package, plays through libraries we link anyway.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QApplication::setApplicationName(Edition::appName());
    QApplication::setApplicationDisplayName(Edition::appName());
    // German whatever the system locale: dates, numbers, file kinds and Qt's own texts.
    GermanLocale::apply();
    SymbolIcons::selectTheme();
    StyleIcons::install();

    return OrvalisApp::run();
}
