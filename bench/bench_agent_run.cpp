// The cleanup agent carrying out moves out of one folder and taking them back: 1,000
// and then 10,000 files of a folder of their own in the home, each a proposal to move
// it into a folder the run makes beside it, ticked and carried out, then the run undone
// from the history; against `mv` moving the same files there and back (one mv for all
// of them each way). A run over N items must cost linear time: the line is the time per
// step of 10,000 at most 1.2 times that of 1,000, for the execution and for the undo.
// The sizes take turns, three rounds of ten runs of 1,000 and one of 10,000, and each
// size keeps its best round, so that both are timed over as many steps and as long a
// while of the machine's load; the processor time per step is printed beside it. A
// run that does not leave every file where it should be measures nothing and fails.
//
// Usage: bench_agent_run [small [large]] (1000 and 10000 unless given).
#include "BenchSupport.h"

#include "agent/AgentSettings.h"
#include "agent/CleanupAgent.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct Timings {
    double executeMs = 0;
    double undoMs = 0;
    double mvMs = 0;
    double mvBackMs = 0;
    // Processor time of the whole process, all its threads.
    double executeCpuMs = 0;
    double undoCpuMs = 0;
};

qsizetype filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
}

// count small files of their own content in folder, made once.
QStringList fill(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList names;
    for (int n = 0; n < count; ++n) {
        names.append(QStringLiteral("Beleg %1.pdf").arg(n, 5, 10, QLatin1Char('0')));
        const QString path = folder + u'/' + names.last();
        if (!QFile::exists(path))
            Bench::writeFile(Paths::encode(path), Bench::seededContent(quint64(count) * 100000 + quint64(n), 256 + n % 512));
    }
    return names;
}

// Settings of the agent's own in which it scans only when asked.
std::unique_ptr<Defaults> quietSettings(const QString& folder)
{
    QFile::remove(folder + QStringLiteral("/agent.json"));
    auto defaults = std::make_unique<Defaults>(folder + QStringLiteral("/agent.json"));
    defaults->setValue(AgentSettings::intervalKey, 0);
    defaults->setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
    return defaults;
}

double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// One execution and its undo by a fresh agent, then mv there and back.
Timings runOnce(int count, const QString& home)
{
    const QString stack = home + QStringLiteral("/Stapel %1").arg(count);
    const QString filed = home + QStringLiteral("/Ablage %1").arg(count);
    const QStringList names = fill(stack, count);
    QDir(filed).removeRecursively();
    const std::unique_ptr<Defaults> settings = quietSettings(Bench::scratchFolder(QStringLiteral("settings")));
    CleanupAgent agent(*settings);
    Bench::await(agent.leftoversSettled());

    QList<AgentProposal> proposals;
    QSet<QUuid> chosen;
    for (const QString& name : names) {
        proposals.append(AgentProposal(AgentProposal::Kind::move, stack + u'/' + name, filed + u'/' + name,
                                       QStringLiteral("Beleg ablegen"), false));
        chosen.insert(proposals.last().id());
    }
    agent.setProposals(proposals);
    agent.setChosen(chosen);

    Timings timings;
    QElapsedTimer clock;
    double cpu = Bench::processCpuMs();
    clock.start();
    Bench::await(agent.executeChosen());
    timings.executeMs = msSince(clock);
    timings.executeCpuMs = Bench::processCpuMs() - cpu;
    const QString done = QString::number(count) + QStringLiteral(" erledigt.");
    if (agent.status() != done)
        Bench::failed(QStringLiteral("execution of %1 ended with „%2“").arg(count).arg(agent.status()));
    Bench::checkFound(QStringLiteral("files moved by %1 steps").arg(count), filesIn(filed), count);
    if (agent.history().isEmpty())
        return timings;

    cpu = Bench::processCpuMs();
    clock.start();
    Bench::await(agent.undo(agent.history().first()));
    timings.undoMs = msSince(clock);
    timings.undoCpuMs = Bench::processCpuMs() - cpu;
    if (agent.status() != QStringLiteral("Rückgängig gemacht."))
        Bench::failed(QStringLiteral("undo of %1 ended with „%2“").arg(count).arg(agent.status()));
    Bench::checkFound(QStringLiteral("files back after the undo of %1 steps").arg(count), filesIn(stack), count);

    // The peer: the same files there and back, one mv each way.
    QDir().mkpath(filed);
    QStringList there{QStringLiteral("-t"), filed};
    QStringList back{QStringLiteral("-t"), stack};
    for (const QString& name : names) {
        there.append(stack + u'/' + name);
        back.append(filed + u'/' + name);
    }
    clock.start();
    Bench::runTool(QStringLiteral("mv"), there);
    timings.mvMs = msSince(clock);
    clock.start();
    Bench::runTool(QStringLiteral("mv"), back);
    timings.mvBackMs = msSince(clock);
    Bench::checkFound(QStringLiteral("files back after mv"), filesIn(stack), count);
    QDir(filed).removeRecursively();
    return timings;
}

// The times of runs added up.
Timings& operator+=(Timings& sum, const Timings& run)
{
    sum.executeMs += run.executeMs;
    sum.undoMs += run.undoMs;
    sum.mvMs += run.mvMs;
    sum.mvBackMs += run.mvBackMs;
    sum.executeCpuMs += run.executeCpuMs;
    sum.undoCpuMs += run.undoCpuMs;
    return sum;
}

// Keeps the best of each measure.
void keepBest(std::optional<Timings>& best, const Timings& again)
{
    if (!best) {
        best = again;
        return;
    }
    best->executeMs = std::min(best->executeMs, again.executeMs);
    best->undoMs = std::min(best->undoMs, again.undoMs);
    best->mvMs = std::min(best->mvMs, again.mvMs);
    best->mvBackMs = std::min(best->mvBackMs, again.mvBackMs);
    best->executeCpuMs = std::min(best->executeCpuMs, again.executeCpuMs);
    best->undoCpuMs = std::min(best->undoCpuMs, again.undoCpuMs);
}

// Prints the time per step of both sizes (the small one timed over smallSteps steps
// in all) and their ratio against the line, and the processor time per step; false
// when the line is not met.
bool perStep(const char* what, double smallMs, double smallCpuMs, int small, int smallSteps, double largeMs,
             double largeCpuMs, int large)
{
    const double smallStep = smallMs / smallSteps;
    const double largeStep = largeMs / large;
    const double ratio = largeStep / smallStep;
    const bool met = ratio <= 1.2;
    std::printf("%s per step: %d steps %.3f ms, %d steps %.3f ms, ratio %.2f (line 1.2): %s; processor time per "
                "step %.3f ms and %.3f ms, ratio %.2f\n",
                what, small, smallStep, large, largeStep, ratio, met ? "met" : "NOT met", smallCpuMs / smallSteps,
                largeCpuMs / large, (largeCpuMs / large) / (smallCpuMs / smallSteps));
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::useOwnHome();
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int small = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int large = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    if (small <= 0 || large <= small) {
        std::printf("usage: bench_agent_run [small [large]], 0 < small < large\n");
        return 2;
    }
    const QString home = Paths::standardized(qEnvironmentVariable("HOME"));
    std::printf("load average: %.2f\n", Bench::loadAverage());

    // A first small run warms the caches and the program's own start-up. Then the sizes
    // take turns, so that both meet the machine as busy as it is.
    (void)runOnce(small, home);
    std::optional<Timings> few;
    std::optional<Timings> many;
    const int runsOfFew = std::max(1, large / small);
    for (int round = 0; round < 3; ++round) {
        Timings sum;
        for (int run = 0; run < runsOfFew; ++run)
            sum += runOnce(small, home);
        keepBest(few, sum);
        keepBest(many, runOnce(large, home));
    }
    Bench::report(QStringLiteral("agent moves %1 files, %2 times").arg(small).arg(runsOfFew), few->executeMs,
                  QStringLiteral("mv"), few->mvMs);
    Bench::report(QStringLiteral("agent undoes %1 moves, %2 times").arg(small).arg(runsOfFew), few->undoMs,
                  QStringLiteral("mv back"), few->mvBackMs);
    Bench::report(QStringLiteral("agent moves %1 files").arg(large), many->executeMs, QStringLiteral("mv"), many->mvMs);
    Bench::report(QStringLiteral("agent undoes %1 moves").arg(large), many->undoMs, QStringLiteral("mv back"),
                  many->mvBackMs);

    const int fewSteps = small * runsOfFew;
    const bool execution = perStep("execution", few->executeMs, few->executeCpuMs, small, fewSteps, many->executeMs,
                                   many->executeCpuMs, large);
    const bool undo =
        perStep("undo", few->undoMs, few->undoCpuMs, small, fewSteps, many->undoMs, many->undoCpuMs, large);
    std::printf("load average: %.2f\n", Bench::loadAverage());
    std::printf("goal: time per step of %d within 1.2x that of %d, execution and undo: %s\n", large, small,
                execution && undo ? "met" : "NOT met");
    return Bench::exitStatus();
}
