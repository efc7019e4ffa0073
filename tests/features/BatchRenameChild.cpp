// A batch rename in a process of its own, for the tests that kill it half-way:
//   batch-rename-child [--ohne-tausch] STOP FOLDER/OLD NEW [FOLDER/OLD NEW …]
// renames the items as the sheet does and, once STOP moves are done (0: once a journal
// is written, which only a batch through hidden names writes; -1: while the first
// journal is being written), writes "angehalten" to its standard output and waits: the
// test kills it with SIGKILL, or writes a line to its input to let it go on. At the end
// it writes "fertig", or the batch's message. With --ohne-tausch the kernel refuses
// this process every exchange of two names (renameat2 with RENAME_EXCHANGE), as a file
// system without it does (network and FUSE file systems, exFAT), so that the batch goes
// through passing names.
//   batch-rename-child --start FOLDER
// does what the program's start does for batches an earlier run left unfinished, waits
// (a minute at most) until FOLDER holds no journal, then quits as the program does
// (waiting for its workers), and writes "fertig".
#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "platform/Background.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QStringList>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// A seccomp filter: renameat2 with RENAME_EXCHANGE in its flags fails with EINVAL.
bool refuseExchanges()
{
    constexpr unsigned flagsLow = offsetof(seccomp_data, args) + 4 * sizeof(__u64);
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsLow),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

void say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--start")) {
        BatchRename::settleAbandoned();
        const QDeadlineTimer patience(60'000);
        while (!QDir(arguments.value(1))
                    .entryList({QStringLiteral(".umbenennen-journal-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty()
               && !patience.hasExpired())
            QThread::msleep(10);
        Background::shutdown();
        say(QStringLiteral("fertig"));
        return 0;
    }
    if (arguments.value(0) == QLatin1String("--ohne-tausch")) {
        arguments.removeFirst();
        if (!refuseExchanges()) {
            std::perror("seccomp");
            return 2;
        }
    }
    const int stopAfter = arguments.value(0).toInt();
    QList<BatchRename::Planned> plan;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2)
        plan.append({arguments.at(i), arguments.at(i + 1)});
    const auto stop = [] {
        say(QStringLiteral("angehalten"));
        std::string line;
        if (!std::getline(std::cin, line))
            ::_exit(3); // the test went away
    };
    BatchRename::setMoveObserver([stopAfter, stop](int moves) {
        if (moves == stopAfter)
            stop();
    });
    if (stopAfter < 0)
        BatchRenameJournal::setWritingObserver(stop);
    const auto renamed = BatchRename::rename(plan);
    say(renamed ? QStringLiteral("fertig") : renamed.errorText());
    return renamed ? 0 : 1;
}
