// The product's built-in web files, served at kivo://localhost/.
//
// A product embeds a folder of its tree with kivo_embed() (cmake/Embed.cmake)
// and hands a sub-tree of it to SetFrontend, usually during static
// initialisation:
//
//   #include <kivo/frontend.h>
//   #include "kivo/embedded/vantoro_files.h"
//   static const bool frontendSet = [] {
//     kivo::SetFrontend(*kivo::Sub(kivo::embedded::vantoro_files(), "kivo_frontend"));
//     return true;
//   }();
#pragma once

#include "kivo/base/fs.h"
#include "kivo/base/http.h"

namespace kivo {

// Sets or replaces the files of the "kivo" scheme; null removes them.
// Requests already being served keep the files they started with.
void SetFrontend(FSPtr files);

// A handler that serves files: content types from the extension (else
// sniffed), entity tags from the content, conditional and range requests,
// a directory by its index.html; a request path is decoded and cleaned and
// never leaves the files.
http::Handler FileServer(FSPtr files);

}  // namespace kivo
