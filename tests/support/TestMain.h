#pragma once

#include "support/TestProgram.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

// Qt's own default of 5 s fails tests by chance on a loaded machine (see
// TestSupport::kPatience); the forms with an explicit timeout stay as Qt has them.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestSupport::kPatience)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, TestSupport::kPatience)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestSupport::kPatience)

// The end of every test file: enters the file's test class into its area's test program
// under the file's name (tst_Thing.cpp: tst_Thing; see tests/CMakeLists.txt). Run, the
// class gets its own temporary home before the application object exists. Tests of
// widgets use ORVALIS_TEST_MAIN from support/WidgetTestMain.h.
// start is a statement run first in the class's process (it may return from it).
// The names are numbered: the files of a program are compiled together.
#define ORVALIS_TEST_CLASS_STARTING(TestObject, ApplicationType, start)                                               \
    ORVALIS_TEST_CLASS_NUMBERED(TestObject, ApplicationType, start, __COUNTER__)
#define ORVALIS_TEST_CLASS_NUMBERED(TestObject, ApplicationType, start, number)                                       \
    ORVALIS_TEST_CLASS_NAMED(TestObject, ApplicationType, start, ORVALIS_TEST_JOIN(orvalisRunTestClass, number),      \
                             ORVALIS_TEST_JOIN(orvalisTestClass, number))
#define ORVALIS_TEST_JOIN(a, b) ORVALIS_TEST_JOIN_NOW(a, b)
#define ORVALIS_TEST_JOIN_NOW(a, b) a##b
#define ORVALIS_TEST_CLASS_NAMED(TestObject, ApplicationType, start, run, entry)                                      \
    namespace {                                                                                                       \
    int run(int argc, char* argv[])                                                                                   \
    {                                                                                                                 \
        start;                                                                                                        \
        TestSupport::prepareEnvironment();                                                                            \
        ApplicationType app(argc, argv);                                                                              \
        TestObject test;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                       \
    }                                                                                                                 \
    const TestSupport::TestClass entry(__FILE__, run);                                                                \
    }

#define ORVALIS_TEST_CLASS(TestObject, ApplicationType) ORVALIS_TEST_CLASS_STARTING(TestObject, ApplicationType, )

#define ORVALIS_TEST_GUILESS_MAIN(TestObject) ORVALIS_TEST_CLASS(TestObject, QCoreApplication)
#define ORVALIS_TEST_GUI_MAIN(TestObject) ORVALIS_TEST_CLASS(TestObject, QGuiApplication)
