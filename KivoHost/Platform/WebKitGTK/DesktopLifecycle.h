// What the desktop tells a running app, as the phone's system would: a
// window that gains or loses the keyboard focus is the scene becoming active
// or resigning; a window minimised or hidden is the scene in the background,
// and shown again in the foreground. The desktop's appearance (the dark
// preference of the settings portal where there is one, else GTK's
// prefer-dark setting or a dark variant of the theme) and its text scale
// (the font resolution) are the scenes' traits; the system time zone (the
// environment's TZ, else the zone file's link) and the locale are watched,
// and their changes posted as the platform's notifications.
#pragma once

#include <functional>
#include <string>

#include "KivoHost/Platform/Traits.h"

typedef struct _GtkWidget GtkWidget;

namespace KivoHost {

class NotificationCenter;

namespace DesktopLifecycle {

struct Watch {
  // Called with the scenes' new traits when the appearance or text scale changed.
  std::function<void(const TraitCollection&)> traitsChanged;
  NotificationCenter* center = nullptr;
  // Called before the zone change is posted: the platform's cached zone goes.
  std::function<void()> resetZone;
  std::string zoneFile;    // the link naming the system zone
  std::string localeFile;  // KEY=value lines with the system's LANG
};

// Starts watching the settings, the portal and the files; once per process.
void start(Watch watch);
void stop();

// The traits the desktop asks for now (style, text size; scale 1).
TraitCollection currentTraits();
bool prefersDark();
// The content size category closest to a font resolution (dots per inch).
std::string contentSizeCategoryFor(double dpi);

// The system zone: TZ when set, else the zone file's link target below
// "zoneinfo/", else the zone file's neighbour "timezone", else UTC.
std::string zoneIdentifier(const std::string& zoneFile);
// The locale: the environment's when it names one, else the locale file's LANG.
std::string localeIdentifier(const std::string& localeFile);

// Reports a top-level window's focus (true: it has it) and whether it is on
// screen (false: minimised or hidden).
void watchWindow(GtkWidget* window, std::function<void(bool focused)> focus,
                 std::function<void(bool shown)> shown);

}  // namespace DesktopLifecycle

}  // namespace KivoHost
