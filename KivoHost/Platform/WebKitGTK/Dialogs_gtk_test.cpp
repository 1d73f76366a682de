// The host's dialogs, pickers, menus and share chooser as the desktop
// shows them: the test plays the core (sending the calls, recording what
// the host answers) and the user, who finds the real top-level window on
// the display, reads it, and clicks or types at it through the X server.
// Runs under a display (xvfb-run in scripts/test).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KivoHost/App/HostStateReset.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/Pasteboard.h"
#include "KivoHost/Platform/WebKitGTK/DialogPresenter.h"
#include "KivoHost/Platform/WebKitGTK/DialogTestSupport.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebTestFixture.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::testing {
namespace {

namespace fs = std::filesystem;
using namespace dialogtest;

constexpr int64_t kWindow = 1;
constexpr double kLimit = 20;  // seconds for the display to get somewhere

Bytes menuEntry(int64_t id, const std::string& label, bool enabled = true, bool checked = false) {
  WireWriter w;
  w.int64(id);
  w.string(label);
  w.boolean(enabled);
  w.boolean(checked);
  return w.buf;
}

class GtkDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installHandlers();
    if (app) return;
    // The chooser must be GTK's own, in this process, not a portal's.
    setenv("GTK_USE_PORTAL", "0", 1);
    WebKitGTKOptions o;
    o.ephemeral = true;
    app = new WebKitGTKApplication(o);
  }

  static void TearDownTestSuite() { fs::remove_all(fs::path(handled).parent_path()); }

  void SetUp() override {
    if (!WebKitGTKApplication::available()) GTEST_SKIP() << "no display: run under xvfb-run";
    previous = setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
      if (m.empty()) return Bytes{};
      events.emplace_back(m.begin(), m.end());
      // Every navigation is allowed.
      if (m[0] == static_cast<uint8_t>(EventOp::WillNavigate)) return Bytes{1};
      return Bytes{};
    });
    app->launch(std::make_shared<SceneAppDelegate>());
    scene = app->connectScene();
    app->activate(scene);
    CreateWindowCall c;
    c.id = kWindow;
    perform(c);
    perform(ShowWindowCall{kWindow});
    tmp = fs::temp_directory_path() / ("kivo-dialogs-" + std::to_string(getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
  }

  void TearDown() override {
    if (!WebKitGTKApplication::available()) return;
    if (Host::shared()->find(kWindow)) perform(CloseWindowCall{kWindow});
    if (scene) app->disconnect(scene);
    idle(0.4);
    EXPECT_EQ(DialogPresenter::shownCount(), 0) << "a presentation outlived its window";
    setEventSender(previous);
    resetHostState();
    fs::remove_all(tmp);
  }

  template <class C>
  void perform(const C& c) {
    dispatchCall(*Host::shared(), Encode(c));
  }
  bool waitFor(const std::function<bool()>& done) { return app->runUntil(done, kLimit); }
  void idle(double s) {
    app->runUntil([] { return false; }, s);
  }

  GtkWidget* top() { return app->windowOf(scene); }
  // The dialog on top of the scene's window once one is up.
  GtkWidget* dialog(const std::function<bool(GtkWidget*)>& is = [](GtkWidget*) { return true; }) {
    GtkWidget* found = nullptr;
    waitFor([&] {
      auto tops = toplevels(
          [&](GtkWidget* w) {
            return GTK_IS_DIALOG(w) && gtk_window_get_transient_for(GTK_WINDOW(w)) && is(w);
          },
          top());
      found = tops.empty() ? nullptr : tops.back();
      return found != nullptr && laidOut(found);
    });
    return found;
  }
  int dialogsUp() {
    return static_cast<int>(toplevels([](GtkWidget* w) { return GTK_IS_DIALOG(w); }, top()).size());
  }
  std::vector<Bytes> sent(EventOp op) {
    std::vector<Bytes> out;
    for (auto& e : events)
      if (e[0] == static_cast<uint8_t>(op)) out.push_back(e);
    return out;
  }
  bool answered(EventOp op, size_t n) {
    return waitFor([&] { return sent(op).size() >= n; });
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (auto& e : sent(EventOp::Message)) {
      WireReader r(std::span<const uint8_t>(e).subspan(1));
      r.int64();
      out.push_back(r.string());
    }
    return out;
  }
  bool heard(const std::string& text) {
    return waitFor([&] {
      auto m = messages();
      return std::find(m.begin(), m.end(), text) != m.end();
    });
  }
  std::string write(const std::string& name, const std::string& body) {
    std::ofstream(tmp / name) << body;
    return (tmp / name).string();
  }

  // Applications of the test's own, installed where the desktop finds its
  // applications (with the index of their types its installer writes): two
  // viewers for text files and the default handler for web links. Each
  // writes down what it was given, a line each, and does nothing else.
  static void installHandlers() {
    std::string dir = ::testing::TempDir() + "kivo-dialog-apps-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir + "/data/applications");
    fs::create_directories(dir + "/config");
    handled = dir + "/handled";
    for (std::string app : {"viewer", "reader", "browser"}) {
      std::string script = dir + "/" + app;
      std::ofstream(script) << "#!/bin/sh\nfor a; do echo \"" << app << " $a\"; done >> " << handled
                            << "\n";
      fs::permissions(script, fs::perms::owner_all);
      std::ofstream(dir + "/data/applications/kivo-" + app + ".desktop")
          << "[Desktop Entry]\nType=Application\nName=Kivo " << app << "\nExec=" << script
          << (app == "browser" ? " %u\nMimeType=x-scheme-handler/https;\n"
                               : " %F\nMimeType=text/plain;\n");
    }
    std::ofstream(dir + "/data/applications/mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=kivo-viewer.desktop;kivo-reader.desktop;\n"
           "x-scheme-handler/https=kivo-browser.desktop;\n";
    std::ofstream(dir + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=kivo-browser.desktop\n"
           "text/plain=kivo-viewer.desktop\n";
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  }
  static std::string handledSoFar();

  static inline WebKitGTKApplication* app = nullptr;
  static inline std::string handled;
  std::shared_ptr<WindowScene> scene;
  EventSender previous;
  std::vector<Bytes> events;
  fs::path tmp;
};

TEST_F(GtkDialogs, ScriptDialogsAreAnsweredByTheUserAndThePageGoesOn) {
  // A ticker keeps posting while the page waits on its dialogs.
  perform(LoadHTMLCall{kWindow, R"html(<!doctype html><body><script>
    const post = (s) => window.webkit.messageHandlers.kivo.postMessage(s);
    window.ticks = 0;
    setInterval(() => post("tick " + (++ticks)), 100);
    window.ask = () => setTimeout(() => {
      alert("Saved.");
      post("alert done");
      post("confirm " + confirm("Leave the page?"));
      post("confirm " + confirm("Really leave?"));
      post("prompt " + prompt("Your name?", "anon"));
      post("prompt " + prompt("Your town?", "Here"));
    }, 0);
  </script></body>)html",
                       "https://dialogs.example/"});
  ASSERT_TRUE(heard("tick 2"));
  perform(EvalCall{kWindow, "ask()"});

  GtkWidget* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(labels(d), std::vector<std::string>{"Saved."});
  EXPECT_EQ(buttonTexts(d), std::vector<std::string>{"OK"});
  ASSERT_TRUE(click(button(d, "OK")));
  ASSERT_TRUE(heard("alert done"));

  // Confirm: Cancel, then OK.
  d = dialog([](GtkWidget* w) { return labels(w) == std::vector<std::string>{"Leave the page?"}; });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(buttonTexts(d), (std::vector<std::string>{"Cancel", "OK"}));
  ASSERT_TRUE(click(button(d, "Cancel")));
  ASSERT_TRUE(heard("confirm false"));
  d = dialog([](GtkWidget* w) { return labels(w) == std::vector<std::string>{"Really leave?"}; });
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(click(button(d, "OK")));
  ASSERT_TRUE(heard("confirm true"));

  // Prompt: the default text replaced by typing, Return for OK; then
  // Escape, which cancels.
  d = dialog([](GtkWidget* w) { return labels(w) == std::vector<std::string>{"Your name?"}; });
  ASSERT_NE(d, nullptr);
  GtkWidget* entry = nullptr;
  walk(d, [&](GtkWidget* w) {
    if (GTK_IS_ENTRY(w)) entry = w;
  });
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "anon");
  focus(entry);
  ASSERT_TRUE(key(GDK_KEY_a, GDK_CONTROL_MASK));
  ASSERT_TRUE(type("Ada L"));
  ASSERT_TRUE(waitFor([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "Ada L"; }))
      << gtk_entry_get_text(GTK_ENTRY(entry));
  ASSERT_TRUE(key(GDK_KEY_Return));
  ASSERT_TRUE(heard("prompt Ada L"));
  d = dialog([](GtkWidget* w) { return labels(w) == std::vector<std::string>{"Your town?"}; });
  ASSERT_NE(d, nullptr);
  focus(d);
  ASSERT_TRUE(key(GDK_KEY_Escape));
  ASSERT_TRUE(heard("prompt null"));

  // Every dialog went, and the ticker runs on after them.
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 0; }));
  auto m = messages();
  int last = 0;
  for (auto& s : m)
    if (s.rfind("tick ", 0) == 0) last = std::stoi(s.substr(5));
  EXPECT_TRUE(heard("tick " + std::to_string(last + 3)));
}

TEST_F(GtkDialogs, AMessageBoxShowsItsTextsAndButtonsAndAnswersTheChosenOne) {
  MessageBoxCall c;
  c.req = 7;
  c.title = "Delete the photo?";
  c.message = "It is removed from every device.";
  c.detail = "This cannot be undone.";
  c.buttons = {"Keep", "Delete", "Cancel"};
  c.defaultID = 0;
  c.cancelID = 2;
  perform(c);
  GtkWidget* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(labels(d), (std::vector<std::string>{
                           "Delete the photo?",
                           "It is removed from every device.\n\nThis cannot be undone."}));
  EXPECT_EQ(buttonTexts(d), (std::vector<std::string>{"Keep", "Delete", "Cancel"}));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(d)), GTK_WINDOW(top()));
  ASSERT_TRUE(click(button(d, "Delete")));
  ASSERT_TRUE(answered(EventOp::MessageBoxResult, 1));
  EXPECT_EQ(sent(EventOp::MessageBoxResult), std::vector<Bytes>{Event::messageBoxResult(7, 1)});

  // Escape is the cancel button; Return the default one.
  c.req = 8;
  perform(c);
  d = dialog();
  ASSERT_NE(d, nullptr);
  focus(d);
  ASSERT_TRUE(key(GDK_KEY_Escape));
  ASSERT_TRUE(answered(EventOp::MessageBoxResult, 2));
  EXPECT_EQ(sent(EventOp::MessageBoxResult).back(), Event::messageBoxResult(8, 2));
  c.req = 9;
  perform(c);
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 1; }));
  d = dialog();
  focus(d);
  ASSERT_TRUE(key(GDK_KEY_Return));
  ASSERT_TRUE(answered(EventOp::MessageBoxResult, 3));
  EXPECT_EQ(sent(EventOp::MessageBoxResult).back(), Event::messageBoxResult(9, 0));
  idle(0.5);
  EXPECT_EQ(sent(EventOp::MessageBoxResult).size(), 3u) << "a box answered twice";
}

TEST_F(GtkDialogs, QueuedBoxesAreAllShownAndClosingTheWindowCancelsWhatIsLeft) {
  // Three at once: each is shown over the one before, and answering the
  // top one brings the next.
  for (int64_t req : {1, 2, 3}) {
    MessageBoxCall c;
    c.req = req;
    c.message = "Box " + std::to_string(req);
    c.buttons = {"Yes", "No"};
    c.cancelID = 1;
    perform(c);
  }
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 3; }));
  GtkWidget* d = dialog();
  EXPECT_EQ(labels(d), std::vector<std::string>{"Box 3"});
  ASSERT_TRUE(click(button(d, "Yes")));
  ASSERT_TRUE(answered(EventOp::MessageBoxResult, 1));
  EXPECT_EQ(sent(EventOp::MessageBoxResult).back(), Event::messageBoxResult(3, 0));
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 2; }));
  d = dialog();
  EXPECT_EQ(labels(d), std::vector<std::string>{"Box 2"});
  ASSERT_TRUE(click(button(d, "Yes")));
  ASSERT_TRUE(answered(EventOp::MessageBoxResult, 2));
  EXPECT_EQ(sent(EventOp::MessageBoxResult).back(), Event::messageBoxResult(2, 0));

  // The window closes under the last box, a share chooser over it and
  // a box without a cancel button: each answers as cancelled, once.
  ShareCall share;
  share.req = 4;
  share.text = "left open";
  perform(share);
  MessageBoxCall three;
  three.req = 5;
  three.message = "Which one?";
  three.buttons = {"A", "B", "C"};
  three.cancelID = -1;
  perform(three);
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 3; }));
  // (A modal dialog keeps the user from closing its window: GTK ignores the
  // window manager's close while it is up. The system closes it here.)
  app->requestSceneSessionDestruction(scene->session());
  ASSERT_TRUE(waitFor([&] { return app->windowOf(scene) == nullptr; }));
  scene = nullptr;
  ASSERT_TRUE(answered(EventOp::MessageBoxResult, 4));
  ASSERT_TRUE(answered(EventOp::ShareResult, 1));
  auto boxes = sent(EventOp::MessageBoxResult);
  std::sort(boxes.begin() + 2, boxes.end());
  EXPECT_EQ(boxes,
            (std::vector<Bytes>{Event::messageBoxResult(3, 0), Event::messageBoxResult(2, 0),
                                Event::messageBoxResult(1, 1), Event::messageBoxResult(5, -1)}));
  EXPECT_EQ(sent(EventOp::ShareResult),
            std::vector<Bytes>{Event::shareResult(4, "kivo: the share was cancelled")});
  EXPECT_EQ(dialogsUp(), 0);
}

TEST_F(GtkDialogs, APopupMenuOffersItsItemsAndAnswersThePickOrTheDismissal) {
  // Copy, a separator, a disabled Paste, a checked item, a submenu.
  Bytes items = menuEntry(5, "Copy");
  for (uint8_t b : Bytes{0, 0, 0, 0}) items.push_back(b);
  for (const Bytes& e : {menuEntry(9, "Paste", false), menuEntry(11, "Wrap lines", true, true),
                         menuEntry(12, "Share \u203a Mail"), menuEntry(13, "Share \u203a Link")})
    items.insert(items.end(), e.begin(), e.end());
  PopupMenuCall c{kWindow, 1, 40, 60, items};
  perform(c);
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  std::vector<std::string> shown;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget *paste = nullptr, *wrap = nullptr, *share = nullptr;
  for (GList* k = kids; k; k = k->next) {
    GtkWidget* w = GTK_WIDGET(k->data);
    shown.push_back(GTK_IS_SEPARATOR_MENU_ITEM(w) ? "---" : textOf(w));
    if (textOf(w) == "Paste") paste = w;
    if (textOf(w) == "Wrap lines") wrap = w;
    if (textOf(w) == "Share") share = w;
  }
  g_list_free(kids);
  EXPECT_EQ(shown, (std::vector<std::string>{"Copy", "---", "Paste", "Wrap lines", "Share"}));
  ASSERT_TRUE(paste && wrap && share);
  EXPECT_FALSE(gtk_widget_is_sensitive(paste));
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(wrap));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(wrap)));
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(share));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(buttonTexts(sub).size(), 0u);
  std::vector<std::string> subItems;
  walk(sub, [&](GtkWidget* w) {
    if (GTK_IS_MENU_ITEM(w)) subItems.push_back(textOf(w));
  });
  EXPECT_EQ(subItems, (std::vector<std::string>{"Mail", "Link"}));
  // At the requested point of the window.
  int mx = 0, my = 0, wx = 0, wy = 0;
  gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(menu)), &mx, &my);
  gdk_window_get_origin(gtk_widget_get_window(top()), &wx, &wy);
  EXPECT_NEAR(mx - wx, 40, 12);
  EXPECT_NEAR(my - wy, 60, 12);

  // The disabled item takes no click; the menu stays up.
  ASSERT_TRUE(click(paste));
  idle(0.3);
  EXPECT_TRUE(sent(EventOp::MenuPicked).empty());
  EXPECT_EQ(shownMenu(), menu);
  // Down moves to the first item; Return picks it.
  ASSERT_TRUE(key(GDK_KEY_Down));
  ASSERT_TRUE(key(GDK_KEY_Return));
  ASSERT_TRUE(answered(EventOp::MenuPicked, 1));
  EXPECT_EQ(sent(EventOp::MenuPicked), std::vector<Bytes>{Event::menuPicked(1, 5)});
  ASSERT_TRUE(waitFor([&] { return shownMenu() == nullptr; }));

  // A pick in the submenu; then Escape, which answers 0.
  perform(PopupMenuCall{kWindow, 2, 0, 0, items});
  ASSERT_TRUE(waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  GtkWidget* link = nullptr;
  walk(gtk_menu_item_get_submenu(GTK_MENU_ITEM([&] {
         GtkWidget* s = nullptr;
         walk(menu, [&](GtkWidget* w) {
           if (GTK_IS_MENU_ITEM(w) && textOf(w) == "Share") s = w;
         });
         return s;
       }())),
       [&](GtkWidget* w) {
         if (GTK_IS_MENU_ITEM(w) && textOf(w) == "Link") link = w;
       });
  ASSERT_NE(link, nullptr);
  // The submenu's item is activated as its own (a submenu opens on hover,
  // which the test cannot make a real pointer do reliably).
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(gtk_widget_get_parent(link)), link, TRUE);
  ASSERT_TRUE(answered(EventOp::MenuPicked, 2));
  EXPECT_EQ(sent(EventOp::MenuPicked).back(), Event::menuPicked(2, 13));
  perform(PopupMenuCall{kWindow, 3, 10, 10, items});
  ASSERT_TRUE(waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  ASSERT_TRUE(key(GDK_KEY_Escape));
  ASSERT_TRUE(answered(EventOp::MenuPicked, 3));
  EXPECT_EQ(sent(EventOp::MenuPicked).back(), Event::menuPicked(3, 0));
  // A click outside the menu dismisses it too.
  perform(PopupMenuCall{kWindow, 4, 10, 10, items});
  ASSERT_TRUE(waitFor([&] { return (menu = shownMenu()) != nullptr; }));
  ASSERT_TRUE(clickAt(top(), 300, 700));
  ASSERT_TRUE(answered(EventOp::MenuPicked, 4));
  EXPECT_EQ(sent(EventOp::MenuPicked).back(), Event::menuPicked(4, 0));
  idle(0.3);
  EXPECT_EQ(sent(EventOp::MenuPicked).size(), 4u) << "a menu answered twice";
}

// The chooser's own dialog (no portal): its folder set, files selected as
// a click or typing would, then its accept button.
GtkWidget* chooserDialog() {
  auto tops = toplevels([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
  return tops.empty() || !laidOut(tops.back()) ? nullptr : tops.back();
}

TEST_F(GtkDialogs, OpenFilesPicksTwoFilesOrNone) {
  std::string a = write("a.txt", "one"), b = write("b.txt", "two");
  write("c.png", "not shown");
  perform(OpenFilesCall{3, true, false, {"txt"}});
  GtkWidget* d = nullptr;
  ASSERT_TRUE(waitFor([&] { return (d = chooserDialog()) != nullptr; }));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(d)), GTK_WINDOW(top()));
  GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(fc));
  GtkFileFilter* filter = gtk_file_chooser_get_filter(fc);
  ASSERT_NE(filter, nullptr);
  GtkFileFilterInfo info{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, "x.TXT", nullptr};
  EXPECT_TRUE(gtk_file_filter_filter(filter, &info));
  info.display_name = "c.png";
  EXPECT_FALSE(gtk_file_filter_filter(filter, &info));
  gtk_file_chooser_set_current_folder(fc, tmp.c_str());
  ASSERT_TRUE(waitFor([&] {
    char* f = gtk_file_chooser_get_current_folder(fc);
    bool there = f && tmp == f;
    g_free(f);
    return there;
  }));
  idle(0.3);  // the folder's listing loads
  auto selected = [&] {
    std::vector<std::string> out;
    GSList* names = gtk_file_chooser_get_filenames(fc);
    for (GSList* n = names; n; n = n->next) out.push_back(static_cast<char*>(n->data));
    g_slist_free_full(names, g_free);
    return out;
  };
  // The listing shows the two text files, by name; both are selected in
  // the list's own selection. (A Ctrl+click made with the test extension
  // reaches the list but its selection gesture does not take it as one, and
  // a plain click would also put the name in the location field, which
  // then wins over the selection.)
  GtkWidget* list = nullptr;
  walk(d, [&](GtkWidget* w) {
    if (GTK_IS_TREE_VIEW(w) && gtk_widget_is_visible(w) && !list) list = w;
  });
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    return m && gtk_tree_model_iter_n_children(m, nullptr) == 2;
  }));
  for (int row : {0, 1}) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
    gtk_tree_path_free(path);
  }
  ASSERT_TRUE(waitFor([&] {
    return selected() == std::vector<std::string>{a, b};
  })) << ::testing::PrintToString(selected());
  ASSERT_TRUE(click(button(d, "Open")));
  ASSERT_TRUE(answered(EventOp::FilesResult, 1));
  EXPECT_EQ(sent(EventOp::FilesResult),
            std::vector<Bytes>{Event::filesResult(3, std::vector<std::string>{a, b}, "")});

  perform(OpenFilesCall{4, false, false, {}});
  ASSERT_TRUE(waitFor([&] { return (d = chooserDialog()) != nullptr; }));
  ASSERT_TRUE(click(button(d, "Cancel")));
  ASSERT_TRUE(answered(EventOp::FilesResult, 2));
  EXPECT_EQ(sent(EventOp::FilesResult).back(), Event::filesResult(4, {}, ""));
}

TEST_F(GtkDialogs, SaveFileCopiesTheFileWhereTheUserChose) {
  std::string written = write("report.csv", "a,b\n1,2\n");
  perform(SaveFileCall{5, written, "Report.csv"});
  GtkWidget* d = nullptr;
  ASSERT_TRUE(waitFor([&] { return (d = chooserDialog()) != nullptr; }));
  GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
  char* name = gtk_file_chooser_get_current_name(fc);
  EXPECT_STREQ(name, "Report.csv");
  g_free(name);
  fs::create_directories(tmp / "out");
  gtk_file_chooser_set_current_folder(fc, (tmp / "out").c_str());
  idle(0.3);
  // The user types a name of their own.
  GtkWidget* entry = nullptr;
  walk(d, [&](GtkWidget* w) {
    if (GTK_IS_ENTRY(w) && gtk_widget_is_visible(w) && !entry) entry = w;
  });
  ASSERT_NE(entry, nullptr);
  gtk_widget_grab_focus(entry);
  focus(entry);
  ASSERT_TRUE(key(GDK_KEY_a, GDK_CONTROL_MASK));
  ASSERT_TRUE(type("numbers.csv"));
  ASSERT_TRUE(
      waitFor([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "numbers.csv"; }));
  ASSERT_TRUE(click(button(d, "Save")));
  ASSERT_TRUE(answered(EventOp::FilesResult, 1));
  std::string saved = (tmp / "out" / "numbers.csv").string();
  EXPECT_EQ(sent(EventOp::FilesResult),
            std::vector<Bytes>{Event::filesResult(5, std::vector<std::string>{saved}, "")});
  std::ifstream in(saved);
  std::stringstream body;
  body << in.rdbuf();
  EXPECT_EQ(body.str(), "a,b\n1,2\n");
}

TEST_F(GtkDialogs, ShareCopiesWhenTheUserCopiesAndCancelsOtherwise) {
  System::Shared().generalPasteboard().setString("before");
  ShareCall c;
  c.req = 6;
  c.text = "Look at this";
  c.url = "https://example.com/a?b=1";
  perform(c);
  GtkWidget* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(labels(d),
            (std::vector<std::string>{"Share", "Look at this\nhttps://example.com/a?b=1"}));
  EXPECT_EQ(buttonTexts(d),
            (std::vector<std::string>{"Copy", "Save\u2026", "Open Link", "Cancel"}));
  idle(0.5);
  EXPECT_TRUE(sent(EventOp::ShareResult).empty()) << "answered before the user did anything";
  ASSERT_TRUE(click(button(d, "Copy")));
  ASSERT_TRUE(answered(EventOp::ShareResult, 1));
  EXPECT_EQ(sent(EventOp::ShareResult), std::vector<Bytes>{Event::shareResult(6, "")});
  // On the desktop's clipboard, as another program would read it.
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* text = gtk_clipboard_wait_for_text(cb);
  EXPECT_STREQ(text, "Look at this\nhttps://example.com/a?b=1");
  g_free(text);

  c.req = 7;
  perform(c);
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 1; }));
  d = dialog();
  ASSERT_TRUE(click(button(d, "Cancel")));
  ASSERT_TRUE(answered(EventOp::ShareResult, 2));
  EXPECT_EQ(sent(EventOp::ShareResult).back(),
            Event::shareResult(7, "kivo: the share was cancelled"));
  text = gtk_clipboard_wait_for_text(cb);
  EXPECT_STREQ(text, "Look at this\nhttps://example.com/a?b=1");
  g_free(text);
}

// The first visible list under w.
GtkTreeView* listIn(GtkWidget* w) {
  GtkWidget* list = nullptr;
  walk(w, [&](GtkWidget* c) {
    if (GTK_IS_TREE_VIEW(c) && gtk_widget_is_visible(c) && !list) list = c;
  });
  return list ? GTK_TREE_VIEW(list) : nullptr;
}

// The row of a list whose object of type `type` (a file, an application)
// passes `is`, or null. The objects are read from the list's own model,
// whatever column the widget keeps them in.
GtkTreePath* rowOf(GtkTreeView* list, GType type, const std::function<bool(GObject*)>& is) {
  GtkTreeModel* m = gtk_tree_view_get_model(list);
  if (!m) return nullptr;
  int column = -1;
  for (int c = 0; c < gtk_tree_model_get_n_columns(m) && column < 0; c++)
    if (g_type_is_a(gtk_tree_model_get_column_type(m, c), type)) column = c;
  GtkTreeIter it;
  if (column < 0 || !gtk_tree_model_get_iter_first(m, &it)) return nullptr;
  do {
    GObject* o = nullptr;
    gtk_tree_model_get(m, &it, column, &o, -1);
    bool found = o && is(o);
    if (o) g_object_unref(o);
    if (found) return gtk_tree_model_get_path(m, &it);
  } while (gtk_tree_model_iter_next(m, &it));
  return nullptr;
}

// Clicks the middle of a row (and frees the path).
bool clickRow(GtkTreeView* list, GtkTreePath* row) {
  GdkRectangle cell;
  gtk_tree_view_get_cell_area(list, row, nullptr, &cell);
  gtk_tree_path_free(row);
  int x = 0, y = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(list, 0, cell.y + cell.height / 2, &x, &y);
  return clickAt(GTK_WIDGET(list), gtk_widget_get_allocated_width(GTK_WIDGET(list)) / 2, y);
}

GtkWidget* appChooserDialog() {
  auto tops = toplevels([](GtkWidget* w) { return GTK_IS_APP_CHOOSER_DIALOG(w); });
  return tops.empty() || !laidOut(tops.back()) ? nullptr : tops.back();
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream body;
  body << in.rdbuf();
  return body.str();
}
std::string GtkDialogs::handledSoFar() { return contents(handled); }

TEST_F(GtkDialogs, ShareSavesWhereTheUserNamesTheFile) {
  // The text and link as a text file; a shared file as a copy of itself.
  struct Case {
    std::string text, url, file, body, suggested, typed, expected;
  } cases[] = {
      {"Look at this", "https://example.com/a", "", "", "Shared text.txt", "note.txt",
       "Look at this\nhttps://example.com/a\n"},
      {"", "", "photo.raw", std::string("\x89RAW\0\x01\xff", 7), "photo.raw", "copy.raw",
       std::string("\x89RAW\0\x01\xff", 7)},
  };
  fs::create_directories(tmp / "out");
  int64_t req = 10;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.suggested);
    ShareCall c;
    c.req = ++req;
    c.text = k.text;
    c.url = k.url;
    if (!k.file.empty()) c.paths = {write(k.file, k.body)};
    perform(c);
    GtkWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(click(button(d, "Save\u2026")));
    GtkWidget* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = chooserDialog()) != nullptr; }));
    GtkFileChooser* fc = GTK_FILE_CHOOSER(picker);
    EXPECT_EQ(gtk_file_chooser_get_action(fc), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(fc);
    EXPECT_EQ(std::string(name ? name : ""), k.suggested);
    g_free(name);
    EXPECT_FALSE(gtk_widget_get_visible(d)) << "the share chooser stays up under its save picker";
    gtk_file_chooser_set_current_folder(fc, (tmp / "out").c_str());
    idle(0.3);
    GtkWidget* entry = nullptr;
    walk(picker, [&](GtkWidget* w) {
      if (GTK_IS_ENTRY(w) && gtk_widget_is_visible(w) && !entry) entry = w;
    });
    ASSERT_NE(entry, nullptr);
    gtk_widget_grab_focus(entry);
    focus(entry);
    ASSERT_TRUE(key(GDK_KEY_a, GDK_CONTROL_MASK));
    ASSERT_TRUE(type(k.typed));
    ASSERT_TRUE(
        waitFor([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == k.typed; }));
    EXPECT_TRUE(sent(EventOp::ShareResult).empty()) << "answered before the file was saved";
    ASSERT_TRUE(click(button(picker, "Save")));
    ASSERT_TRUE(answered(EventOp::ShareResult, 1));
    EXPECT_EQ(sent(EventOp::ShareResult), std::vector<Bytes>{Event::shareResult(c.req, "")});
    EXPECT_EQ(contents((tmp / "out" / k.typed).string()), k.expected);
    ASSERT_TRUE(waitFor([&] { return dialogsUp() == 0 && !chooserDialog(); }));
    events.clear();
  }

  // Cancelling the save picker goes back to the share chooser, which has
  // not answered; its own Cancel then answers as cancelled.
  ShareCall c;
  c.req = ++req;
  c.text = "never saved";
  perform(c);
  GtkWidget* d = dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(click(button(d, "Save\u2026")));
  GtkWidget* picker = nullptr;
  ASSERT_TRUE(waitFor([&] { return (picker = chooserDialog()) != nullptr; }));
  ASSERT_TRUE(click(button(picker, "Cancel")));
  ASSERT_TRUE(waitFor([&] { return !chooserDialog() && gtk_widget_get_visible(d) && laidOut(d); }));
  idle(0.3);
  EXPECT_TRUE(sent(EventOp::ShareResult).empty());
  ASSERT_TRUE(click(button(d, "Cancel")));
  ASSERT_TRUE(answered(EventOp::ShareResult, 1));
  EXPECT_EQ(sent(EventOp::ShareResult),
            std::vector<Bytes>{Event::shareResult(c.req, "kivo: the share was cancelled")});
}

TEST_F(GtkDialogs, ShareOpensTheFileWithTheApplicationTheUserChooses) {
  std::string notes = write("notes.txt", "to read\n");
  std::string before = handledSoFar();
  ShareCall c;
  c.req = 20;
  c.paths = {notes};
  perform(c);
  GtkWidget* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(labels(d), (std::vector<std::string>{"Share", "notes.txt"}));
  EXPECT_EQ(buttonTexts(d),
            (std::vector<std::string>{"Copy", "Save\u2026", "Open With\u2026", "Cancel"}));

  // The desktop's application chooser, over the share chooser: the user
  // clicks the reader's row and Select.
  auto openWith = [&](GtkWidget*& apps) {
    ASSERT_TRUE(click(button(d, "Open With\u2026")));
    ASSERT_TRUE(waitFor([&] { return (apps = appChooserDialog()) != nullptr; }));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(apps)), GTK_WINDOW(d));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(apps)));
  };
  GtkWidget* apps = nullptr;
  openWith(apps);
  ASSERT_NE(apps, nullptr);
  GtkTreeView* list = listIn(apps);
  ASSERT_NE(list, nullptr);
  GtkTreePath* row = nullptr;
  auto isReader = [](GObject* o) {
    return std::string(g_app_info_get_id(G_APP_INFO(o)) ?: "") == "kivo-reader.desktop";
  };
  auto chosenIs = [&](const std::string& id) {
    GAppInfo* chosen = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(apps));
    bool is = chosen && id == (g_app_info_get_id(chosen) ?: "");
    if (chosen) g_object_unref(chosen);
    return is;
  };
  ASSERT_TRUE(waitFor([&] { return (row = rowOf(list, G_TYPE_APP_INFO, isReader)) != nullptr; }))
      << "the reader is not offered for a text file";
  // The default viewer is selected when the chooser opens; the user picks
  // the other one, which is what opens the file (not the default).
  ASSERT_FALSE(chosenIs("kivo-reader.desktop"));
  ASSERT_TRUE(clickRow(list, row));
  ASSERT_TRUE(waitFor([&] { return chosenIs("kivo-reader.desktop"); }));
  EXPECT_TRUE(sent(EventOp::ShareResult).empty());
  ASSERT_TRUE(click(button(apps, "Select")));
  ASSERT_TRUE(answered(EventOp::ShareResult, 1));
  EXPECT_EQ(sent(EventOp::ShareResult), std::vector<Bytes>{Event::shareResult(20, "")});
  ASSERT_TRUE(waitFor([&] { return handledSoFar() != before; }));
  EXPECT_EQ(handledSoFar(), before + "reader " + notes + "\n");
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 0; }));

  // Cancelling the application chooser goes back to the share chooser,
  // whose Cancel answers as cancelled; nothing was opened.
  before = handledSoFar();
  c.req = 21;
  perform(c);
  d = dialog();
  ASSERT_NE(d, nullptr);
  openWith(apps);
  ASSERT_NE(apps, nullptr);
  ASSERT_TRUE(click(button(apps, "Cancel")));
  ASSERT_TRUE(waitFor([&] { return !appChooserDialog() && laidOut(d); }));
  idle(0.3);
  EXPECT_EQ(sent(EventOp::ShareResult).size(), 1u);
  ASSERT_TRUE(click(button(d, "Cancel")));
  ASSERT_TRUE(answered(EventOp::ShareResult, 2));
  EXPECT_EQ(sent(EventOp::ShareResult).back(),
            Event::shareResult(21, "kivo: the share was cancelled"));
  idle(0.3);
  EXPECT_EQ(handledSoFar(), before);
}

TEST_F(GtkDialogs, ShareOpensALinkWithTheDesktopsDefaultHandler) {
  std::string before = handledSoFar();
  ShareCall c;
  c.req = 30;
  c.url = "https://example.com/a?b=1";
  perform(c);
  GtkWidget* d = dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(click(button(d, "Open Link")));
  ASSERT_TRUE(answered(EventOp::ShareResult, 1));
  EXPECT_EQ(sent(EventOp::ShareResult), std::vector<Bytes>{Event::shareResult(30, "")});
  ASSERT_TRUE(waitFor([&] { return handledSoFar() != before; }));
  EXPECT_EQ(handledSoFar(), before + "browser https://example.com/a?b=1\n");
  ASSERT_TRUE(waitFor([&] { return dialogsUp() == 0; }));
}

TEST_F(GtkDialogs, OpenFilesInFolderModeAnswersTheFolderPicked) {
  fs::create_directories(tmp / "music");
  fs::create_directories(tmp / "photos");
  write("list.txt", "not a folder");
  perform(OpenFilesCall{8, false, true, {}});
  GtkWidget* d = nullptr;
  ASSERT_TRUE(waitFor([&] { return (d = chooserDialog()) != nullptr; }));
  GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
  EXPECT_EQ(gtk_file_chooser_get_action(fc), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Choose a Folder");
  gtk_file_chooser_set_current_folder(fc, tmp.c_str());
  GtkTreeView* list = listIn(d);
  ASSERT_NE(list, nullptr);
  // The user selects a folder in the listing and chooses it. (Selected in
  // the list's own selection, as in OpenFiles above: a click on a row while
  // the listing is still loading can land on the row before it.)
  auto named = [&](const char* n) {
    return [n](GObject* o) {
      char* b = g_file_get_basename(G_FILE(o));
      bool is = b && std::string(b) == n;
      g_free(b);
      return is;
    };
  };
  GtkTreePath* row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    GtkTreeModel* m = gtk_tree_view_get_model(list);
    return m && (row = rowOf(list, G_TYPE_FILE, named("photos"))) != nullptr;
  }));
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), row);
  gtk_tree_path_free(row);
  ASSERT_TRUE(waitFor([&] {
    char* f = gtk_file_chooser_get_filename(fc);
    bool is = f && tmp / "photos" == f;
    g_free(f);
    return is;
  }));
  ASSERT_TRUE(click(button(d, "Choose")));
  ASSERT_TRUE(answered(EventOp::FilesResult, 1));
  EXPECT_EQ(sent(EventOp::FilesResult),
            std::vector<Bytes>{
                Event::filesResult(8, std::vector<std::string>{(tmp / "photos").string()}, "")});
}

}  // namespace
}  // namespace KivoHost::testing
