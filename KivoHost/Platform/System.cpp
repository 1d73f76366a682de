/*
 * Keeps a process-wide, unowned pointer to the platform services; Install must run before Shared
 * or UserNotificationCenter::current, since both abort the process while the pointer is null.
 */
#include <cstdio>
#include <cstdlib>

#include "KivoHost/Platform/Device.h"

namespace KivoHost {

namespace {
System* g_system = nullptr;
}

System& System::Shared() {
  if (!g_system) {
    std::fputs("kivo: no platform system services are installed\n", stderr);
    std::abort();
  }
  return *g_system;
}

void System::Install(System* s) { g_system = s; }
bool System::Installed() { return g_system != nullptr; }

UserNotificationCenter& UserNotificationCenter::current() {
  return System::Shared().notificationCenter();
}

}  // namespace KivoHost
