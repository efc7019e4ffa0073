/*
 * Translates the agent window's areas and sheets into stable texts and back, and supplies the
 * German title and the symbol name of each area. The reverse lookups run through the arrays in the
 * header and compare with toText(), so each text is written down once. A new value therefore needs
 * its switch cases and its array entry.
 */
#include "agentui/AgentArea.h"

QString toText(AgentArea area)
{
    switch (area) {
    case AgentArea::cleanup: return QStringLiteral("cleanup");
    case AgentArea::photos: return QStringLiteral("photos");
    case AgentArea::receipts: return QStringLiteral("receipts");
    case AgentArea::projects: return QStringLiteral("projects");
    case AgentArea::history: return QStringLiteral("history");
    }
    // Reached only by a value outside the enumeration. Without a default case, the compiler can
    // warn when a new area is left out here.
    return {};
}

std::optional<AgentArea> agentAreaFromText(const QString& text)
{
    // The comparison is exact: "photos" gives the photos area, "Photos" gives nothing.
    for (AgentArea area : allAgentAreas)
        if (toText(area) == text)
            return area;
    return std::nullopt;
}

QString title(AgentArea area)
{
    switch (area) {
    case AgentArea::cleanup: return QStringLiteral("Aufräumen");
    case AgentArea::photos: return QStringLiteral("Fotos & Videos");
    case AgentArea::receipts: return QStringLiteral("Belege aus Mail");
    case AgentArea::projects: return QStringLiteral("Projekte");
    case AgentArea::history: return QStringLiteral("Verlauf");
    }
    return {};
}

QString icon(AgentArea area)
{
    switch (area) {
    case AgentArea::cleanup: return QStringLiteral("folder.badge.gearshape");
    case AgentArea::photos: return QStringLiteral("photo.on.rectangle.angled");
    case AgentArea::receipts: return QStringLiteral("doc.text.magnifyingglass");
    case AgentArea::projects: return QStringLiteral("hammer");
    case AgentArea::history: return QStringLiteral("clock.arrow.circlepath");
    }
    return {};
}

QString toText(AgentSheet sheet)
{
    switch (sheet) {
    case AgentSheet::cleanupRules: return QStringLiteral("cleanupRules");
    case AgentSheet::receiptRules: return QStringLiteral("receiptRules");
    case AgentSheet::settings: return QStringLiteral("settings");
    case AgentSheet::recipes: return QStringLiteral("recipes");
    }
    return {};
}

std::optional<AgentSheet> agentSheetFromText(const QString& text)
{
    // A sheet absent from allAgentSheets would never be found here, even with a text of its own.
    for (AgentSheet sheet : allAgentSheets)
        if (toText(sheet) == text)
            return sheet;
    return std::nullopt;
}
