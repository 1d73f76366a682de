// Core-drawn surfaces on the desktop: every drawing layer in a scene is a
// GTK drawing area in that scene's window, at the layer's place, showing the
// layer's latest frame. Display-link refreshes come from the window's frame
// clock, and the area's mouse, touch, scroll and key events are played to
// the view above the layer as the phone's input would be.
#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace KivoHost {

class DrawingLayer;
class WindowScene;

namespace SurfacePresenter {

// Takes over frames and refreshes for the process (the platform's start).
void install();
// Drops every area and gives refreshes back to the main queue's timer.
void uninstall();
// Puts every live layer that is in a scene's window into that window's
// container (given by `containerOf`), at its frame, and takes the others out.
void place(const std::function<GtkWidget*(const std::shared_ptr<WindowScene>&)>& containerOf);
// The area showing a layer, or null when it is not on screen.
GtkWidget* areaOf(const DrawingLayer& layer);
// How many display-link refreshes a frame clock delivered so far.
int frameClockRefreshes();

}  // namespace SurfacePresenter

}  // namespace KivoHost
