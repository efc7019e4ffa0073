#include "features/SendToMenu.h"

#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/PaneWait.h"
#include "core/SendTo.h"
#include "platform/MenuText.h"
#include "platform/ShareServices.h"
#include "platform/SymbolIcons.h"

SendToMenu::SendToMenu(BrowserModel& model, const QStringList& urls, QWidget* parent)
    : QMenu(QStringLiteral("Senden an"), parent)
{
    setIcon(SymbolIcons::icon(QStringLiteral("paperplane")));
    BrowserModel* pane = &model;
    const QList<SendTarget>& targets = SendTo::shared().targets();
    for (const SendTarget& target : targets) {
        addAction(SymbolIcons::icon(target.symbol), MenuText::literal(entryText(target.name, target.move)), pane,
                  [pane, urls, target] { pane->send(urls, target); });
    }
    if (!targets.isEmpty())
        addSeparator();
    addAction(SymbolIcons::icon(QStringLiteral("doc.zipper")), QStringLiteral("ZIP-komprimierter Ordner"), pane,
              [pane, urls] {
                  pane->setSelection(QSet<QString>(urls.cbegin(), urls.cend()));
                  pane->compressSelection();
              });
    addAction(SymbolIcons::icon(QStringLiteral("menubar.dock.rectangle")),
              QStringLiteral("Schreibtisch (Verknüpfung erstellen)"), pane,
              [pane, urls] { pane->makeAlias(urls, KnownFolders::desktop()); });
    // Only where the service can work, as in "Teilen": an entry that could do nothing
    // is not offered.
    for (const ShareServices::Service service : ShareServices::installed()) {
        addAction(SymbolIcons::icon(ShareServices::symbol(service)), ShareServices::title(service), pane,
                  [pane, service, urls] { share(*pane, service, urls); });
    }
    addSeparator();
    addAction(SymbolIcons::icon(QStringLiteral("slider.horizontal.3")), QStringLiteral("Ziele bearbeiten …"), pane,
              [pane] { pane->setShowSendToEditor(true); });
}

void SendToMenu::share(BrowserModel& pane, ShareServices::Service service, const QStringList& urls)
{
    // The items must be regular files, which is looked at on a worker for items of a
    // volume that may not answer; the program starts on the window's thread, which
    // learns when no e-mail opened and says why in the pane.
    BrowserModel* model = &pane;
    PaneWait::run(pane, urls, [urls] { return ShareServices::takes(urls); }, [model, service, urls](bool files) {
        if (!files)
            return;
        ShareServices::share(service, urls, model,
                             [model](const QString& reason) { model->setErrorMessage(reason); });
    });
}

QString SendToMenu::entryText(const QString& name, bool move)
{
    return move ? name + QStringLiteral("  (verschieben)") : name;
}
