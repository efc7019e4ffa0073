#pragma once

#include "core/KeptFolders.h"
#include "core/MediaItem.h"
#include "platform/Expected.h"
#include "platform/RunningWork.h"
#include "platform/WorkLocks.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// One recipe read back from its recipe text file. Only RecipeBook::parse() makes them;
// the text file is the recipe's identity in lists.
struct Recipe {
    QString textFile;
    // The picture named by the file's "Bild: " line, in the text file's folder; it need
    // not exist. Nothing when the file names none, or names something that is no plain
    // file name there.
    std::optional<QString> image;
    QString title;
    QString category;
    QString time;
    QStringList ingredients;
    // The preparation lines joined by "\n".
    QString steps;
    // The whole text of the file, for the search.
    QString fullText;

    const QString& id() const { return textFile; }

    // True when every blank-separated word of the query occurs in the file's text,
    // letter case ignored, accents and umlauts not; a query without words matches.
    bool matches(const QString& query) const;

    friend bool operator==(const Recipe&, const Recipe&) = default;
};

size_t qHash(const Recipe& recipe, size_t seed = 0);

// The recipe book: every filed recipe kept as a picture and a Markdown text in a folder
// per category below the recipe folder, with an overview file at its top. There is no
// index: the list is always read back from the text files. The book lives on the main
// thread; the statics touch no instance state and run on any thread. It also reads
// recipe photos (recognition), extracts their fields and files them.
class RecipeBook final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecipeBook)
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QList<Recipe> recipes READ recipes NOTIFY recipesChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    // The extracted recipe that the filing writes.
    struct Parsed {
        QString title;
        QString category;
        QString time;
        QStringList ingredients;
        QString steps;

        friend bool operator==(const Parsed&, const Parsed&) = default;
    };

    using Progress = std::function<void(const QString& text)>;

    // The process-wide recipe book over the folder stored under "recipeFolder", else
    // the default folder.
    static RecipeBook& shared();

    // A book over the given recipe folder (the process-wide one and tests).
    explicit RecipeBook(const QString& folder, QObject* parent = nullptr);

    // "Rezepte" in "Eigene Dateien" when that exists, else in Documents (not created).
    static QString defaultFolder();
    // The 17 categories the extraction chooses from, "Frühstück" to "Sonstiges".
    static const QStringList& categories();
    // True when filed recipes are sorted by their category: only an on-device language
    // model reads it, and without one every recipe goes to "Sonstiges". Texts that
    // promise the sorting ask this first.
    static bool sortsByCategory();
    // The name of the overview file at the top of a recipe folder.
    static QString overviewName();

    const QString& folder() const { return m_folder; }
    // Stores the path under "recipeFolder"; nothing is reloaded.
    void setFolder(const QString& folder);
    // The loaded recipes, sorted by title; empty until the first load().
    const QList<Recipe>& recipes() const { return m_recipes; }
    // "Noch keine Rezepte in Kochbuch." ("Noch keine Rezepte." for a folder named
    // "Rezepte") or "3 Rezepte" after a load; empty before.
    const QString& status() const { return m_status; }

    // Reads the recipe folder afresh and publishes recipes and status, both announced on
    // every load. A local folder is read at once; a folder on a network volume is read
    // on a worker and published when done (a later load wins over an earlier one).
    void load();

    // Files the photos into a recipe folder: per photo a JPEG picture and a recipe text
    // file in its category folder; photos filed there before are skipped, and so are
    // pictures of the same content filed there from elsewhere (a folder's photo added
    // to the Photos library). The work runs
    // on a worker; progress gets one text per photo, in order, on the main thread. At
    // the end the overview is rewritten and the book reloaded; the future then gives the
    // number of photos filed. patience is the one wait of the request the filing belongs
    // to for folders another process holds (the filing's own without one); once it has
    // run out, the photos left are not filed. While it runs the filing is registered as
    // the user's work under way (RunningWork); stopped there, or once stop is set, it
    // files no further photo and ends as usual, the overview rewritten.
    QFuture<int> file(const QList<MediaItem>& items, const QString& folder, Progress progress,
                      std::shared_ptr<WorkLocks::Patience> patience = {},
                      std::shared_ptr<const std::atomic_bool> stop = {});

    // The files of the format.

    // One recipe text file read back; nothing when it cannot be read as UTF-8.
    static std::optional<Recipe> parse(const QString& path);
    // The recipe text files below a folder ("*.md" outside hidden folders, without the
    // overview), in walking order; links are not followed.
    static QStringList textFiles(const QString& root);
    // The IDs named in the "ID: " lines of the text files below a folder: the recipe
    // IDs, and the picture IDs of recipes filed with one; the recognised text after
    // "---" names none.
    static QSet<QString> existingIDs(const QString& root);
    // What a recipe text file holds of an extracted recipe, exactly as parse() reads it
    // back: one-line fields without line breaks or other control characters (a tab
    // stays) and without blanks at their ends; no empty ingredients; steps as trimmed,
    // non-empty lines, each that would read as a field of the file escaped (see
    // escapedSteps); a lone half of a surrogate pair as U+FFFD; an empty title
    // "Rezept", an empty category "Sonstiges".
    static Parsed storable(Parsed recipe);
    // The steps with every line that would read as a field or section of the file
    // ("# …", "Bild: …", "Zutaten:", "---" …) led by a zero-width space, so it stays a
    // step line and still reads the same.
    static QString escapedSteps(const QString& steps);
    // The text of a recipe text file, of the storable form of the recipe. A picture ID
    // stands in an "ID: " line of its own after the recipe ID.
    static QString recipeText(const Parsed& recipe, const std::optional<QDate>& saved, const QString& pictureName,
                              const QString& id, const QString& recognized,
                              const std::optional<QString>& pictureID = std::nullopt);
    // The text of the overview file for these recipes.
    static QString overviewText(QList<Recipe> recipes);
    // Rewrites the overview file of a folder from its text files; a folder without
    // recipes keeps its old overview. Failures are ignored.
    static void writeOverview(const QString& folder);
    // A name usable as a file or folder name: no "/" and the like, no line breaks or
    // other control characters, no leading dot, at
    // most 70 characters and short enough in bytes for the file system; "Rezept" when
    // nothing stays.
    static QString safe(const QString& name);
    // 16 lowercase hexadecimal digits of the text's SHA-256: the same in every run.
    static QString shortHash(const QString& text);
    // The plain order of texts: canonically equal texts are equal, else the code points
    // decide. <0, 0 or >0.
    static int plainOrder(const QString& a, const QString& b);

    // Recognition.

    // The 40 lower-case keywords of recipe texts.
    static const QStringList& markers();
    // True when the text reads like a recipe: set out as one (TextBuild: ingredient
    // lines with a heading or a method), or four keywords, or two or three with more
    // than two quantities such as "200g"; never for a receipt.
    static bool looksLikeRecipe(const QString& text);
    // True when the text has the build of a till's receipt or a bill, its signs weighed
    // against a recipe's (TextBuild): amounts at the line ends, a total, a payment, tax
    // letters or a tax line, a till's number, a date with a time, a shop's header.
    // Weights and volumes ("0,25 kg", "Fett 8,20 g") are no amounts.
    static bool looksLikeReceipt(const QString& text);
    // Both in one reading of the text: a receipt, a recipe or neither.
    enum class TextKind { receipt, recipe, other };
    static TextKind kindOfText(const QString& text);
    // The text on a picture, lines joined by "\n"; "" when there is none. Slow: call on
    // a worker.
    static QString readText(const QImage& image);
    // The file an item's picture is read from: its own, else the one the asset lookup
    // names for its Photos asset; nothing without either.
    static std::optional<QString> pictureFile(const MediaItem& item);
    // What the item's picture holds, the same wherever it lies (a folder, the Photos
    // library): "sha256:" and the SHA-256 of its file. Nothing when the file cannot be
    // read. Reads the whole file: call on a worker.
    static std::optional<QString> pictureID(const MediaItem& item);
    // The item's picture, upright, at most kLargeSide pixels on its long side and never
    // enlarged; null when the item has no file or it cannot be read. An item with only a
    // Photos asset is read from the file the asset lookup names. Slow: call on a worker.
    static QImage largeImage(const MediaItem& item);
    // Where the file of a Photos asset lies, asked on any thread. The photo sorter
    // installs its library's lookup; without one, assets give no picture.
    using AssetFiles = std::function<std::optional<QString>(const QString& assetID)>;
    static void setAssetFiles(AssetFiles files);
    static constexpr int kLargeSide = 2400;

    // Extraction.

    // Title, category, time, ingredients and steps of a recipe text: from the language
    // model where there is one, else (and when it fails) from fixed patterns. Never
    // fails: the category is one of categories(), the title is not empty. Blocks while
    // the model answers: call on a worker.
    static Parsed describe(const QString& text);
    // The fixed patterns: a title and the ingredient lines; category "Sonstiges".
    static Parsed fallback(const QString& text);

    // Filing.

    // The picture as a JPEG at quality 88, written to a new file at path (an existing
    // file is never replaced); a failed write leaves no file.
    static Expected<void> writeJPEG(const QImage& image, const QString& path, WorkLocks::Patience* patience = nullptr);

Q_SIGNALS:
    void folderChanged();
    void recipesChanged();
    void statusChanged();

private:
    void publish(QList<Recipe> recipes, const QString& root);

    QString m_folder;
    QList<Recipe> m_recipes;
    QString m_status;
    quint64 m_loadGeneration = 0;
    // The filings under way, each registered until it has ended.
    std::map<quint64, RunningWork::Ticket> m_filings;
    quint64 m_nextFiling = 0;
    // The recipe folder is the book's: no cleanup takes it away.
    KeptFolders::Registration m_kept{[this] { return QStringList{m_folder}; }};
};
