// The chrome the phone's containers draw, in a scene's desktop window: a
// navigation bar at the top of every shown navigation controller (its top
// controller's title, a back button once the stack is deeper than one, the
// bar button items, a large title where the bar asks for one) and a tab bar
// at the bottom of every shown tab-bar controller (titles, icons, badges,
// the selected tab). Both are real GTK widgets over the window's content;
// their presses are the user's (back, tab picks, item taps). Under the web
// views and surfaces a canvas paints the plain views of the tree (plug-in
// views among them) at their frames with their background colours.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace KivoHost {

class NavigationController;
class TabBarController;
class WindowScene;

namespace NavigationChrome {

// The canvas for a scene window's container: put first, so that everything
// placed later is drawn over it.
GtkWidget* makeCanvas(const std::shared_ptr<WindowScene>& scene);
// Brings the bars of a scene's controllers up to date in its container and
// repaints the canvas when the plain views changed.
void place(const std::shared_ptr<WindowScene>& scene, GtkWidget* container);
// How a press on the chrome asks for the next layout pass (the user's
// change moves views the platform has to place again).
void setLayoutRequest(std::function<void()> request);
// Drops the bars kept for a container that is going away.
void forget(GtkWidget* container);

// The title the desktop window shows for a scene: the scene's own, else the
// title of the front stack's top controller (empty: none).
std::string visibleTitle(const std::shared_ptr<WindowScene>& scene);

// The widgets on screen, for tests and tools (null / empty when not shown).
GtkWidget* barOf(const NavigationController& nav);
GtkWidget* backButtonOf(const NavigationController& nav);
std::string barTitleOf(const NavigationController& nav);
std::vector<GtkWidget*> tabButtonsOf(const TabBarController& bar);
GtkWidget* tabBarOf(const TabBarController& bar);

}  // namespace NavigationChrome

}  // namespace KivoHost
