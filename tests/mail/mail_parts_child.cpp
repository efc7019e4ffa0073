// The attachments of a mail file as both readers of the mail store library read them,
// for the test that compares them. Prints which reader a scan takes for the mail
// ("einfach" for the plain reader, else "GMime"), then each reader's attachments, a
// line each: the reader, the name, the size and the SHA-256 of the contents.
//
//   mail_parts_child FILE
#include "mail/MailParts.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

void print(const char* reader, const QList<MailParts::Attachment>& attachments)
{
    for (const MailParts::Attachment& attachment : attachments) {
        const QByteArray digest = QCryptographicHash::hash(attachment.content, QCryptographicHash::Sha256).toHex();
        std::printf("%s\t%s\t%lld\t%s\n", reader, attachment.name.toUtf8().constData(),
                    static_cast<long long>(attachment.content.size()), digest.constData());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray message = file.readAll();
    const std::optional<QList<MailParts::Attachment>> plain = MailParts::plainAttachments(message, true);
    std::printf("%s\n", plain ? "einfach" : "GMime");
    print("GMime", MailParts::gmimeAttachments(message, true));
    if (plain)
        print("einfach", *plain);
    // GMime and its table stay loaded to the end, as in the helper, which leaves them to
    // the system the same way.
    std::fflush(stdout);
    std::_Exit(0);
}
