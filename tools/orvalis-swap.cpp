// Puts a checked new version of the program in place of the installed one once the
// program has ended, then starts the program again:
//   orvalis-swap <installed-folder> <new-folder> <program> <note-file>
// with a pidfd of the running program as descriptor 3 and the write end of a pipe as
// descriptor 4. It leaves the program's process tree, writes "bereit" to descriptor 4
// and waits on the pidfd, which names exactly that process (a process id could be
// taken over by another one meanwhile). Then it exchanges the two folders in one step
// (renameat2 with RENAME_EXCHANGE), removes the previous version, which now lies at the
// new folder's place, and starts <program> (a path inside the installed folder) in a
// session of its own. When the exchange fails nothing has changed: the previous
// version starts and finds the reason in the note file, which it shows once.
// Deliberately free of the program's libraries: it must run while they are swapped.
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

extern char** environ;

namespace {

constexpr int kAwaited = 3;
constexpr int kReady = 4;

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

// A path below the program folder that cannot leave it.
bool staysInside(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::string::size_type begin = 0;
    while (begin <= path.size()) {
        const std::string::size_type end = std::min(path.find('/', begin), path.size());
        const std::string part = path.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..")
            return false;
        begin = end + 1;
    }
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    std::string::size_type done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += std::string::size_type(written);
    }
    return true;
}

// The note is written under a name of its own and then renamed, so the program never
// reads half of it.
void leaveNote(const std::string& note, const std::string& reason)
{
    for (std::string::size_type slash = note.find('/', 1); slash != std::string::npos; slash = note.find('/', slash + 1))
        ::mkdir(note.substr(0, slash).c_str(), 0700);
    const std::string partial = note + ".part";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const bool written = writeAll(fd, reason);
    if (::close(fd) == 0 && written)
        ::rename(partial.c_str(), note.c_str());
    else
        ::unlink(partial.c_str());
}

// Removes what it can and goes on: a leftover of the previous version harms nothing.
int removeEntry(const char* path, const struct stat*, int type, FTW*)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

void waitForEnd()
{
    pollfd awaited{kAwaited, POLLIN, 0};
    while (::poll(&awaited, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(kAwaited);
}

bool launch(const std::string& program)
{
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("Aufruf: orvalis-swap <installierter-ordner> <neuer-ordner> <programm> <notiz>\n", stderr);
        return 2;
    }
    const std::string installed = argv[1];
    const std::string fresh = argv[2];
    const std::string program = argv[3];
    const std::string note = argv[4];
    if (!isAbsolute(installed) || !isAbsolute(fresh) || !isAbsolute(note) || !staysInside(program)
        || ::fcntl(kAwaited, F_GETFD) < 0 || ::fcntl(kReady, F_GETFD) < 0) {
        std::fputs("orvalis-swap: falscher Aufruf\n", stderr);
        return 2;
    }
    // Nothing else of the program's is handed on to the program started afterwards.
    ::close_range(kReady + 1, ~0U, 0);
    // Out of the program's process tree: the program does not wait for this one, and
    // whoever waits for the program is not kept waiting by it.
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child > 0)
        return 0;
    const bool told = writeAll(kReady, "bereit\n");
    ::close(kReady);
    if (!told)
        return 1;
    waitForEnd();

    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0)
        ::nftw(fresh.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    else
        leaveNote(note, "Die neue Version ließ sich nicht an die Stelle der installierten setzen.");
    return launch(installed + '/' + program) ? 0 : 1;
}
