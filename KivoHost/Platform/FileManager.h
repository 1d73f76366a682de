// The file system's well-known folders: where the app keeps its support
// files, caches and documents, the system's temporary folder and the app's
// read-only resources. The host reports them to the core as the app's
// directories. On Linux they follow the XDG base-directory conventions; the
// headless model and the web engine share the one file system, so there is
// one implementation.
#pragma once

#include <string>

namespace KivoHost::FileManager {

enum class Directory { ApplicationSupport, Caches, Documents };

// The absolute path of the user domain's first folder of this kind, or empty
// when the system names none (no home folder). The folder may not exist yet.
std::string userDirectory(Directory d);

// The system's temporary folder (TMPDIR when it is an absolute path, else
// "/tmp").
std::string temporaryDirectory();

// The folder of the running program, which holds its resources; empty when
// it cannot be found.
std::string resourcePath();

}  // namespace KivoHost::FileManager
