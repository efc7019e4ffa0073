// Signs releases of the program:
//   orvalis-sign keys <private-key-file>        makes a key pair, writes the private
//                                               key (only the user may read it) and
//                                               prints the public key
//   orvalis-sign folder <folder> <private-key-file>
//                                               writes the signed list of a program folder
// Private keys belong in a safe place of the person who signs releases, never in the
// repository.
#include "update/SignedList.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    QTextStream(stderr) << "orvalis-sign: " << text << '\n';
    return 1;
}

int usage()
{
    return fail(QStringLiteral("Aufruf: orvalis-sign keys <privater-schlüssel> | folder <ordner> <privater-schlüssel>"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QStringLiteral("keys")) {
        const Expected<SignedList::KeyPair> keys = SignedList::makeKeys();
        if (!keys)
            return fail(keys.errorText());
        // Never replaces a key: a lost release key cannot be made again.
        const int fd = ::open(QFile::encodeName(arguments[1]).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(QStringLiteral("Schlüsseldatei nicht angelegt: ") + arguments[1]);
        const QByteArray text = keys->privateKey + '\n';
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        if (::close(fd) != 0 || !written)
            return fail(QStringLiteral("Schlüsseldatei nicht geschrieben: ") + arguments[1]);
        std::fputs(QByteArray(keys->publicKey + '\n').constData(), stdout);
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == QStringLiteral("folder")) {
        QFile keyFile(arguments[2]);
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Schlüsseldatei nicht lesbar: ") + arguments[2]);
        const Expected<void> signedFolder = SignedList::sign(arguments[1], keyFile.read(4096));
        return signedFolder ? 0 : fail(signedFolder.errorText());
    }
    return usage();
}
