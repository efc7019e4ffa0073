#pragma once

#include "agent/CleanupAgent.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>

// Small builders shared by the agent's tests.
namespace AgentTestSupport {

inline RuleCondition condition(ConditionKind kind, const QString& value)
{
    return RuleCondition{QUuid::createUuid(), kind, value};
}

inline CleanupRule rule(const QString& name, const QString& source, RuleAction action, const QString& target = {},
                        const QList<RuleCondition>& conditions = {})
{
    CleanupRule made;
    made.name = name;
    made.sourcePath = source;
    made.action = action;
    made.targetPath = target;
    made.conditions = conditions;
    return made;
}

// Settings in which the schedule is off and the built-in rules are up to date, so that
// an agent made over them scans only when a test asks.
inline std::unique_ptr<Defaults> quietDefaults()
{
    auto defaults =
        std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
    defaults->setValue(CleanupAgent::intervalKey, 0);
    defaults->setValue(CleanupAgent::rulesVersionKey, CleanupAgent::currentRulesVersion);
    return defaults;
}

// Nanoseconds since the epoch of the file's birth; 0 where the file system keeps none.
inline std::int64_t birthOf(const QString& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &info) != 0
        || !(info.stx_mask & STATX_BTIME))
        return 0;
    return info.stx_btime.tv_sec * 1'000'000'000 + info.stx_btime.tv_nsec;
}

// Files created one after another may share a birth time on a coarse file-system
// clock; write again until the new file is born after the one written before.
inline QString writeInOrder(const QString& path, const QByteArray& content)
{
    static std::int64_t last = 0;
    while (true) {
        TestSupport::writeFile(path, content);
        const std::int64_t birth = birthOf(path);
        if (birth == 0 || birth > last) {
            last = birth;
            return path;
        }
        QFile::remove(path);
    }
}

} // namespace AgentTestSupport
