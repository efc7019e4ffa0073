#include "support/TestProgram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace TestSupport {

namespace {

struct Entry {
    const char* name;
    TestRun run;
};

// Filled by the test files' static TestClass objects before main runs.
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

QString& currentName()
{
    static QString name;
    return name;
}

} // namespace

TestClass::TestClass(const char* name, TestRun run)
{
    entries().push_back({name, run});
}

QString testName()
{
    return currentName();
}

int runTestProgram(int argc, char* argv[])
{
    for (const Entry& entry : entries()) {
        if (argc < 2 || std::strcmp(argv[1], entry.name) != 0)
            continue;
        currentName() = QString::fromLatin1(entry.name);
        // The class's run sees QtTest's arguments only, and its application is named
        // after the class (Qt takes the name from the first argument), as it was when
        // every class had a program of its own: its settings live in the same place.
        std::string program = argv[0];
        const std::size_t slash = program.rfind('/');
        program = program.substr(0, slash == std::string::npos ? 0 : slash + 1) + entry.name;
        std::vector<char*> arguments(argv, argv + argc + 1);
        arguments.erase(arguments.begin() + 1);
        arguments[0] = program.data();
        return entry.run(argc - 1, arguments.data());
    }
    std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:\n", argv[0]);
    for (const Entry& entry : entries())
        std::fprintf(stderr, "  %s\n", entry.name);
    return 2;
}

} // namespace TestSupport
