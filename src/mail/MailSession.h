#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One mail helper process that answers many requests ("orvalis-mail serve"): a scan
// lists its mails, asks for the attachments of the candidates and saves the previews
// through one process, which reads each mailbox once. Requests travel as data on the
// helper's standard input (every argument a counted run of bytes), answers come back
// counted on its standard output; nothing passes through a shell or a script. Blocks:
// call from worker threads; requests of several threads wait for each other. The
// process ends when the session goes.
class MailSession final {
public:
    // Starts the helper; the system's error when it cannot be started.
    static Expected<std::shared_ptr<MailSession>> start(const QString& program);
    ~MailSession();
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

    // One request, answered as a run of the helper of its own would be (see
    // MailScanner::runMail). Past limit, or when the program quits, the helper is
    // ended, and so is every later request of the session.
    Expected<QString> request(const QStringList& arguments, std::chrono::seconds limit);
    // The same, with meanwhile() run on the calling thread once the request is sent,
    // while the helper works on it, before its answer is read.
    Expected<QString> request(const QStringList& arguments, std::chrono::seconds limit,
                              const std::function<void()>& meanwhile);

private:
    MailSession(int pid, int input, int output, int errors);
    Expected<QByteArray> readAnswer(std::chrono::steady_clock::time_point deadline, int& code, bool& timedOut);
    void end();

    std::mutex m_mutex;
    int m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    QByteArray m_pending;
    std::optional<Error> m_broken;
};
