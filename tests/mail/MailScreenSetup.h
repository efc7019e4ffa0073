#pragma once

#include "mail/MailScanner.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QString>

#include <memory>

// A scanner of fresh settings for the tests of the receipt screens, its two areas in a
// fresh folder.
struct MailScreenSetup {
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(
        TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
    MailScanner scanner{*defaults};
    QString folder = TestSupport::makeFolder(QStringLiteral("belege"));

    MailScreenSetup()
    {
        scanner.setPrivatePath(folder + QStringLiteral("/Privat"));
        scanner.setBusinessPath(folder + QStringLiteral("/Geschäftlich"));
    }
};
