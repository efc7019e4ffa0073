#pragma once

#include "update/UpdateWeb.h"

// The updater's requests through Qt Network. Only the update module carries this; the
// program reaches it through UpdateLibrary.
namespace NetworkWeb {

// A new object for an updater's requests, a child of parent. Main thread.
UpdateWeb* make(const UpdateWeb::Settings& settings, QObject* parent);

} // namespace NetworkWeb
