#include "platform/TextRecognizer.h"

#include "platform/ImageClassifier.h"
#include "platform/ImageWork.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
    const QImage gray = ImageWork::converted(image, QImage::Format_Grayscale8);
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
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            const float degrees = it->Baseline(level, &x1, &y1, &x2, &y2) && x2 != x1
                                      ? float(std::atan2(double(y2 - y1), double(x2 - x1)) * 180.0 / M_PI)
                                      : 0.0f;
            take(found, it->Confidence(level), std::max(line, 0), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                 degrees);
        } while (it->Next(level));
    }
    api->Clear();
}

} // namespace

QList<Line> lines(const QImage& image, Mode mode)
{
    QList<Line> found;
    recognise(image, mode, 0, tesseract::RIL_TEXTLINE,
              [&](const QString& text, float, int, const QRect& box, float) { found.append(Line{text, box}); });
    return found;
}

QList<Word> words(const QImage& image, Mode mode, int deadlineMs)
{
    QList<Word> found;
    recognise(image, mode, deadlineMs, tesseract::RIL_WORD,
              [&](const QString& text, float confidence, int line, const QRect& box, float degrees) {
                  found.append(Word{text, confidence, line, box, degrees});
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

// The umlaut of an a, o or u (small or capital); 0 for any other letter.
char16_t umlautOf(QChar letter)
{
    switch (letter.unicode()) {
    case u'a': return u'ä';
    case u'o': return u'ö';
    case u'u': return u'ü';
    case u'A': return u'Ä';
    case u'O': return u'Ö';
    case u'U': return u'Ü';
    default: return 0;
    }
}

// The forms of the word (its letters only) with one of its a, o or u as an umlaut that
// a dictionary knows ("Öl" for "Ol", "Äpfel" for "Apfel", "Möhren" for "Mohren").
QStringList umlautForms(const QString& core)
{
    QStringList forms;
    if (core.size() < 2)
        return forms;
    for (qsizetype i = 0; i < core.size(); ++i) {
        const char16_t umlaut = umlautOf(core.at(i));
        if (umlaut == 0)
            continue;
        QString form = core;
        form[i] = QChar(umlaut);
        if (ImageClassifier::isKnownWord(form))
            forms.append(form);
    }
    return forms;
}

// Whites out what belongs to the word's neighbours in the part copied in around it:
// print that reaches the part's edge (the next word's first letter, a card's edge) and
// print beside the word's rows that is wider than the word is high (a band's border
// above a title). Single-line reading takes either for a line of its own, while the
// dots of an umlaut above the word are small and stay.
void wipeNeighbours(QImage& image, const QRect& copied, int top, int bottom)
{
    constexpr int kInk = 180;
    const int height = std::max(1, bottom - top + 1);
    std::vector<uchar> seen(size_t(image.width()) * size_t(image.height()), 0);
    std::vector<QPoint> part;
    std::vector<QPoint> open;
    for (int y = copied.top(); y <= copied.bottom(); ++y)
        for (int x = copied.left(); x <= copied.right(); ++x) {
            uchar& mark = seen[size_t(y) * size_t(image.width()) + size_t(x)];
            if (mark || image.constScanLine(y)[x] >= kInk)
                continue;
            // One piece of print, gathered whole.
            part.clear();
            mark = 1;
            open.push_back(QPoint(x, y));
            QRect extent(x, y, 1, 1);
            while (!open.empty()) {
                const QPoint at = open.back();
                open.pop_back();
                part.push_back(at);
                extent |= QRect(at, QSize(1, 1));
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint next = at + step;
                    if (!copied.contains(next))
                        continue;
                    uchar& nextMark = seen[size_t(next.y()) * size_t(image.width()) + size_t(next.x())];
                    if (!nextMark && image.constScanLine(next.y())[next.x()] < kInk) {
                        nextMark = 1;
                        open.push_back(next);
                    }
                }
            }
            const bool atEdge = extent.left() == copied.left() || extent.right() == copied.right()
                                || extent.top() == copied.top() || extent.bottom() == copied.bottom();
            const bool besideRows = extent.bottom() < top || extent.top() > bottom;
            if (atEdge || (besideRows && extent.width() > height))
                for (const QPoint at : part)
                    image.scanLine(at.y())[at.x()] = 255;
        }
}

// The word in the box read again on its own with German data, with room above for the
// dots of an umlaut and a white margin around, its neighbours wiped and its line turned
// level: read as one line, a word that rises or falls is read as noise.
QString germanReading(const QImage& gray, const QRect& box, float degrees)
{
    tesseract::TessBaseAPI* api = engine(Use::germanWord);
    if (!api || box.isEmpty())
        return {};
    const int h = box.height();
    const QRect around = box.adjusted(-h / 3, -h * 3 / 5, h / 3, h / 5) & gray.rect();
    const double turn = std::abs(std::sin(degrees * M_PI / 180.0));
    const int margin = h / 2 + int(around.width() * turn / 2);
    QImage word(around.size() + QSize(h, 2 * margin), QImage::Format_Grayscale8);
    word.fill(255);
    for (int y = 0; y < around.height(); ++y)
        std::memcpy(word.scanLine(y + margin) + h / 2, gray.constScanLine(around.top() + y) + around.left(),
                    size_t(around.width()));
    const QPoint offset = QPoint(h / 2, margin) - around.topLeft();
    wipeNeighbours(word, QRect(QPoint(h / 2, margin), around.size()), box.top() + offset.y(), box.bottom() + offset.y());
    if (std::abs(degrees) >= 1)
        word = ImageWork::turned(word, -degrees, 255);
    // Read as one line, the faint rest of a border or a shadow around the word is taken
    // for print unless it is white: what is lighter than print is made so.
    constexpr int kPaper = 150;
    for (int y = 0; y < word.height(); ++y) {
        uchar* line = word.scanLine(y);
        for (int x = 0; x < word.width(); ++x)
            if (line[x] >= kPaper)
                line[x] = 255;
    }
    api->SetImage(word.constBits(), word.width(), word.height(), 1, int(word.bytesPerLine()));
    api->SetSourceResolution(300);
    std::unique_ptr<char[]> text(api->GetUTF8Text());
    api->Clear();
    return text ? QString::fromUtf8(text.get()).trimmed() : QString();
}

// Whether the German reading of the word is worth asking for its umlauts: a
// dictionary knows an umlaut form of it, or it begins with a capital A, O or U and the
// dictionary does not know it as read ("Uberbackene", "Alplermagronen"): a title's
// first capital is where the English data drops the dots most, and the dictionaries
// know few of the dishes' names.
bool worthAGermanReading(const QString& core, const QStringList& forms)
{
    if (!forms.isEmpty())
        return true;
    if (core.size() < 3)
        return false;
    const QChar first = core.at(0);
    return (first == u'A' || first == u'O' || first == u'U') && !ImageClassifier::isKnownWord(core);
}

// The word as read with the umlauts the German reading sees on its a, o and u, where
// the two readings stand letter for letter (the German one may misread another letter:
// "Älptermagronen" for "Alplermagronen" gives "Älplermagronen"); the word unchanged
// where they do not, or where most letters differ.
QString withGermanUmlauts(const QString& core, const QString& german)
{
    // The German reading may have taken a mark beside the word for a word of its own.
    for (const QString& read : german.split(u' ', Qt::SkipEmptyParts)) {
        const QString piece = letters(read);
        if (piece.size() != core.size())
            continue;
        QString merged = core;
        qsizetype same = 0;
        for (qsizetype i = 0; i < core.size(); ++i) {
            // The German reading may mistake a small letter for its capital ("öl" for
            // "Öl"): the case is the first reading's, the dots the German one's.
            const QChar g = piece.at(i).toLower();
            const char16_t umlaut = umlautOf(core.at(i));
            if (g == core.at(i).toLower()) {
                ++same;
            } else if (umlaut != 0 && g == QChar(umlaut).toLower()) {
                ++same;
                merged[i] = QChar(umlaut);
            }
        }
        // Few letters in common: the German reading read something else.
        if (same * 3 >= core.size() * 2)
            return merged;
    }
    return core;
}

// Whether a line read holds real text: a word a dictionary knows, a long word or a
// number, each read with some confidence. What the reader takes from a table's grain,
// a card's edge or a band's border ("BE _", "au = —_", "1 ——_") holds none.
bool holdsText(const QList<Word>& line)
{
    for (const Word& word : line) {
        const bool digits = std::any_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isDigit(); });
        if (digits && word.confidence >= 60)
            return true;
        const QString core = letters(word.text);
        if (core.size() >= 4 && word.confidence >= 80)
            return true;
        if (core.size() >= 2 && word.confidence >= 50 && ImageClassifier::isKnownWord(core))
            return true;
    }
    return false;
}

// The line without what stands far off at its start or its end and holds no real text
// of its own: the grain of a table or the end of a band the reader ran into the line,
// a lone sign beyond a card's edge. Words of a line stand a few letters apart, so a
// gap of more than kFarOff times the height of the line's words parts it.
QList<Word> withoutFarEnds(const QList<Word>& line)
{
    constexpr int kFarOff = 2;
    if (line.size() < 2)
        return line;
    QList<int> heights;
    for (const Word& word : line)
        heights.append(word.box.height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int far = kFarOff * heights.at(heights.size() / 2);
    QList<QList<Word>> parts{{line.first()}};
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line.at(i).box.left() - line.at(i - 1).box.right() > far)
            parts.append(QList<Word>());
        parts.last().append(line.at(i));
    }
    const auto noise = [](const QList<Word>& part) {
        return !holdsText(part) || (part.size() == 1 && part.first().text.size() == 1);
    };
    while (parts.size() > 1 && noise(parts.first()))
        parts.removeFirst();
    while (parts.size() > 1 && noise(parts.last()))
        parts.removeLast();
    QList<Word> kept;
    for (const QList<Word>& part : std::as_const(parts))
        kept.append(part);
    return kept;
}

// A word of marks only ("|", "]", "©", "“"): what the reader makes of a bullet, a
// bar or a card's edge. The list marks a text may carry ("-", "•", "·") are kept.
bool isMarks(const QString& word)
{
    return std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }) && word != u"-"
           && word != u"•" && word != u"·";
}

bool isBar(const QString& word)
{
    return word == u"|" || word == u"]" || word == u"[" || word == u"¦" || word == u"l" || word == u"I" || word == u"ı";
}

// The line without the bullets, bars and marks the reader puts before it ("| 400 g
// Mehl", "] 2 Eier", "“250g Mehl", "e Zubereitung", "l 1 TL Salz") or a bar after it.
QString withoutStrayMarks(QStringList words)
{
    for (int passes = 0; passes < 2 && words.size() > 1; ++passes) {
        const QString& first = words.first();
        const QString& next = words.at(1);
        const bool beforeNumber = !next.isEmpty() && next.at(0).isDigit();
        const bool beforeCapital = !next.isEmpty() && next.at(0).isUpper();
        const bool loneLetter = first.size() == 1 && first.at(0).isLower() && (beforeNumber || beforeCapital);
        if (isMarks(first) || (isBar(first) && beforeNumber) || loneLetter)
            words.removeFirst();
        else
            break;
    }
    if (!words.isEmpty()) {
        // Marks or a bullet's letter written on a quantity ("“250g", "„400", "a2
        // Zwiebeln"): an opening quote never stands before a number, nor a word of one
        // small letter.
        QString& first = words.first();
        qsizetype marks = 0;
        while (marks < first.size() && !first.at(marks).isLetterOrNumber() && first.at(marks) != u'-'
               && first.at(marks) != u'+' && first.at(marks) != u'(')
            ++marks;
        const bool letter = marks + 1 < first.size() && (first.at(marks).isLower() || isBar(first.mid(marks, 1)))
                            && first.at(marks + 1).isDigit() && words.size() > 1;
        if (letter)
            ++marks;
        if (marks > 0 && marks < first.size() && first.at(marks).isDigit())
            first.remove(0, marks);
    }
    while (words.size() > 1 && (isBar(words.last()) && words.last() != u"l" && words.last() != u"I"))
        words.removeLast();
    return words.size() == 1 && isMarks(words.first()) ? QString() : words.join(u' ');
}

} // namespace

QString read(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage gray = ImageWork::converted(image, QImage::Format_Grayscale8);
    QList<QList<Word>> byLine;
    int line = -1;
    for (Word word : words(gray, Mode::accurate)) {
        // English data reads an umlaut without its dots wherever the word without
        // them is as likely ("Ol", "Apfel", "Mohren", a title's "Uberbackene"): such a
        // word is taken with its umlauts where the German reading of it alone sees them
        // and, where a dictionary knows an umlaut form, that form is the one seen.
        const QString core = letters(word.text);
        const QStringList forms = umlautForms(core);
        if (worthAGermanReading(core, forms)) {
            CLocaleScope scope;
            const QString german = withGermanUmlauts(core, germanReading(gray, word.box, word.degrees));
            if (german != core && (forms.isEmpty() || forms.contains(german)))
                word.text.replace(word.text.indexOf(core), core.size(), german);
        }
        if (word.line != line) {
            byLine.append(QList<Word>());
            line = word.line;
        }
        byLine.last().append(word);
    }
    QStringList texts;
    for (QList<Word>& found : byLine) {
        found = withoutFarEnds(found);
        if (!holdsText(found))
            continue;
        QStringList parts;
        for (const Word& word : std::as_const(found))
            parts.append(word.text);
        if (const QString text = withoutStrayMarks(parts); !text.isEmpty())
            texts.append(text);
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
