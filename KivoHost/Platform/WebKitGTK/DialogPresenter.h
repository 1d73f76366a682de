// Presented controllers as the desktop shows them: alerts are GTK message
// dialogs, action sheets dialogs of stacked buttons (or, when they stand
// for a pop-up menu, a GtkMenu at their anchor), document pickers the file
// chooser (through the desktop portal where there is one), and the share
// sheet a chooser of what this machine can do with the items. Each is modal
// to the scene's window (or to the dialog it was presented over), and the
// user's answer goes back through the controller (an alert's tap, a
// picker's pick or cancel, the share sheet's finish), so every answer takes
// the host's own path. Each presentation answers once: a pick, a dismissal
// or its window closing.
#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace KivoHost {

class ViewController;
class WindowScene;

namespace DialogPresenter {

// Takes over the display of presentations for the process; `toplevelOf`
// gives a connected scene's window (null when it has none).
void install(std::function<GtkWidget*(const std::shared_ptr<WindowScene>&)> toplevelOf);
void uninstall();
// The scene's window is going away: every presentation shown over it
// answers as cancelled and leaves the screen.
void sceneClosing(const WindowScene& scene);
// How many presentations are on screen.
int shownCount();

}  // namespace DialogPresenter

}  // namespace KivoHost
