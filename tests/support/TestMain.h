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
// (ORVALIS_TEST_NAME, the name of its CTest entry, comes from orvalis_add_test). Run, the
// class gets its own temporary home before the application object exists. Tests of
// widgets use ORVALIS_TEST_MAIN from support/WidgetTestMain.h.
// start is a statement run first in the class's process (it may return from it).
#define ORVALIS_TEST_CLASS_STARTING(TestObject, ApplicationType, start)                                               \
    namespace {                                                                                                       \
    int orvalisRunTestClass(int argc, char* argv[])                                                                   \
    {                                                                                                                 \
        start;                                                                                                        \
        TestSupport::prepareEnvironment();                                                                            \
        ApplicationType app(argc, argv);                                                                              \
        TestObject test;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                       \
    }                                                                                                                 \
    const TestSupport::TestClass orvalisTestClass(ORVALIS_TEST_NAME, orvalisRunTestClass);                            \
    }

#define ORVALIS_TEST_CLASS(TestObject, ApplicationType) ORVALIS_TEST_CLASS_STARTING(TestObject, ApplicationType, )

#define ORVALIS_TEST_GUILESS_MAIN(TestObject) ORVALIS_TEST_CLASS(TestObject, QCoreApplication)
#define ORVALIS_TEST_GUI_MAIN(TestObject) ORVALIS_TEST_CLASS(TestObject, QGuiApplication)
