/*
 * Strict comparisons for sorting the scanner's lists: each decides by its first differing key and
 * returns false both ways on a tie.
 */
#include "mail/MailOrder.h"

#include "platform/Paths.h"
#include "platform/StandardCompare.h"

#include <limits>

namespace MailOrder {

namespace {

// A UTF-16 unit moved so that units compare in code point order: surrogates stand
// for code points above U+FFFF and so go above U+E000…U+FFFF.
char32_t codePointRank(char16_t unit)
{
    // U+E000…U+FFFF drop to 0xD800…0xF7FF, closing the gap the surrogates leave when they move up
    // to 0xF800…0xFFFF, so no two units share a rank.
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

} // namespace

bool nameBefore(const QString& a, const QString& b)
{
    const int order = StandardCompare::compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

bool mailboxBefore(const MailBoxRef& a, const MailBoxRef& b, const QHash<QString, int>& accountOrder)
{
    if (a.account != b.account) {
        // Two different accounts without a place tie here, whatever their mailbox names.
        constexpr int unknown = std::numeric_limits<int>::max();
        return accountOrder.value(a.account, unknown) < accountOrder.value(b.account, unknown);
    }
    if (a.isInbox() != b.isInbox())
        return a.isInbox();
    return nameBefore(a.name, b.name);
}

bool hitBefore(const MailHit& a, const MailHit& b)
{
    return a.date > b.date;
}

bool previewFileBefore(const QString& a, const QString& b)
{
    const QString left = Paths::fileName(a);
    const QString right = Paths::fileName(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = left.at(i).unicode();
        const char16_t y = right.at(i).unicode();
        // Only the first differing unit is ranked; equal ones cannot decide.
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    // One name begins the other: "a.pdf" goes before "a.pdf2".
    return left.size() < right.size();
}

} // namespace MailOrder
