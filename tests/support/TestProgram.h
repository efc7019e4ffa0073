#pragma once

#include <QString>

// The test classes of an area are linked into one program per area (see
// tests/CMakeLists.txt); each class still runs in a process of its own, with its own
// temporary home: the program's first argument names the class, the rest go to QtTest.
//
//     tests/app/tests_app_gui tst_DetailsView -v2 columnsFitThePane
namespace TestSupport {

// Runs one test class in this process: the application object, the test object and
// QtTest's run. argv no longer holds the class's name.
using TestRun = int (*)(int argc, char* argv[]);

// Enters the test class of a file (__FILE__) into the program, under the file's name
// without folder and ending. The test main macros make one of these per test file; a
// file that needs more around the run than they give (a display of its own) makes its own.
class TestClass final {
public:
    TestClass(const char* file, TestRun run);
};

// The name of the test class this process runs, empty before it starts.
QString testName();

// The main of every test program: runs the class named by the first argument, or lists
// the program's classes when none of them is named.
int runTestProgram(int argc, char* argv[]);

} // namespace TestSupport
