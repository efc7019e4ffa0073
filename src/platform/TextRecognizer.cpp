#include "platform/TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <clocale>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tesseract reads its data and parameters with the C library's number rules; under
// the German locale "0.5" would read as 0. The engine runs under the C locale for the
// calling thread only, so no other thread sees a change.
class CLocaleScope final {
public:
    CLocaleScope()
        : m_c(newlocale(LC_ALL_MASK, "C", nullptr))
        , m_previous(m_c ? uselocale(m_c) : nullptr)
    {
    }
    ~CLocaleScope()
    {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_c;
    locale_t m_previous;
};

struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool failed = false;

    ~Engine()
    {
        if (api) {
            CLocaleScope scope;
            api->End();
            api.reset();
        }
    }
};

tesseract::TessBaseAPI* engine(TextRecognizer::Mode mode)
{
    thread_local Engine accurate;
    thread_local Engine fast;
    Engine& engine = mode == TextRecognizer::Mode::fast ? fast : accurate;
    if (engine.api || engine.failed)
        return engine.api.get();
    // The engine asks for a team of threads per text line; let the runtime give fewer
    // when the machine is busy (other workers, other programs), or they spin idle.
    omp_set_dynamic(1);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    int failed = 0;
    if (mode == TextRecognizer::Mode::fast) {
        // Without the word lists the engine neither loads nor consults them: it reads
        // characters as they look, which is all a count of them needs.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
        std::vector<std::string> values{"0", "0"};
        failed = api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
    } else {
        failed = api->Init(nullptr, "deu+eng", tesseract::OEM_LSTM_ONLY);
    }
    if (failed != 0) {
        engine.failed = true;
        return nullptr;
    }
    // The engine's notes about resolution and empty pages are not ours to print.
    api->SetVariable("debug_file", "/dev/null");
    engine.api = std::move(api);
    return engine.api.get();
}

} // namespace

namespace TextRecognizer {

QList<Line> lines(const QImage& image, Mode mode)
{
    if (image.isNull())
        return {};
    CLocaleScope scope;
    tesseract::TessBaseAPI* api = engine(mode);
    if (!api)
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api->SetSourceResolution(300);
    QList<Line> found;
    if (api->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                if (line.isEmpty())
                    continue;
                int left = 0, top = 0, right = 0, bottom = 0;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
                found.append(Line{line, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api->Clear();
    return found;
}

QString read(const QImage& image)
{
    QStringList texts;
    for (const Line& line : lines(image, Mode::accurate))
        texts.append(line.text);
    return texts.join(u'\n');
}

} // namespace TextRecognizer
