#pragma once

#include "platform/Expected.h"

#include <QString>

// A folder of our own, made under a free name (mkdtemp, rights 0700) and removed with
// everything in it when this goes, never following a link out of it and never into
// another file system below it. A private place for files that live for one piece of
// work: nobody else's file is ever in it.
class TemporaryFolder final {
public:
    // A new folder in parent (the system's temporary folder when none is given) named
    // prefix and six random characters.
    explicit TemporaryFolder(const QString& parent = {}, const QString& prefix = QStringLiteral("orvalis-"));
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's path, or the errno that kept it from being made.
    Expected<QString> path() const;

private:
    QString m_path;
    int m_error = 0;
};
