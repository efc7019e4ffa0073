#pragma once

#include "agent/FolderProfile.h"

#include <QList>
#include <QString>

// Which folders are software projects, and which of a project's entries a new
// protection profile should keep out of the agent's reach because the project, a
// script or a tool configuration depends on them. Reads the disk only; any thread.
namespace ProjectDetection {

// True when the folder is a software project: a project marker (".git",
// "package.json" …) lies directly in it, or a script or an Xcode project does.
bool isProject(const QString& folder);

// The protected entries proposed for a project folder, sorted by name: tool and
// build folders, hidden files, subprojects, folders its scripts and instructions
// name, folders with program code, numbered documentation folders, project files.
QList<ProtectedEntry> detectProtected(const QString& folder);

} // namespace ProjectDetection
