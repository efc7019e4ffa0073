#pragma once

#include "support/TestMain.h"

#include <QApplication>

// The end of a test file that builds widgets: a QApplication in the test's own home.
#define ORVALIS_TEST_MAIN(TestObject) ORVALIS_TEST_CLASS(TestObject, QApplication)
