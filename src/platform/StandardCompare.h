#pragma once

#include <QCollator>
#include <QString>

#include <string>

// The one way the program compares names for display: German, numbers by value,
// letter case ignored ("Datei9" before "Datei10", "Äpfel" beside "Apfel").
namespace StandardCompare {

// A fresh collator with these settings. A collator must not be shared between
// threads; make one per thread or per task.
QCollator collator();

// <0, 0 or >0; uses one collator per calling thread.
int compare(const QString& a, const QString& b);

// Appends to key a byte string for a name of printable ASCII characters alone, whose
// byte order (shorter first on a common start) is the collator's order, equal names
// giving equal bytes. It is made without the collator, many times faster. False, with
// key unchanged, for any other name: that one needs the collator.
bool appendPlainKey(QStringView name, std::string& key);

} // namespace StandardCompare
