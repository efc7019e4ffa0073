#include "support/TestProgram.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace TestSupport {

namespace {

struct Entry {
    std::string name;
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

TestClass::TestClass(const char* file, TestRun run)
{
    std::string name = file;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    name.erase(std::min(name.find('.'), name.size()));
    entries().push_back({std::move(name), run});
}

QString testName()
{
    return currentName();
}

int runTestProgram(int argc, char* argv[])
{
    for (const Entry& entry : entries()) {
        if (argc < 2 || argv[1] != entry.name)
            continue;
        currentName() = QString::fromStdString(entry.name);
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
        std::fprintf(stderr, "  %s\n", entry.name.c_str());
    return 2;
}

} // namespace TestSupport
