#pragma once

#include "mail/MailRecords.h"

#include <QDate>
#include <QString>

#include <optional>

// How a receipt file is named before it is filed: from the issuer, total and date the
// language model reads off the first page of a PDF where a model is available, else
// from the sender's short name, the mail's subject and date. The functions block while
// the model works or the PDF is read: call them on a worker thread.
namespace MailNaming {

// What the model read off a receipt.
struct Extracted {
    QString company;
    QString amount;
    std::optional<QDate> date;
};

// The name of one receipt file and the overview row's facts.
struct Description {
    // The file name without its extension: no "/", ":" or control characters, no
    // blanks at the ends, at most maxNameBytes bytes of UTF-8.
    QString fileName;
    // The issuer: the model's, else the sender's short name.
    QString company;
    // The total as the model wrote it ("84,20 €"), else empty.
    QString amount;
    // The receipt date the model gave.
    std::optional<QDate> date;
};

// The longest file name (without extension) filing makes; leaves room for the
// extension and a collision number within the file system's 255 bytes.
inline constexpr qsizetype maxNameBytes = 200;

// The instructions and the prompt of a request to the model.
QString instructions();
QString prompt(const QString& text, const QString& subject, const QString& sender);

// The first page of a receipt's text read by the model; nothing when no model is
// available, the request fails or the answer has not the form "Firma | Betrag | Datum".
std::optional<Extracted> extract(const QString& text, const QString& subject, const QString& sender);
// The answer of the model read: its first line cut at "|".
std::optional<Extracted> readAnswer(const QString& answer);
// A date of the model's answer: "yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy" or "dd.MM.yy"
// (as 20yy), the first form that reads it.
std::optional<QDate> readDate(const QString& text);

// The day a receipt is filed under: the given date, else the day the mail arrived in
// local time.
QDate receiptDay(const std::optional<QDate>& date, const QDateTime& received);

// Describes the attachment file at path of the hit. Only a PDF is read, only with
// aiNaming on and only when the model is available.
Description describe(const QString& path, const MailHit& hit, bool aiNaming);

// The file name for a day, company, amount and subject, cleaned as Description says.
QString fileName(const QDate& day, const QString& company, const QString& amount, const QString& subject);

} // namespace MailNaming
