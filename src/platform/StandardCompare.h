#pragma once

#include <QCollator>
#include <QString>

// The one way the program compares names for display: German, numbers by value,
// letter case ignored ("Datei9" before "Datei10", "Äpfel" beside "Apfel").
namespace StandardCompare {

// A fresh collator with these settings. A collator must not be shared between
// threads; make one per thread or per task.
QCollator collator();

// <0, 0 or >0; uses one collator per calling thread.
int compare(const QString& a, const QString& b);

} // namespace StandardCompare
