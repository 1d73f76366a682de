// What a core-drawn surface offers beyond its pixels and input, on the
// desktop: its accessibility elements, exposed through ATK as the children
// of the drawing area that shows it (role, name, description, value, extents,
// actions), so that the desktop's screen reader reads and acts on them; its
// edit menu, a GTK popover at the requested point with the requested
// actions; and the text magnifier, which the desktop does not have (said
// once in the log).
#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace KivoHost {

class View;

namespace SurfaceAccess {

// A drawing area whose accessible object lists the elements of the
// accessibility container `containerOf` finds for it (null: none).
GtkWidget* makeArea(std::function<std::shared_ptr<View>(GtkWidget*)> containerOf);
// Takes over the edit menu's and the magnifier's presentation and the
// accessibility notices; uninstall gives them back.
void install(std::function<GtkWidget*(const View&)> areaOf);
void uninstall();

// The popover of the edit menu on screen, or null (for tests and tools).
GtkWidget* editMenu();

}  // namespace SurfaceAccess

}  // namespace KivoHost
