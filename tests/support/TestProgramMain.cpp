#include "support/TestProgram.h"

// The one main of the test programs; in a file of its own, so that a program with a
// main of its own that links the support library does not get this one.
int main(int argc, char* argv[])
{
    return TestSupport::runTestProgram(argc, argv);
}
