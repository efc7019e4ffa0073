#include "platform/StandardCompare.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>

namespace StandardCompare {

QCollator collator()
{
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    return collator;
}

int compare(const QString& a, const QString& b)
{
    thread_local const QCollator perThread = collator();
    return perThread.compare(a, b);
}

namespace {

constexpr char16_t kFirstPlain = 0x20; // the blank
constexpr char16_t kLastPlain = 0x7e;  // the tilde
// Longer runs of digits are left to the collator, which splits very long numbers.
constexpr qsizetype kLongestNumber = 40;

// Each printable ASCII character's place in the collator's order: characters the
// collator holds equal ("a" and "A") share a place. The collator compares such names
// character by character on these places, except that a run of digits counts as one
// number by its value. So a run of digits is written as the digits' place, the number
// of digits without leading zeros, and the digits; two numbers compare by length
// first, then digit by digit, which is their value. The places are the collator's
// own, read once; should the digits not follow each other there with nothing between,
// no name is keyed this way.
struct Places {
    std::array<char, 128> of{};
    char number = 0;
};

std::optional<Places> readPlaces()
{
    const QCollator collator = StandardCompare::collator();
    std::vector<char16_t> characters;
    for (char16_t c = kFirstPlain; c <= kLastPlain; ++c)
        characters.push_back(c);
    auto text = [](char16_t c) { return QString(QChar(c)); };
    std::sort(characters.begin(), characters.end(),
              [&](char16_t a, char16_t b) { return collator.compare(text(a), text(b)) < 0; });
    Places places;
    int place = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (i == 0 || collator.compare(text(characters[i - 1]), text(characters[i])) != 0)
            ++place;
        places.of[characters[i]] = char(place);
    }
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (places.of[digit] != places.of[digit - 1] + 1)
            return std::nullopt;
    }
    for (char16_t c = kFirstPlain; c <= kLastPlain; ++c) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && places.of[c] >= places.of[u'0'] && places.of[c] <= places.of[u'9'])
            return std::nullopt;
    }
    places.number = places.of[u'0'];
    return places;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool appendPlainKey(QStringView name, std::string& key)
{
    static const std::optional<Places> places = readPlaces();
    if (!places)
        return false;
    const size_t start = key.size();
    const qsizetype length = name.size();
    const char16_t* text = name.utf16();
    for (qsizetype i = 0; i < length;) {
        const char16_t c = text[i];
        if (c < kFirstPlain || c > kLastPlain) {
            key.resize(start);
            return false;
        }
        if (!isDigit(c)) {
            key.push_back(places->of[c]);
            ++i;
            continue;
        }
        qsizetype first = i; // the first digit past leading zeros
        while (first < length && text[first] == u'0')
            ++first;
        qsizetype end = first;
        while (end < length && isDigit(text[end]))
            ++end;
        if (end - first > kLongestNumber) {
            key.resize(start);
            return false;
        }
        key.push_back(places->number);
        key.push_back(char(end - first));
        for (qsizetype d = first; d < end; ++d)
            key.push_back(char(text[d] - u'0' + 1));
        i = end;
    }
    return true;
}

} // namespace StandardCompare
