#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// The program's one reader of text in pictures: Tesseract with its German and English
// data. Each worker thread keeps one engine for its life, so a run over many pictures
// starts the engine once per thread. Slow: call it on a worker, never on the main
// thread. Works whatever locale the process runs under.
namespace TextRecognizer {

// How the engine reads: with German and English data and their dictionaries (for
// text worth keeping), or quickly with German data and no dictionaries (for judging
// whether a picture holds real text; the words come as they look).
enum class Mode { accurate, fast };

// One recognised line and where it stands in the picture.
struct Line {
    QString text;
    QRect box;
};

// One recognised word, how sure the engine is of it (0 to 100), the number of its
// line in reading order, and how far its line is turned in the picture (degrees,
// positive where it falls to the right).
struct Word {
    QString text;
    float confidence = 0;
    int line = 0;
    QRect box;
    float degrees = 0;
};

// The recognised lines of the picture in reading order, empty ones left out; none
// when there is no text or the recognition fails.
QList<Line> lines(const QImage& image, Mode mode);

// The recognised words in reading order, empty ones left out. The engine stops after
// about deadlineMs milliseconds of the calling thread's processor time (0: no limit),
// so that a busy machine reads as much as an idle one, and gives what it read until
// then. Run it with TextRecognizer::OneThreadEach, so the work stays on this thread.
QList<Word> words(const QImage& image, Mode mode, int deadlineMs = 0);

// The accurate lines of real text joined by "\n" (no line feed at the end); "" when
// there is no text or the recognition fails. A word with an a, o or u whose umlaut
// form a dictionary knows, and a word the dictionaries do not know that begins with a
// capital A, O or U (a title's "Überbackene"), is read once more alone with German
// data (the English data knows no umlauts and reads "Öl" as "Ol"), and takes the
// umlauts where that reading sees them (the dictionary's form, where it knows one).
// Lines without a word read with some confidence (what a table's grain or a card's
// edge gives) are left out, and so is what stands far off at a line's start or end
// without such a word (grain run into a title); so are the bars, bullets and marks the
// reader puts before a line ("| 400 g Mehl", "] 2 Eier") and lone bars after it.
QString read(const QImage& image);

// How many engines the threads of the process hold. Each thread's engines end with the
// thread.
int engines();

// While one lives, the engine of the calling thread reads without a team of threads
// of its own. For passes that already keep every core busy with one picture each:
// teams on top of them only wait for each other.
class OneThreadEach final {
public:
    OneThreadEach();
    ~OneThreadEach();
    OneThreadEach(const OneThreadEach&) = delete;
    OneThreadEach& operator=(const OneThreadEach&) = delete;

private:
    int m_levels;
};

} // namespace TextRecognizer
