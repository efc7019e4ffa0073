#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Pictures for the classifier's tests, drawn in the test instead of kept as files:
// photographs without any text (facades with rows of windows, foliage, cobbles,
// water, railings, market awnings, tiles, sunsets, sensor noise), the kinds of
// picture whose edges a text reader takes for letters; and receipts, invoices and a
// letter as a phone photographs them: paper on a table, turned a little, slightly
// out of focus, lit unevenly, with sensor noise and JPEG's losses. Each picture is
// the same for the same kind and seed. Needs a QGuiApplication (fonts).
namespace PictureFixtures {

// The kinds of photograph without text.
QStringList sceneKinds();
// A photograph without text of the kind, about 1600 × 1200 pixels.
QImage scene(const QString& kind, int seed);

// The kinds of photographed paper with text.
QStringList paperKinds();
// A photograph of a receipt (one of them of food only), an invoice or a letter, about
// 1200 × 1600 pixels.
QImage paper(const QString& kind, int seed);

// A supermarket receipt in a phone's whole picture (3000 × 4000 pixels), as a hand
// holds the phone: the paper turned by the angle in degrees and filling that share of
// the picture's height, then blurred by about blur pixels more and given grain of
// that amount.
QImage turnedReceipt(int seed, double degrees, double fill, double blur, int grain);

// A screenshot of a desktop program: window, menus, lists of text.
QImage screenshot(QSize size);

// The picture after a round trip through JPEG at the quality a phone writes.
QImage asJpeg(const QImage& picture, int quality = 88);

} // namespace PictureFixtures
