#pragma once

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <QTest>

// Test mains that give every test program its own temporary home before the
// application object exists. Tests of widgets use ORVALIS_TEST_MAIN from
// support/WidgetTestMain.h.
#define ORVALIS_TEST_GUILESS_MAIN(TestObject)                                                                         \
    int main(int argc, char* argv[])                                                                                  \
    {                                                                                                                 \
        TestSupport::prepareEnvironment();                                                                            \
        QCoreApplication app(argc, argv);                                                                             \
        TestObject test;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                       \
    }

#define ORVALIS_TEST_GUI_MAIN(TestObject)                                                                             \
    int main(int argc, char* argv[])                                                                                  \
    {                                                                                                                 \
        TestSupport::prepareEnvironment();                                                                            \
        QGuiApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                       \
    }
