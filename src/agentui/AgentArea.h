#pragma once

#include <QString>

#include <array>
#include <optional>

// The five areas of the agent window: what it shows below its header instead of the
// home page. The raw values are the texts of toText(); each area has the title and
// symbol that its home card and the header show.
enum class AgentArea { cleanup, photos, receipts, projects, history };

inline constexpr std::array<AgentArea, 5> allAgentAreas{AgentArea::cleanup, AgentArea::photos, AgentArea::receipts,
                                                        AgentArea::projects, AgentArea::history};

QString toText(AgentArea area);
// The area whose raw value is exactly this text; nothing for any other text.
std::optional<AgentArea> agentAreaFromText(const QString& text);
// "Aufräumen", "Fotos & Videos", "Belege aus Mail", "Projekte", "Verlauf".
QString title(AgentArea area);
// The symbol name.
QString icon(AgentArea area);

// The four sheets of the agent window, one open at a time.
enum class AgentSheet { cleanupRules, receiptRules, settings, recipes };

inline constexpr std::array<AgentSheet, 4> allAgentSheets{AgentSheet::cleanupRules, AgentSheet::receiptRules,
                                                          AgentSheet::settings, AgentSheet::recipes};

QString toText(AgentSheet sheet);
std::optional<AgentSheet> agentSheetFromText(const QString& text);
