// The window calls: creating, showing, hiding, closing, titling, colouring
// and focusing windows, and handing view placement to surfaces.
#include "KivoHost/App/Host.h"
#include "KivoHost/App/HostWindow.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/WebWindow/WebWindow.h"

namespace KivoHost {

// Builds the window first and registers it last: when a plug-in view can't be made, the call
// returns with the error before the table or an older window of the same number is touched.
CreateWindowReply Host::createWindow(const CreateWindowCall& c) {
  CreateWindowReply reply;
  std::shared_ptr<HostWindow> w;
  if (c.surface) {
    auto s =
        std::make_shared<SurfaceWindow>(c.id, System::Shared().mainScreenMaximumFramesPerSecond());
    reply.layer = s->layerHandle();
    w = s;
  } else if (!c.viewType.empty()) {
    auto content = Plugins::makeView(c.viewType, c.viewArgs, c.id);
    if (!content) {
      reply.error = "kivo: no view " + c.viewType + " in this app";
      return reply;
    }
    Rect b = root->view()->bounds();
    auto pw = std::make_shared<PluginViewWindow>(c.id, content);
    pw->setFrame(b);
    pw->autoresizingMask = View::FlexibleSize;
    content->setFrame(b);
    content->autoresizingMask = View::FlexibleSize;
    pw->addSubview(content);
    w = pw;
  } else {
    w = WebWindow::make(c, root->view()->bounds());
  }
  if (c.hasBackground) w->setBackground(Color::FromRGBA(c.background));
  auto& app = Application::Shared();
  // The wish for an own scene counts only on a pad that supports several scenes. Elsewhere the
  // flag stays false, and show, hide and close go through Navigation.
  w->ownScene =
      c.ownScene && app.idiom() == UserInterfaceIdiom::Pad && app.supportsMultipleScenes();

  // A number the core uses again replaces the old window as a close would;
  // otherwise its controller would go on showing the old view.
  if (windows.contains(c.id)) closeWindow(CloseWindowCall{c.id});
  // Must follow the close above, which erases the entry under this number. The parent lookup below
  // then sees the new table.
  windows[c.id] = w;

  if (c.parent != 0 && c.parent != c.id) {
    // A parent that isn't a surface is ignored, and the window stays a top-level one.
    if (auto s = surface(c.parent)) {
      w->holder = s;
      w->autoresizingMask = 0;
      s->hold(w);
    }
  }
  return reply;
}

void Host::placeViews(const PlaceViewsCall& c) {
  if (auto s = surface(c.id)) s->placeViews(c);
}

void Host::showWindow(const ShowWindowCall& c) {
  auto w = find(c.id);
  if (!w) return;
  if (w->ownScene) {
    Scenes::open(*w);
  } else {
    Navigation::shared()->show(w);
  }
  // Sends nothing if the layout caused by showing has already reported the same values.
  w->reportSize();
}

void Host::hideWindow(const HideWindowCall& c) {
  auto w = find(c.id);
  if (!w) return;
  if (w->ownScene) {
    Scenes::close(w->id);
  } else {
    Navigation::shared()->hide(w);
  }
}

// Closing an unknown number does nothing, so a repeated close is harmless. The local pointer keeps
// the window alive after its table entry is gone, which the later steps rely on.
void Host::closeWindow(const CloseWindowCall& c) {
  auto it = windows.find(c.id);
  if (it == windows.end()) return;
  auto w = it->second;
  windows.erase(it);
  if (auto s = w->holder.lock()) {
    s->release(*w);
    w->close();
    // An embedded window belongs to its surface, so the scene and navigation steps below are
    // skipped.
    return;
  }
  // Also covers a scene that was requested but hasn't connected: Scenes::close marks it to be
  // destroyed on arrival.
  if (w->ownScene) Scenes::close(w->id);
  auto nav = Navigation::shared();
  nav->hide(w);
  nav->forget(w->id);
  w->close();
}

void Host::setTitle(const SetTitleCall& c) {
  auto w = find(c.id);
  if (!w) return;
  Navigation::shared()->controller(w)->setTitle(c.title);
}

void Host::setBackground(const SetBackgroundCall& c) {
  if (auto w = find(c.id)) w->setBackground(Color::FromRGBA(c.color));
}

void Host::focus(const FocusCall& c) {
  if (auto w = find(c.id)) w->focus();
}

}  // namespace KivoHost
