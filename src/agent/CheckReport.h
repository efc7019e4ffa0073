#pragma once

#include "agent/AgentProposal.h"
#include "agent/FolderProfile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The check report that the agent writes for an outside assistant: the proposals for
// a folder and the folder's protection profile as Markdown, and the request that asks
// the assistant to read it. Names and paths come from the user's disk, so every one
// of them is escaped: none can end its line or its code span and pose as an
// instruction in the report or the request.
namespace CheckReport {

// Proposals beyond this many are counted in the heading but get no line.
inline constexpr qsizetype maxProposalLines = 500;

// The folder below the Documents folder that holds the reports.
QString folderName();
// The folder that holds the reports: folderName() in the user's own Documents
// folder, also in the demo edition.
QString reportsFolder();

// The proposals that concern the folder: those whose source is the folder or lies
// below it, in list order; all of them without a folder.
QList<AgentProposal> select(const QList<AgentProposal>& proposals, const std::optional<QString>& folder);

// "Pruefung-<folder name>-yyyy-MM-dd-HHmm.md" (local time), "Vorschlaege" in place of
// the folder name without a folder; cut to fit the file system's name limit.
QString fileName(const std::optional<QString>& folder, const QDateTime& now);

// The whole report for the selected proposals.
QString text(const std::optional<QString>& folder, const std::optional<FolderProfile>& profile,
             const QList<AgentProposal>& proposals);

// The request to paste into the assistant, naming the report and the folder.
QString request(const QString& reportPath, const std::optional<QString>& folder);

// A path or name as a Markdown code span that nothing inside can close: a longer fence
// when the text holds backticks, control characters and line separators written as
// "\u{000A}".
QString codeSpan(const QString& text);

// The desktop entry id of the assistant application, without ".desktop".
inline const QString assistantId = QStringLiteral("com.anthropic.claudefordesktop");

// Writes the report for the proposals of the folder (a standardized path; all of
// them without one) and its profile into the Documents folder, puts the request on
// the clipboard and opens the assistant, or shows the report where the assistant is
// not installed. A report that cannot be written is reported, and nothing else
// happens. The German status line of the outcome.
QString handOver(const std::optional<QString>& folder, const std::optional<FolderProfile>& profile,
                 const QList<AgentProposal>& proposals);

// Plain text for a line of the report: control characters and line separators written
// as "\u{000A}", backticks escaped.
QString plainText(const QString& text);

} // namespace CheckReport
