#include "platform/ImageClassifier.h"

#include "platform/Graphemes.h"
#include "platform/TextRecognizer.h"

#include <QRegion>
#include <QRegularExpression>

#include <algorithm>

namespace ImageClassifier {
namespace {

// Labels at or below this confidence are not reported.
constexpr float kReported = 0.25f;
// A screenshot recognised by its file is as sure as this test gets.
constexpr float kScreenshot = 0.9f;
// A receipt is a column of many short lines, a good share of them with prices.
constexpr qsizetype kReceiptLines = 6;
constexpr double kReceiptPriceShare = 0.3;
constexpr double kReceiptMinCoverage = 0.08;

// The share of the picture that the text lines cover.
double coverage(const QList<TextRecognizer::Line>& lines, const QSize& size)
{
    if (size.isEmpty())
        return 0;
    QRegion covered;
    for (const TextRecognizer::Line& line : lines)
        covered += line.box.intersected(QRect(QPoint(0, 0), size));
    qint64 area = 0;
    for (const QRect& part : covered)
        area += qint64(part.width()) * part.height();
    return double(area) / (double(size.width()) * size.height());
}

bool hasPrice(const QString& line)
{
    static const QRegularExpression price(QStringLiteral("\\d[.,]\\d\\d(?!\\d)"));
    return price.match(line).hasMatch();
}

} // namespace

Observation observe(const QImage& picture, const std::optional<ImageMetadata::Facts>& file)
{
    Observation observation;
    if (file && ImageMetadata::looksLikeScreenshot(*file))
        observation.labels.append(Label{QStringLiteral("screenshot"), kScreenshot});

    const QList<TextRecognizer::Line> lines = TextRecognizer::lines(picture, TextRecognizer::Mode::fast);
    QString joined;
    qsizetype priced = 0;
    QRect block;
    for (const TextRecognizer::Line& line : lines) {
        joined += line.text;
        priced += hasPrice(line.text) ? 1 : 0;
        block |= line.box;
    }
    observation.characters = Graphemes::count(joined);

    // A page of text covers a third of the picture or more, a sign or a caption a few
    // hundredths: the share, doubled, is the confidence that it is a document.
    const double covered = coverage(lines, picture.size());
    const float document = float(std::min(0.95, covered * 2.0));
    if (document > kReported)
        observation.labels.append(Label{QStringLiteral("document"), document});

    // A receipt: many lines standing in a column taller than wide, with prices.
    if (lines.size() >= kReceiptLines && covered >= kReceiptMinCoverage && block.height() > block.width()) {
        const double share = double(priced) / double(lines.size());
        if (share >= kReceiptPriceShare) {
            const float receipt = float(std::min(0.95, 0.45 + share / 2.0));
            observation.labels.append(Label{QStringLiteral("receipt"), receipt});
        }
    }
    return observation;
}

} // namespace ImageClassifier
