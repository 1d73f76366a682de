// Pictures of every kind of dialog the desktop shows over the product's
// page: the product runs as scripts/run runs it (its own main, the real
// core, the host on WebKitGTK), and once its page has loaded each kind is
// asked for in turn (a page's alert and prompt, a message box, an action
// sheet, a pop-up menu, the open and save pickers, the share chooser). Each
// picture is the part of the screen that holds the window and the dialog,
// taken once the dialog is up; then the dialog is answered as a user would.
//   kivo-dialog-shots DIR    (scripts/run --dialog-shots DIR)
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/WebKitGTK/DialogTestSupport.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/WireCodec.h"
#include "kivo/main.h"
#include "vantoro-app/product.h"

namespace {

namespace fs = std::filesystem;
using namespace KivoHost;
using namespace KivoHost::dialogtest;

WebKitGTKApplication* app = nullptr;
std::shared_ptr<WindowScene> scene;

void say(const std::string& line) {
  // Descriptor 2 feeds the core's log relay once the core runs.
  std::string out = "dialog-shots: " + line + "\n";
  int fd = CoreLink::savedStderr();
  if (write(fd >= 0 ? fd : 2, out.data(), out.size()) < 0) {
  }
}

bool waitFor(const std::function<bool()>& done, double seconds = 20) {
  return app->runUntil(done, seconds);
}
void idle(double seconds) {
  app->runUntil([] { return false; }, seconds);
}

// The newest mapped top-level window other than the scene's: the dialog.
GtkWidget* dialogUp() {
  GtkWidget* main = app->windowOf(scene);
  auto tops = toplevels([](GtkWidget*) { return true; }, main);
  return tops.empty() || !laidOut(tops.back()) ? nullptr : tops.back();
}

// The screen around the scene's window and every window over it.
bool shoot(const fs::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkRectangle box{0, 0, 0, 0};
  bool first = true;
  GList* all = gtk_window_list_toplevels();
  for (GList* t = all; t; t = t->next) {
    GtkWidget* w = GTK_WIDGET(t->data);
    if (!gtk_widget_get_mapped(w)) continue;
    GdkRectangle r;
    gdk_window_get_frame_extents(gtk_widget_get_window(w), &r);
    if (first) {
      box = r;
      first = false;
    } else {
      gdk_rectangle_union(&box, &r, &box);
    }
  }
  g_list_free(all);
  if (first) return false;
  const int margin = 16;
  box.x = std::max(0, box.x - margin);
  box.y = std::max(0, box.y - margin);
  box.width += 2 * margin;
  box.height += 2 * margin;
  GdkPixbuf* px = gdk_pixbuf_get_from_window(root, box.x, box.y, box.width, box.height);
  if (!px) return false;
  GError* e = nullptr;
  bool ok = gdk_pixbuf_save(px, file.c_str(), "png", &e, nullptr);
  if (e) {
    say(std::string("cannot write ") + file.string() + ": " + e->message);
    g_error_free(e);
  }
  g_object_unref(px);
  if (ok) say("saved " + file.string());
  return ok;
}

// Asks for a dialog, takes its picture once it is up, then answers it.
bool shot(const fs::path& dir, const std::string& name, const std::function<void()>& ask,
          const std::function<void(GtkWidget*)>& prepare,
          const std::function<void(GtkWidget*)>& answer) {
  ask();
  GtkWidget* d = nullptr;
  if (!waitFor([&] { return (d = dialogUp()) != nullptr; })) {
    say(name + ": no dialog came up");
    return false;
  }
  if (prepare) prepare(d);
  idle(0.8);  // drawn, and the chooser's listing loaded
  bool ok = shoot(dir / ("dialog-" + name + ".png"));
  answer(d);
  if (!waitFor([&] { return dialogUp() == nullptr; })) say(name + ": the dialog stayed up");
  idle(1.5);  // the page drawn again where the dialog was
  return ok;
}

void pressEscape(GtkWidget* d) {
  focus(d);
  key(GDK_KEY_Escape);
}

Bytes menuEntry(int64_t id, const std::string& label, bool enabled = true, bool checked = false) {
  WireWriter w;
  w.int64(id);
  w.string(label);
  w.boolean(enabled);
  w.boolean(checked);
  return w.buf;
}

void ProductMain() {
  if (kivo::Error e = vantoro::Main()) std::fprintf(stderr, "vantoro: %s\n", e.text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  fs::path dir = fs::absolute(argv[1]);
  fs::create_directories(dir);
  setenv("GTK_USE_PORTAL", "0", 1);  // GTK's own chooser, in the picture
  WebKitGTKOptions o;
  o.ephemeral = true;
  app = new WebKitGTKApplication(o);
  if (!WebKitGTKApplication::available()) {
    std::fputs("kivo-dialog-shots: no display (run under xvfb-run)\n", stderr);
    return 1;
  }
  kivo::SetProductMain(ProductMain);
  if (!app->launch(std::make_shared<AppDelegate>())) return 1;
  scene = app->connectScene();
  app->activate(scene);
  // The product's page, loaded and painted.
  std::shared_ptr<WebKitGTKWebView> page;
  if (!waitFor(
          [&] {
            for (auto& v : WebKitGTKWebView::live()) {
              if (v->placed() && v->url() && v->url()->scheme() == "http" && !v->isLoading())
                page = v;
            }
            return page != nullptr;
          },
          30)) {
    say("the product's page never loaded (is VANTORO_WEB_ADDRESS served?)");
    return 1;
  }
  idle(2);

  fs::path files = fs::temp_directory_path() / ("kivo-dialog-shots-" + std::to_string(getpid()));
  fs::create_directories(files);
  for (const char* f : {"Itinerary.pdf", "Notes.txt", "Receipt.png", "Tickets.pdf"})
    std::ofstream(files / f) << "sample\n";

  int failed = 0;
  auto run = [&](bool ok) { failed += ok ? 0 : 1; };
  run(shot(
      dir, "alert",
      [&] {
        page->evaluateJavaScript("setTimeout(() => alert('Your changes were saved.'), 0)", nullptr);
      },
      nullptr, [](GtkWidget* d) { click(button(d, "OK")); }));
  run(shot(
      dir, "prompt",
      [&] {
        page->evaluateJavaScript("setTimeout(() => prompt('Name this playlist', 'Road trip'), 0)",
                                 nullptr);
      },
      [](GtkWidget* d) {
        focus(d);
        key(GDK_KEY_a, GDK_CONTROL_MASK);
        type("Summer 2027");
        idle(0.3);
      },
      pressEscape));
  run(shot(
      dir, "message-box",
      [] {
        MessageBoxCall c;
        c.req = 900001;
        c.title = "Delete this photo?";
        c.message = "It is removed from all your devices.";
        c.detail = "This cannot be undone.";
        c.buttons = {"Keep", "Delete", "Cancel"};
        c.defaultID = 0;
        c.cancelID = 2;
        Host::shared()->messageBox(c);
      },
      nullptr, pressEscape));
  run(shot(
      dir, "action-sheet",
      [] {
        auto sheet =
            std::make_shared<AlertController>(std::string("Export"), std::string("Choose a format"),
                                              AlertControllerStyle::ActionSheet);
        for (const char* t : {"PDF", "Plain text", "Web page"})
          sheet->addAction(std::make_shared<AlertAction>(t, AlertActionStyle::Default, nullptr));
        sheet->addAction(
            std::make_shared<AlertAction>("Remove", AlertActionStyle::Destructive, nullptr));
        sheet->addAction(
            std::make_shared<AlertAction>("Cancel", AlertActionStyle::Cancel, nullptr));
        Host::shared()->present(sheet, Host::kPresentTries, nullptr);
      },
      nullptr, pressEscape));
  run(shot(
      dir, "menu",
      [] {
        Bytes items;
        for (const Bytes& e :
             {menuEntry(1, "Open"), menuEntry(2, "Open in New Window"), Bytes{0, 0, 0, 0},
              menuEntry(3, "Paste", false), menuEntry(4, "Show Lyrics", true, true),
              menuEntry(5, "Share \u203a Copy Link"), menuEntry(6, "Share \u203a Mail")})
          items.insert(items.end(), e.begin(), e.end());
        Host::shared()->popupMenu(PopupMenuCall{0, 900002, 120, 220, items});
      },
      nullptr, [](GtkWidget*) { key(GDK_KEY_Escape); }));
  run(shot(
      dir, "open",
      [] {
        Host::shared()->openFiles(OpenFilesCall{900003, true, false, {"pdf", "txt"}});
      },
      [&](GtkWidget* d) {
        if (GTK_IS_FILE_CHOOSER(d))
          gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), files.c_str());
      },
      pressEscape));
  run(shot(
      dir, "save",
      [&] {
        Host::shared()->saveFile(
            SaveFileCall{900004, (files / "Notes.txt").string(), "Trip notes.txt"});
      },
      [&](GtkWidget* d) {
        if (GTK_IS_FILE_CHOOSER(d))
          gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), files.c_str());
      },
      pressEscape));
  run(shot(
      dir, "share",
      [] {
        ShareCall c;
        c.req = 900005;
        c.text = "Listen to this with me";
        c.url = "https://app.vantoro.example/playlist/road-trip";
        Host::shared()->share(c);
      },
      nullptr, pressEscape));
  fs::remove_all(files);
  say(failed ? std::to_string(failed) + " pictures not taken" : "every picture taken");
  std::fflush(stderr);
  _exit(failed ? 1 : 0);  // the core's main is still running: no orderly end
}
