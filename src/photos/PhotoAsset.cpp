/*
 * Turns an original name into one that can stand as a single path component.
 */
#include "photos/PhotoAsset.h"

QString PhotoAsset::safeFileName(const QString& original, MediaType mediaType, const QString& extension)
{
    QString name = original;
    // Stays false for an empty name too: for a picture, "" and "//" with "jpg" both become
    // "Foto.jpg".
    bool anythingKept = false;
    for (QChar& c : name) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'_';
        else
            anythingKept = true;
    }
    if (!anythingKept || name == u"." || name == u"..") {
        name = mediaType == MediaType::video ? QStringLiteral("Video") : QStringLiteral("Foto");
        if (!extension.isEmpty())
            name += u'.' + extension;
    }
    return name;
}
