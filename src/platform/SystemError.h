#pragma once

#include <QString>

// German descriptions of the error numbers that file operations produce. This is
// what the program shows wherever a message carries "the system's description".
namespace SystemError {

// The text for an errno value, e.g. "Zugriff verweigert." for EACCES.
QString text(int errnum);

// "name: text", the form of one failed item in a list of failures.
QString itemLine(const QString& name, int errnum);

} // namespace SystemError
