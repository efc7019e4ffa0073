#pragma once

#include "core/FolderChooser.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>

#include <memory>
#include <optional>

namespace TestSupport {

// Stands in for the chooser window while it lives: remembers what was asked and
// answers when the test says so.
struct ScriptedChooser {
    QString title;
    QString prompt;
    std::optional<QString> start;
    int asked = 0;
    std::unique_ptr<QPromise<std::optional<QString>>> promise;

    ScriptedChooser()
    {
        FolderChooser::setHandler([this](const QString& t, const QString& p, const std::optional<QString>& s) {
            ++asked;
            title = t;
            prompt = p;
            start = s;
            promise = std::make_unique<QPromise<std::optional<QString>>>();
            promise->start();
            return promise->future();
        });
    }
    ~ScriptedChooser() { FolderChooser::setHandler({}); }
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;

    // The user's choice of folder, or nothing for a cancelled chooser.
    void answer(const std::optional<QString>& folder)
    {
        promise->addResult(folder);
        promise->finish();
    }
};

// Lets everything queued so far run: an answer reaches its asker through the queue.
inline void drainQueue()
{
    bool reached = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&reached] { return reached; }, TestSupport::kPatience));
}

} // namespace TestSupport
