#pragma once

#include "platform/Expected.h"
#include "update/SignedList.h"
#include "update/UpdateArchive.h"
#include "update/UpdateLimits.h"
#include "update/UpdateWeb.h"

#include <cstddef>

// What the updater needs of Qt Network, libarchive and OpenSSL's signatures lives in a
// module of its own, loaded the first time an update is looked for on the web, unpacked
// or signed: the program no longer loads those libraries at every start. The functions
// of UpdateArchive and the signing ones of SignedList forward to it; this is the
// module's table of its functions.
struct UpdateLibrary {
    size_t size = sizeof(UpdateLibrary);

    Expected<void> (*write)(const QString& zip, const QList<UpdateArchive::Entry>& entries);
    Expected<QList<UpdateArchive::Entry>> (*entries)(const QString& folder, const QString& top);
    Expected<void> (*pack)(const QString& folder, const QString& top, const QString& zip);
    Expected<void> (*unpack)(const QString& zip, const QString& into, const UpdateLimits::Limits& limits);

    Expected<QByteArray> (*describe)(const QString& programFolder);
    Expected<SignedList::KeyPair> (*makeKeys)();
    Expected<void> (*sign)(const QString& programFolder, const QByteArray& privateKey);
    Expected<void> (*verify)(const QString& programFolder, const QByteArray& publicKey);

    UpdateWeb* (*web)(const UpdateWeb::Settings& settings, QObject* parent);

    // The module's table, loaded on the first call from any thread; null when the module
    // or a library it needs is missing, and then failure() says so in German.
    static const UpdateLibrary* get();
    static QString failure();
    // The German message of a step that needs the module while it is missing.
    static QString unavailable();
};
