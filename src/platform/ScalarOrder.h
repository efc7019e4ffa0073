#pragma once

#include <QString>

#include <algorithm>
#include <string>

// The plain text order of names and paths where no person reads the result: Unicode
// scalar values one after the other, with canonically equivalent spellings (a
// precomposed "ä" and "a" plus combining diaeresis) comparing equal. Case counts, so
// every capital ASCII letter comes before every small one.
namespace ScalarOrder {

// The key to sort by: the NFC form as a sequence of scalar values.
inline std::u32string key(const QString& text)
{
    const QList<uint> scalars = text.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(scalars.cbegin(), scalars.cend());
}

inline bool less(const QString& a, const QString& b)
{
    return key(a) < key(b);
}

// Sorts texts in place by that order, computing each key once.
inline void sort(QStringList& texts)
{
    std::vector<std::pair<std::u32string, QString>> keyed;
    keyed.reserve(size_t(texts.size()));
    for (QString& text : texts)
        keyed.emplace_back(key(text), std::move(text));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < texts.size(); ++i)
        texts[i] = std::move(keyed[size_t(i)].second);
}

} // namespace ScalarOrder
