#pragma once

#include <QFlags>
#include <QString>

#include <array>
#include <optional>

// File types by name, from the shared MIME database (by extension only: listings
// never read file contents). The German comment of a type is the "kind" shown in
// the browser. This is the program's one table of file types: the browser's
// categories, tidying and the cleanup agent's filters all ask it. Lookups are cached
// and safe from any thread.
namespace FileTypes {

// The German kind of a file name, e.g. "PDF-Dokument"; "Datei" when the type is
// unknown. Folders are "Ordner" and never need a lookup.
QString kind(const QString& fileName);

// The MIME type name for a file name ("application/octet-stream" when unknown).
QString mimeName(const QString& fileName);

// What the type of an extension is, as far as the program's categories and filters
// ask. A type may be several things at once (an SVG picture is also XML and text).
enum class Conformance : unsigned {
    Image = 1u << 0,
    Movie = 1u << 1,
    Audio = 1u << 2,
    Archive = 1u << 3,
    Pdf = 1u << 4,
    Presentation = 1u << 5,
    Spreadsheet = 1u << 6,
    // Anything a person reads as text: plain text, markup, source code, word documents.
    Text = 1u << 7,
    PlainText = 1u << 8,
    SourceCode = 1u << 9,
    Script = 1u << 10,
    Json = 1u << 11,
    Xml = 1u << 12,
    // Programs and installable packages (.deb, .rpm, .AppImage, .flatpakref, .exe …).
    Application = 1u << 13,
};
Q_DECLARE_FLAGS(Conformances, Conformance)

// The conformances of the type that a file-name extension names (without the dot,
// any case). Empty for an empty extension and for one no known type claims.
Conformances conformances(const QString& extension);

// The categories of files, named as the folders that tidying creates.
enum class Category { Bilder, Videos, Musik, Archive, Dokumente, Programme, Sonstiges };

inline constexpr std::array<Category, 7> allCategories{Category::Bilder,    Category::Videos,    Category::Musik,
                                                        Category::Archive,   Category::Dokumente, Category::Programme,
                                                        Category::Sonstiges};

// "Bilder", "Videos", "Musik", "Archive", "Dokumente", "Programme", "Sonstiges".
QString categoryName(Category category);
// The category of that exact name; nothing for any other text.
std::optional<Category> categoryFromName(const QString& name);

// The category of a file, decided by its lower-cased extension alone (the file is
// never opened). A name without extension is "Sonstiges", and so is a folder:
// folders have no type of their own here, whatever their name ends in.
Category category(const QString& fileName, bool isFolder = false);

} // namespace FileTypes

Q_DECLARE_OPERATORS_FOR_FLAGS(FileTypes::Conformances)
