#include "onboarding/Demo.h"

#include "platform/Defaults.h"

namespace Demo {

void prepare(Defaults& defaults)
{
    if (!defaults.number(QStringLiteral("photoHomeLat"))) {
        defaults.setValue(QStringLiteral("photoHomeName"), QStringLiteral("München"));
        defaults.setValue(QStringLiteral("photoHomeLat"), 48.137);
        defaults.setValue(QStringLiteral("photoHomeLon"), 11.575);
    }
    // The demo persona's receipt folders, replacing whatever was changed before.
    defaults.setValue(QStringLiteral("mailPrivatePath"), QStringLiteral("/home/talvi/Dokumente/Belege"));
    defaults.setValue(QStringLiteral("mailBusinessPath"), QStringLiteral("/home/talvi/Dokumente/Belege Firma"));
    defaults.setValue(QStringLiteral("mailBusinessAccounts"), QStringLiteral("Firma"));
    defaults.setValue(QStringLiteral("mailExtraFolders"), QStringLiteral("Rechnungen"));
}

void prepare()
{
    prepare(Defaults::shared());
}

} // namespace Demo
