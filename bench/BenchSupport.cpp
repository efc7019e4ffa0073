#include "BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <limits>

namespace Bench {

QString scratchFolder(const QString& name)
{
    QString base = qEnvironmentVariable("ORVALIS_BENCH_TMP");
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString path = base + QStringLiteral("/orvalis-bench/") + name;
    QDir().mkpath(path);
    return path;
}

double bestOf(int runs, const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void report(const QString& what, double oursMs, const QString& tool, double theirsMs)
{
    std::printf("%s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", qPrintable(what), oursMs, qPrintable(tool), theirsMs,
                theirsMs > 0 ? oursMs / theirsMs : 0.0);
    std::fflush(stdout);
}

} // namespace Bench
