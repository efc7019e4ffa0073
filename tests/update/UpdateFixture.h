#pragma once

#include "core/Edition.h"
#include "platform/FileTree.h"
#include "update/SignedList.h"
#include "update/UpdateArchive.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

// Program folders and updates for the install tests: a program folder holds Info.json,
// a stand-in program bin/kelvora that writes "<tag>:<its own path>" into a marker file
// when started, and (for a new version) the swap helper that was built with the tests.
namespace UpdateFixture {

// One release key per test program, made once.
inline const SignedList::KeyPair& releaseKeys()
{
    static const SignedList::KeyPair keys = *SignedList::makeKeys();
    return keys;
}

inline QByteArray info(const QByteArray& build, const QByteArray& identifier = "de.kelvora.Kelvora")
{
    return R"({"identifier": ")" + identifier + R"(", "build": ")" + build + R"(", "version": "1.)" + build + R"("})";
}

// The program folder "<parent>/<appName>".
inline QString makeProgram(const QString& parent, const QByteArray& infoText, const QString& tag, const QString& marker,
                           bool withHelper)
{
    const QString folder = parent + QLatin1Char('/') + Edition::appName();
    TestSupport::writeFile(folder + QStringLiteral("/Info.json"), infoText);
    // The marker appears whole: written under another name, then renamed, so a test that
    // sees it reads all of it.
    const QByteArray target = QFile::encodeName(marker);
    const QString program = TestSupport::writeFile(folder + QStringLiteral("/bin/kelvora"),
                                                   "#!/bin/sh\nprintf '%s:%s' '" + tag.toUtf8() + "' \"$0\" > '" + target
                                                       + ".teil' && mv '" + target + ".teil' '" + target + "'\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    TestSupport::writeFile(folder + QStringLiteral("/lib/libkelvora.so.1"), "ELF " + tag.toUtf8());
    QFile::link(QStringLiteral("libkelvora.so.1"), folder + QStringLiteral("/lib/libkelvora.so"));
    if (withHelper)
        QFile::copy(QStringLiteral(ORVALIS_SWAP_CLI), folder + QStringLiteral("/bin/orvalis-swap"));
    return folder;
}

// Changes a signed folder afterwards, as someone tampering with an update would.
inline void tamper(const QString& folder)
{
    TestSupport::writeFile(folder + QStringLiteral("/lib/libkelvora.so.1"), "ELF böse");
}

// A process that stands in for the running program: the swap waits for its end.
struct RunningProgram {
    QProcess process;
    RunningProgram()
    {
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        process.waitForStarted();
    }
    ~RunningProgram() { quit(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    qint64 pid() const { return process.processId(); }
    void quit()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// The entries beside a program folder, hidden ones included.
inline QStringList besides(const QString& parent)
{
    return QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets an entry's mode in the central directory of a ZIP archive, where the unpacker
// reads it: how a device node gets into an archive that no writer would make.
inline bool setModeInArchive(const QString& zip, const QByteArray& name, quint32 mode)
{
    QFile file(zip);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        const auto u16 = [&](qsizetype offset) {
            return quint16(quint8(bytes[at + offset]) | quint8(bytes[at + offset + 1]) << 8);
        };
        if (bytes.mid(at + 46, u16(28)) != name)
            continue;
        const quint32 attributes = mode << 16;
        for (int i = 0; i < 4; ++i)
            bytes[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
        file.seek(0);
        return file.write(bytes) == bytes.size();
    }
    return false;
}

} // namespace UpdateFixture
