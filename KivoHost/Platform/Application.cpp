/*
 * Holds the process's application as a plain pointer that is never freed here; Shared aborts while
 * it is null.
 */
#include "KivoHost/Platform/Application.h"

#include <cstdio>
#include <cstdlib>

namespace KivoHost {

namespace {
Application* g_app = nullptr;
}

Application& Application::Shared() {
  if (!g_app) {
    std::fputs("kivo: no platform application is installed\n", stderr);
    std::abort();
  }
  return *g_app;
}

bool Application::Installed() { return g_app != nullptr; }

void Application::Install(Application* app) { g_app = app; }

}  // namespace KivoHost
