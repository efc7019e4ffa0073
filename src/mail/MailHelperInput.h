#pragma once

#include <QByteArray>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

// The mail helper's standard input as a stream of requests (see its serve()).
namespace MailHelperInput {

// Standard input, read in large pieces: a request of a thousand arguments is a few
// reads, not one for every digit of their sizes.
class Input {
public:
    // Copies exactly size bytes of the input to data; false at its end.
    bool readExactly(char* data, size_t size)
    {
        while (size > 0) {
            if (m_at == m_end && !fill())
                return false;
            const size_t taken = std::min(size, m_end - m_at);
            std::memcpy(data, m_buffer + m_at, taken);
            m_at += taken;
            data += taken;
            size -= taken;
        }
        return true;
    }

    // One decimal number ended by a line feed; nothing at the end of input or on
    // anything else.
    std::optional<qint64> readNumber()
    {
        QByteArray digits;
        char c = 0;
        while (readExactly(&c, 1)) {
            if (c == '\n') {
                bool ok = false;
                const qint64 value = digits.toLongLong(&ok);
                return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
            }
            if (digits.size() > 18)
                return std::nullopt;
            digits += c;
        }
        return std::nullopt;
    }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, m_buffer, sizeof m_buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            m_at = 0;
            m_end = size_t(got);
            return true;
        }
    }

    char m_buffer[64 * 1024];
    size_t m_at = 0;
    size_t m_end = 0;
};

} // namespace MailHelperInput
