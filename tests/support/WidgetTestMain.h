#pragma once

#include "support/TestMain.h"

#include <QApplication>

// The main of tests that build widgets: a QApplication in the test's own home.
#define ORVALIS_TEST_MAIN(TestObject)                                                                                 \
    int main(int argc, char* argv[])                                                                                  \
    {                                                                                                                 \
        TestSupport::prepareEnvironment();                                                                            \
        QApplication app(argc, argv);                                                                                 \
        TestObject test;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                       \
    }
