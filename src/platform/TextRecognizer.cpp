#include "platform/TextRecognizer.h"

#include "platform/ImageClassifier.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The engines alive in the process, across all threads: each ends with the thread
// that made it.
std::atomic<int> living = 0;

void countEngine(int change)
{
    living += change;
}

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
            countEngine(-1);
        }
    }
};

// The engines of a thread: the two of the modes, and one with German data alone that
// reads single words again (the English data knows no umlauts).
enum class Use { accurate, fast, germanWord };

tesseract::TessBaseAPI* engine(Use use)
{
    thread_local Engine accurate;
    thread_local Engine fast;
    thread_local Engine germanWord;
    Engine& engine = use == Use::fast ? fast : use == Use::accurate ? accurate : germanWord;
    if (engine.api || engine.failed)
        return engine.api.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    int failed = 0;
    if (use == Use::germanWord) {
        failed = api->Init(nullptr, "deu", tesseract::OEM_LSTM_ONLY);
        if (failed == 0)
            api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    } else if (use == Use::fast) {
        // Without the word lists the engine neither loads nor consults them: it reads
        // characters as they look, so that a judge of the words sees them unmended.
        // German data also reads the umlauts of German receipts and letters.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
        std::vector<std::string> values{"0", "0"};
        failed = api->Init(nullptr, "deu", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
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
    countEngine(1);
    return engine.api.get();
}

} // namespace

namespace TextRecognizer {

namespace {

// How much longer than its processor time a limited run may take by the clock.
constexpr int kClockFactor = 30;

// The processor time the calling thread has used, in milliseconds.
qint64 threadMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A limit on the reading thread's processor time: a picture is read as far on a busy
// machine as on an idle one, where a limit on the clock would end it sooner the more
// else runs. The engine asks it between words.
struct WorkLimit {
    qint64 end = 0;

    static bool reached(void* limit, int)
    {
        return threadMilliseconds() >= static_cast<WorkLimit*>(limit)->end;
    }
};

// Runs the engine over the picture and hands each text line or word to take.
template <typename Take>
void recognise(const QImage& image, Mode mode, int deadlineMs, tesseract::PageIteratorLevel level, Take take)
{
    if (image.isNull())
        return;
    CLocaleScope scope;
    tesseract::TessBaseAPI* api = engine(mode == Mode::fast ? Use::fast : Use::accurate);
    if (!api)
        return;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api->SetSourceResolution(300);
    tesseract::ETEXT_DESC monitor;
    WorkLimit limit{threadMilliseconds() + deadlineMs};
    if (deadlineMs > 0) {
        monitor.cancel = &WorkLimit::reached;
        monitor.cancel_this = &limit;
        // The clock ends a run that gets no processor at all, far beyond the limit.
        monitor.set_deadline_msecs(deadlineMs * kClockFactor);
    }
    // A run stopped by its limit still leaves the words read until then.
    api->Recognize(deadlineMs > 0 ? &monitor : nullptr);
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        int line = -1;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                ++line;
            std::unique_ptr<char[]> text(it->GetUTF8Text(level));
            if (!text)
                continue;
            const QString found = QString::fromUtf8(text.get()).trimmed();
            if (found.isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            it->BoundingBox(level, &left, &top, &right, &bottom);
            take(found, it->Confidence(level), std::max(line, 0), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        } while (it->Next(level));
    }
    api->Clear();
}

} // namespace

QList<Line> lines(const QImage& image, Mode mode)
{
    QList<Line> found;
    recognise(image, mode, 0, tesseract::RIL_TEXTLINE,
              [&](const QString& text, float, int, const QRect& box) { found.append(Line{text, box}); });
    return found;
}

QList<Word> words(const QImage& image, Mode mode, int deadlineMs)
{
    QList<Word> found;
    recognise(image, mode, deadlineMs, tesseract::RIL_WORD,
              [&](const QString& text, float confidence, int line, const QRect& box) {
                  found.append(Word{text, confidence, line, box});
              });
    return found;
}

namespace {

// The word without what stands around it: quotes, brackets, stops and commas.
QString letters(const QString& word)
{
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && !word.at(from).isLetter())
        ++from;
    while (to > from && !word.at(to - 1).isLetter())
        --to;
    return word.mid(from, to - from);
}

// The forms of the word with one of its a, o or u (small or capital) as an umlaut
// that a dictionary knows ("Öl" for "Ol", "Äpfel" for "Apfel", "Möhren" for "Mohren").
QStringList umlautForms(const QString& word)
{
    QStringList forms;
    const QString core = letters(word);
    if (core.size() < 2)
        return forms;
    for (qsizetype i = 0; i < core.size(); ++i) {
        const char16_t c = core.at(i).unicode();
        const char16_t umlaut = c == u'a' ? u'ä' : c == u'o' ? u'ö' : c == u'u' ? u'ü'
                                : c == u'A' ? u'Ä' : c == u'O' ? u'Ö' : c == u'U' ? u'Ü' : 0;
        if (umlaut == 0)
            continue;
        QString form = core;
        form[i] = QChar(umlaut);
        if (ImageClassifier::isKnownWord(form))
            forms.append(form);
    }
    return forms;
}

// The word in the box read again on its own with German data, with room above for the
// dots of an umlaut and a white margin around.
QString germanReading(const QImage& gray, const QRect& box)
{
    tesseract::TessBaseAPI* api = engine(Use::germanWord);
    if (!api || box.isEmpty())
        return {};
    const int h = box.height();
    const QRect around = box.adjusted(-h / 3, -h * 3 / 5, h / 3, h / 5) & gray.rect();
    QImage word(around.size() + QSize(h, h), QImage::Format_Grayscale8);
    word.fill(255);
    for (int y = 0; y < around.height(); ++y)
        std::memcpy(word.scanLine(y + h / 2) + h / 2, gray.constScanLine(around.top() + y) + around.left(),
                    size_t(around.width()));
    api->SetImage(word.constBits(), word.width(), word.height(), 1, int(word.bytesPerLine()));
    api->SetSourceResolution(300);
    std::unique_ptr<char[]> text(api->GetUTF8Text());
    api->Clear();
    return text ? QString::fromUtf8(text.get()).trimmed() : QString();
}

} // namespace

QString read(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QStringList texts;
    int line = -1;
    for (Word word : words(gray, Mode::accurate)) {
        // English data reads an umlaut without its dots wherever the word without
        // them is as likely ("Ol", "Apfel", "Mohren"): such a word is taken with its
        // umlaut where the German reading of it alone sees one and a dictionary knows
        // the form.
        if (const QStringList forms = umlautForms(word.text); !forms.isEmpty()) {
            CLocaleScope scope;
            const QString german = letters(germanReading(gray, word.box));
            if (forms.contains(german)) {
                const QString core = letters(word.text);
                word.text.replace(word.text.indexOf(core), core.size(), german);
            }
        }
        if (word.line != line) {
            texts.append(word.text);
            line = word.line;
        } else {
            texts.last() += u' ' + word.text;
        }
    }
    return texts.join(u'\n');
}

int engines()
{
    return living;
}

OneThreadEach::OneThreadEach()
    : m_levels(omp_get_max_active_levels())
{
    // With no active level allowed, every parallel region of this thread runs on the
    // thread alone; the setting belongs to the calling thread only.
    omp_set_max_active_levels(0);
}

OneThreadEach::~OneThreadEach()
{
    omp_set_max_active_levels(m_levels);
}

} // namespace TextRecognizer
