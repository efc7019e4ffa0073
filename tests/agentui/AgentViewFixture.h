#pragma once

#include "agent/AgentTestSupport.h"
#include "agentui/AgentView.h"
#include "core/BrowserModel.h"
#include "mail/MailScanner.h"
#include "photosorter/PhotoSorter.h"
#include "recipes/RecipeBook.h"
#include "support/TestSupport.h"

#include <memory>

// An agent screen over models of its own: a quiet agent (no schedule), a sorter, a
// receipt scanner, a recipe book over a missing folder and a pane; the screen is made
// and shown on demand.
struct AgentViewFixture {
    std::unique_ptr<Defaults> settings = AgentTestSupport::quietDefaults();
    CleanupAgent agent{*settings};
    PhotoSorter photos;
    MailScanner mail{*settings};
    RecipeBook recipes{TestSupport::makeFolder(QStringLiteral("buch")) + QStringLiteral("/Rezepte")};
    BrowserModel model{TestSupport::makeFolder(QStringLiteral("ordner"))};
    std::unique_ptr<AgentView> view;

    AgentView& show(const QSize& size = {900, 640})
    {
        view = std::make_unique<AgentView>(model, agent, photos, mail, recipes);
        view->resize(size);
        view->show();
        return *view;
    }

    ~AgentViewFixture() { view.reset(); }
};
