/*
 * Shows drawing layers as GTK drawing areas and plays those areas' events to the views above the
 * layers. `place` reconciles the map of Area records with the live layers, and the rest works from
 * those records: drawing converts the layer's contents when its generation moves, and input walks
 * up from the layer to the nearest InputResponder. `install` hooks frames, refreshes and the edit
 * menu's anchor to the same map, and `uninstall` unhooks them before it frees the records. The
 * map, the records and the refresh counter have no lock, so calls belong on the GTK thread.
 */
#include "KivoHost/Platform/WebKitGTK/SurfacePresenter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "KivoHost/Platform/Accessibility.h"
#include "KivoHost/Platform/DisplayLink.h"
#include "KivoHost/Platform/DrawingLayer.h"
#include "KivoHost/Platform/Input.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/Pointer.h"
#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Platform/WebKitGTK/SurfaceAccess.h"

namespace KivoHost::SurfacePresenter {

namespace {

// A scroll notch (or a touchpad's unit of travel) in points.
constexpr double kPointsPerScrollUnit = 40;
// Scroll events further apart than this start a new gesture.
constexpr uint32_t kScrollGapMs = 200;
// The mouse is one touch at a time; its identities never meet GDK's touch
// sequences, which are pointers.
constexpr uintptr_t kMouseIdentityBase = 1;

// Everything kept for one layer's widget. GTK holds the record's address as the user data of the
// signal handlers, so it lives on the heap and must not move or be copied. The layer is held
// weakly: an area does not keep its layer alive, and handlers lock it each time.
struct Area {
  std::weak_ptr<DrawingLayer> layer;
  GtkWidget* widget = nullptr;  // referenced by us
  GtkIMContext* im = nullptr;
  // A size of -1 equals no computed place, since `place` makes width and height at least 1, so
  // this value stands for "not placed".
  Rect placed{-1, -1, -1, -1};
  // The frame as cairo wants it, made again when the layer's generation moves.
  cairo_surface_t* frame = nullptr;
  uint64_t generation = 0;
  // Tells a conversion already tried from none at all, which the generation alone cannot do when
  // the layer's is also 0.
  bool hasFrame = false;
  // Live touches by identity, and the mouse's current one.
  std::map<uintptr_t, Touch> touches;
  // 0 while no button is held; otherwise the key of the mouse's entry in `touches`.
  uintptr_t mouse = 0;
  uintptr_t nextMouse = kMouseIdentityBase;
  // Scrolling: the gesture's translation and the last event's time.
  Point translation;
  // Milliseconds on GDK's event clock, compared only with other event times.
  uint32_t lastScroll = 0;
  bool scrolling = false;
  PointerShape shape;
  bool shapeSet = false;
  bool tookText = false;   // the view took text at the last layout pass
  bool composing = false;  // the input method shows a composition
};

// Allocated once and never deleted, so it is still there during static destruction. The keys are
// raw addresses to compare, not to dereference: a layer may be gone before `place` drops its
// entry.
std::map<const DrawingLayer*, Area*>& areas() {
  static auto* all = new std::map<const DrawingLayer*, Area*>;
  return *all;
}

// The search starts at the layer's superview and the nearest responder wins. It runs anew for each
// event, so a layer moved in the view tree needs no update here. The result is not owned: use it
// within the event and do not store it.
InputResponder* responderOf(Area& a) {
  auto layer = a.layer.lock();
  for (auto v = layer ? layer->superview() : nullptr; v; v = v->superview())
    if (auto* r = dynamic_cast<InputResponder*>(v.get())) return r;
  return nullptr;
}

PointerInteraction* pointerOf(Area& a) {
  auto* r = responderOf(a);
  return r ? r->pointerInteraction() : nullptr;
}

// The generation is noted before the conversion is tried. Empty contents or a failed allocation
// therefore leave `frame` null until the layer's generation moves again, instead of being tried on
// every draw.
void refreshFrame(Area& a, const DrawingLayer& layer) {
  if (a.hasFrame && a.generation == layer.generation()) return;
  a.generation = layer.generation();
  a.hasFrame = true;
  if (a.frame) cairo_surface_destroy(a.frame);
  a.frame = nullptr;
  const auto& c = layer.contents();
  if (c.width <= 0 || c.height <= 0) return;
  a.frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, c.height);
  // Cairo reports failure through a surface in an error state, not through null, and that surface
  // still has to be destroyed.
  if (cairo_surface_status(a.frame) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(a.frame);
    a.frame = nullptr;
    return;
  }
  // Cairo requires a flush before its pixels are touched directly, and the mark_dirty below once
  // they have changed.
  cairo_surface_flush(a.frame);
  unsigned char* out = cairo_image_surface_get_data(a.frame);
  const int stride = cairo_image_surface_get_stride(a.frame);
  // Premultiplied RGBA bytes into cairo's native-endian premultiplied ARGB words.
  for (int y = 0; y < c.height; y++) {
    // Source rows are packed at width * 4 bytes while cairo's stride may be wider, so the two
    // offsets are computed separately. The bytes 220, 30, 40, 255 become the word 0xFFDC1E28.
    const uint8_t* in = c.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(c.width) * 4;
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < c.width; x++, in += 4)
      row[x] = (uint32_t{in[3]} << 24) | (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  }
  cairo_surface_mark_dirty(a.frame);
}

// Converts lazily: the presenter hook only queues a draw, so several new frames before one draw
// cost one conversion. Returning FALSE lets GTK carry on with its own drawing.
gboolean onDraw(GtkWidget* w, cairo_t* cr, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  auto layer = a.layer.lock();
  if (!layer) return FALSE;
  // The surface's own background under the frame, as the view's colour shows.
  if (auto owner = layer->superview(); owner && owner->backgroundColor) {
    const Color& c = *owner->backgroundColor;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_paint(cr);
  }
  refreshFrame(a, *layer);
  if (!a.frame) return FALSE;
  const auto& c = layer->contents();
  // The frame is stretched to the widget: one 200 pixels wide in a 100-wide area gets a scale of
  // 0.5. The divisor is not zero here, because refreshFrame leaves `frame` null for empty
  // contents.
  double sx = gtk_widget_get_allocated_width(w) / static_cast<double>(c.width);
  double sy = gtk_widget_get_allocated_height(w) / static_cast<double>(c.height);
  cairo_save(cr);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, a.frame, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

std::vector<Touch> live(const Area& a) {
  std::vector<Touch> out;
  for (auto& [id, t] : a.touches) out.push_back(t);
  return out;
}

// Keeps `touches` in step and passes the responder both the changed touch and the live ones. The
// list is taken before an ended touch is erased, so that touch is still in it: with 0x10 and 0x20
// down, the end of 0x10 reports both, and the next event only 0x20. The map is updated even when
// there is no responder.
void play(Area& a, TouchPhase phase, Touch t) {
  auto* r = responderOf(a);
  // A touch that never began here (it started outside the area) is not one.
  if (phase != TouchPhase::Began && !a.touches.contains(t.identity)) return;
  a.touches[t.identity] = t;
  auto current = live(a);
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) a.touches.erase(t.identity);
  if (r) r->touches(phase, {t}, current, t.timestamp);
}

// Asks the view for the shape at each motion, but touches the GDK cursor only when the answer
// differs from the last one or `shapeSet` was cleared by onLeave.
void updatePointerShape(Area& a, Point p) {
  auto* pointer = pointerOf(a);
  GdkWindow* gdk = gtk_widget_get_window(a.widget);
  if (!pointer || !gdk) return;
  PointerShape shape = pointer->pointerMoved(p);
  if (a.shapeSet && shape == a.shape) return;
  a.shape = shape;
  a.shapeSet = true;
  GdkDisplay* display = gdk_window_get_display(gdk);
  GdkCursor* cursor = nullptr;
  switch (shape.kind) {
    case PointerShape::VerticalBeam:
      cursor = gdk_cursor_new_from_name(display, "text");
      break;
    case PointerShape::Hidden:
      cursor = gdk_cursor_new_from_name(display, "none");
      break;
    case PointerShape::RoundedRect: {
      // The shape itself: a translucent rounded rectangle around the spot.
      int w = std::max(1, static_cast<int>(std::ceil(shape.rect.width)));
      int h = std::max(1, static_cast<int>(std::ceil(shape.rect.height)));
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(s);
      // The radius may not exceed half of either side, or the arcs would overlap: a 10 by 4 shape
      // with radius 5 is drawn with 2.
      double r = std::min({shape.cornerRadius, w / 2.0, h / 2.0});
      cairo_new_sub_path(cr);
      cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
      cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
      cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.5);
      cairo_fill(cr);
      cairo_destroy(cr);
      // The rectangle is relative to the pointer's spot, so its negated origin is the hotspot
      // within the image: an origin of -4, -10 gives the hotspot 4, 10.
      cursor = gdk_cursor_new_from_surface(display, s, -shape.rect.x, -shape.rect.y);
      cairo_surface_destroy(s);
      break;
    }
    case PointerShape::System:
      break;
  }
  // A null cursor, as for System, makes the window use its parent's. GDK keeps its own reference
  // to a set cursor, so ours is released afterwards.
  gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
}

// A finger on a touchscreen comes as touch events; GTK's pointer made of
// the same finger is not a second touch.
bool fromTouchscreen(GdkEvent* e) {
  // The source device is the physical one; the event's plain device may be the seat's shared
  // pointer, which would not reveal a touchscreen.
  GdkDevice* d = gdk_event_get_source_device(e);
  return d && gdk_device_get_source(d) == GDK_SOURCE_TOUCHSCREEN;
}

// Serves press and release alike. Other buttons and touchscreen-made events return FALSE, so GTK
// goes on passing them along.
gboolean onButton(GtkWidget* w, GdkEventButton* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  if (e->button != 1 || fromTouchscreen(reinterpret_cast<GdkEvent*>(e))) return FALSE;
  // GTK adds a second press event for double clicks; the phone counts taps itself.
  if (e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;
  Touch t{.identity = 0,
          .type = TouchType::IndirectPointer,
          .location = {e->x, e->y},
          .force = 0,
          .timestamp = e->time / 1000.0};
  if (e->type == GDK_BUTTON_PRESS) {
    gtk_widget_grab_focus(w);
    // A press while an identity is still set means its release never came here. The old touch is
    // cancelled first, at the new press's location, so the responder never has two mouse touches
    // at once.
    if (a.mouse) {
      Touch lost = t;
      lost.identity = a.mouse;
      play(a, TouchPhase::Cancelled, lost);
    }
    a.mouse = a.nextMouse++;
    t.identity = a.mouse;
    play(a, TouchPhase::Began, t);
  } else if (e->type == GDK_BUTTON_RELEASE && a.mouse) {
    // The identity is cleared before the call, so code reached from the Ended touch already sees
    // no button held. A release with no press on record does nothing.
    t.identity = std::exchange(a.mouse, 0);
    play(a, TouchPhase::Ended, t);
  }
  return TRUE;
}

// With a button held, motion is a Moved touch; without one it is a hover, which has no entry in
// `touches`.
gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  if (fromTouchscreen(reinterpret_cast<GdkEvent*>(e))) return FALSE;
  Point at{e->x, e->y};
  updatePointerShape(a, at);
  if (a.mouse) {
    play(a, TouchPhase::Moved,
         {.identity = a.mouse,
          .type = TouchType::IndirectPointer,
          .location = at,
          .timestamp = e->time / 1000.0});
  } else if (auto* r = responderOf(a)) {
    r->hovered(at, true, e->time / 1000.0);
  }
  return TRUE;
}

gboolean onLeave(GtkWidget*, GdkEventCrossing* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  if (auto* pointer = pointerOf(a)) pointer->pointerExited();
  // Forgetting the shape makes the next motion set the cursor again, even if the view's answer is
  // unchanged.
  a.shapeSet = false;
  // With the button held the touch is still going on outside the area, so no end of hovering is
  // reported.
  if (!a.mouse)
    if (auto* r = responderOf(a)) r->hovered({e->x, e->y}, false, e->time / 1000.0);
  return FALSE;
}

gboolean onTouch(GtkWidget*, GdkEventTouch* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  // GDK's sequence pointer stays the same from a finger's begin to its end, so its value serves as
  // the key; it is not dereferenced.
  Touch t{.identity = reinterpret_cast<uintptr_t>(e->sequence),
          .type = TouchType::Direct,
          .location = {e->x, e->y},
          .force = 0,
          .timestamp = e->time / 1000.0};
  switch (e->type) {
    case GDK_TOUCH_BEGIN:
      play(a, TouchPhase::Began, t);
      break;
    case GDK_TOUCH_UPDATE:
      play(a, TouchPhase::Moved, t);
      break;
    case GDK_TOUCH_END:
      play(a, TouchPhase::Ended, t);
      break;
    default:
      play(a, TouchPhase::Cancelled, t);
      break;
  }
  return TRUE;
}

// Turns notches and smooth deltas into one running translation for each gesture. The responder
// gets the total so far, not the step: deltas of 0.5 and then 1.0 downwards give y = -20 and then
// -60.
gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  double dx = 0, dy = 0;
  switch (e->direction) {
    case GDK_SCROLL_UP:
      dy = -1;
      break;
    case GDK_SCROLL_DOWN:
      dy = 1;
      break;
    case GDK_SCROLL_LEFT:
      dx = -1;
      break;
    case GDK_SCROLL_RIGHT:
      dx = 1;
      break;
    case GDK_SCROLL_SMOOTH:
      gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(e), &dx, &dy);
      break;
  }
  auto* r = responderOf(a);
  if (!r) return TRUE;
  const bool stop = gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e));
  // A gesture begins after a stop event, after a gap of more than 200 ms, or at the first scroll
  // of all. The subtraction is unsigned, so it stays right when the 32-bit millisecond clock
  // wraps.
  if (!a.scrolling || e->time - a.lastScroll > kScrollGapMs) {
    a.translation = {};
    r->wheelBegan();
  }
  a.scrolling = !stop;
  a.lastScroll = e->time;
  // A stop event without travel ends here: it has cleared `scrolling` above, and there is no new
  // translation to report.
  if (dx == 0 && dy == 0) return TRUE;
  // Content follows the fingers: scrolling down is an upward translation.
  a.translation.x -= dx * kPointsPerScrollUnit;
  a.translation.y -= dy * kPointsPerScrollUnit;
  r->wheeled(a.translation, {e->x, e->y});
  return TRUE;
}

// Maps GDK key values to USB HID keyboard usages. Letters count up from 4 whatever their case, so
// c and C both give 6. Digits run from 1 at 30 to 9 at 38 with 0 after them at 39, hence its own
// case. Keys not listed give 0.
int hidUsage(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 4 + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 4 + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_1 && keyval <= GDK_KEY_9) return 30 + static_cast<int>(keyval - GDK_KEY_1);
  switch (keyval) {
    case GDK_KEY_0:
      return 39;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 40;
    case GDK_KEY_Escape:
      return 41;
    case GDK_KEY_BackSpace:
      return 42;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 43;
    case GDK_KEY_space:
      return 44;
    case GDK_KEY_Home:
      return 74;
    case GDK_KEY_Page_Up:
      return 75;
    case GDK_KEY_Delete:
      return 76;
    case GDK_KEY_End:
      return 77;
    case GDK_KEY_Page_Down:
      return 78;
    case GDK_KEY_Right:
      return 79;
    case GDK_KEY_Left:
      return 80;
    case GDK_KEY_Down:
      return 81;
    case GDK_KEY_Up:
      return 82;
    default:
      return 0;
  }
}

// Returns empty for key values without a character (GDK gives 0) and for control characters such
// as those of Return, Escape and Delete. The UTF-8 buffer is not null-terminated, so the length is
// passed on.
std::string characters(guint keyval) {
  gunichar c = gdk_keyval_to_unicode(keyval);
  if (c < 0x20 || c == 0x7F) return {};
  char buf[8];
  int n = g_unichar_to_utf8(c, buf);
  return std::string(buf, static_cast<size_t>(n));
}

// Offers the key to the responder first, and `pressTaken` is asked only after `press`, as it
// answers for the press just played. An untaken key goes on to the input method if the view takes
// text. With a responder present the result is TRUE even for an unused key, so GTK does not move
// the focus on Tab or the arrows.
gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  auto* r = responderOf(a);
  if (!r) return FALSE;
  const bool down = e->type == GDK_KEY_PRESS;
  Press press{true, {}};
  press.key.hidUsage = hidUsage(e->keyval);
  press.key.characters = characters(e->keyval);
  // The key's own character, without shift or the other modifiers.
  guint plain = e->keyval;
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(e->window)),
                                      e->hardware_keycode, static_cast<GdkModifierType>(0),
                                      e->group, &plain, nullptr, nullptr, nullptr);
  press.key.charactersIgnoringModifiers = characters(plain);
  unsigned mods = 0;
  if (e->state & GDK_SHIFT_MASK) mods |= ModShift;
  if (e->state & GDK_CONTROL_MASK) mods |= ModControl;
  if (e->state & GDK_MOD1_MASK) mods |= ModAlternate;
  if (e->state & (GDK_SUPER_MASK | GDK_META_MASK)) mods |= ModCommand;
  press.key.modifierFlags = mods;
  r->press(press, down);
  if (r->pressTaken() || !r->takesText()) return TRUE;
  // What the core left goes to the text-input system, as the keyboard's
  // typing does.
  if (gtk_im_context_filter_keypress(a.im, e)) return TRUE;
  // Reached only when the input method did not use the key itself. Testing `down` keeps the
  // release from deleting a second time.
  if (down && e->keyval == GDK_KEY_BackSpace) r->deleteBackward();
  return TRUE;
}

void onCommit(GtkIMContext*, const char* text, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  // Inserting replaces the composition: an empty one reported after the
  // commit is not a new one.
  a.composing = false;
  if (auto* r = responderOf(a); r && r->takesText()) r->insertText(text);
}

// Passes the input method's composition on as marked text with an empty selection at its cursor.
// The string belongs to the caller, so each path after fetching it must free it.
void onPreedit(GtkIMContext* im, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  auto* r = responderOf(a);
  if (!r || !r->takesText()) return;
  char* text = nullptr;
  int cursor = 0;
  gtk_im_context_get_preedit_string(im, &text, nullptr, &cursor);
  const bool empty = !text || !*text;
  // An empty composition matters only when it empties one (a cancel).
  if (empty && !a.composing) {
    g_free(text);
    return;
  }
  a.composing = !empty;
  // The cursor counts characters; the text input counts UTF-16 units.
  glong units = 0;
  // Converts just the part before the cursor and counts its units: one accent gives 1, while a
  // character beyond U+FFFF gives 2. The converted text itself is not needed.
  if (gunichar2* u = g_utf8_to_utf16(text, g_utf8_offset_to_pointer(text, cursor) - text, nullptr,
                                     &units, nullptr))
    g_free(u);
  r->setMarkedText(text ? text : "", units, 0);
  g_free(text);
}

// The widget has no GdkWindow before it is realized, so `make` cannot give the input method one.
void onRealize(GtkWidget* w, gpointer p) {
  gtk_im_context_set_client_window(static_cast<Area*>(p)->im, gtk_widget_get_window(w));
}

gboolean onFocus(GtkWidget*, GdkEventFocus* e, gpointer p) {
  auto& a = *static_cast<Area*>(p);
  if (e->in)
    gtk_im_context_focus_in(a.im);
  else
    gtk_im_context_focus_out(a.im);
  return FALSE;
}

// The view above an area's layer whose elements its accessible lists.
std::shared_ptr<View> accessibilityContainerOf(GtkWidget* widget) {
  // The map is keyed by layer, so finding a widget is a linear search. The result is null for a
  // widget with no entry, a layer that is gone, or no container above it.
  for (auto& [raw, a] : areas()) {
    if (a->widget != widget) continue;
    auto layer = a->layer.lock();
    for (auto v = layer ? layer->superview() : nullptr; v; v = v->superview())
      if (dynamic_cast<AccessibilityContainer*>(v.get())) return v;
  }
  return nullptr;
}

// Builds the record and its widget but adds neither to the map nor to a window; `place` does both.
Area* make(const std::shared_ptr<DrawingLayer>& layer) {
  auto* a = new Area;
  a->layer = layer;
  a->widget = SurfaceAccess::makeArea(accessibilityContainerOf);
  // Turns the floating reference into our own, so the widget survives being taken out of one
  // container and put into another.
  g_object_ref_sink(a->widget);
  gtk_widget_set_can_focus(a->widget, TRUE);
  // A drawing area gets no input unless it asks for it, and key events reach it only because it
  // can take the focus.
  gtk_widget_add_events(a->widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                       GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK |
                                       GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
  // The simple context composes dead keys and compose sequences within the process.
  a->im = gtk_im_context_simple_new();
  g_signal_connect(a->widget, "draw", G_CALLBACK(onDraw), a);
  g_signal_connect(a->widget, "button-press-event", G_CALLBACK(onButton), a);
  g_signal_connect(a->widget, "button-release-event", G_CALLBACK(onButton), a);
  g_signal_connect(a->widget, "motion-notify-event", G_CALLBACK(onMotion), a);
  g_signal_connect(a->widget, "leave-notify-event", G_CALLBACK(onLeave), a);
  g_signal_connect(a->widget, "touch-event", G_CALLBACK(onTouch), a);
  g_signal_connect(a->widget, "scroll-event", G_CALLBACK(onScroll), a);
  g_signal_connect(a->widget, "key-press-event", G_CALLBACK(onKey), a);
  g_signal_connect(a->widget, "key-release-event", G_CALLBACK(onKey), a);
  g_signal_connect(a->widget, "realize", G_CALLBACK(onRealize), a);
  g_signal_connect(a->widget, "focus-in-event", G_CALLBACK(onFocus), a);
  g_signal_connect(a->widget, "focus-out-event", G_CALLBACK(onFocus), a);
  g_signal_connect(a->im, "commit", G_CALLBACK(onCommit), a);
  g_signal_connect(a->im, "preedit-changed", G_CALLBACK(onPreedit), a);
  return a;
}

// Frees the record, so the caller must also take its entry out of the map.
void drop(Area* a) {
  // Signals first: destroying the widget must not call back into a freed area.
  g_signal_handlers_disconnect_by_data(a->widget, a);
  g_signal_handlers_disconnect_by_data(a->im, a);
  // The input method lets go of the window before the widget's destruction takes that window away.
  gtk_im_context_set_client_window(a->im, nullptr);
  gtk_widget_destroy(a->widget);
  g_object_unref(a->widget);
  g_object_unref(a->im);
  if (a->frame) cairo_surface_destroy(a->frame);
  delete a;
}

// One refresh on a frame clock: the tick callback runs once, at the clock's
// next update. A widget that goes before its clock ticks hands the refresh
// to the main queue, so a display link never waits forever.
int clockRefreshes = 0;

// Owned by the tick callback: its destroy notice deletes this, whether or not the tick came.
struct PendingRefresh {
  std::function<void()> run;
  bool ran = false;
};

// Uses the first mapped area's clock. An area that is not mapped has no frames coming, so with
// none mapped this returns false and `run` is not kept or called here.
bool refreshOnFrameClock(std::function<void()> run) {
  GtkWidget* clockOf = nullptr;
  for (auto& [layer, a] : areas())
    if (gtk_widget_get_mapped(a->widget)) {
      clockOf = a->widget;
      break;
    }
  if (!clockOf) return false;
  auto* pending = new PendingRefresh{std::move(run)};
  gtk_widget_add_tick_callback(
      clockOf,
      +[](GtkWidget*, GdkFrameClock*, gpointer p) -> gboolean {
        auto* r = static_cast<PendingRefresh*>(p);
        if (!r->ran) {
          // Set before the call: if `run` brings the widget down, the destroy notice must not
          // queue the same refresh again.
          r->ran = true;
          clockRefreshes++;
          r->run();
        }
        return G_SOURCE_REMOVE;
      },
      pending,
      +[](gpointer p) {
        auto* r = static_cast<PendingRefresh*>(p);
        if (!r->ran) MainQueue::main().async(std::move(r->run));
        delete r;
      });
  return true;
}

}  // namespace

void install() {
  // Only asks for a redraw. A layer without an area is ignored, and its contents are read when an
  // area is made and first drawn.
  DrawingLayer::setPresenter([](DrawingLayer& layer) {
    if (auto it = areas().find(&layer); it != areas().end())
      gtk_widget_queue_draw(it->second->widget);
  });
  DisplayLink::setRefreshSource(refreshOnFrameClock);
  // A view's edit menu points from the area that shows its layer.
  SurfaceAccess::install([](const View& view) -> GtkWidget* {
    for (auto& [raw, a] : areas()) {
      auto layer = a->layer.lock();
      // An area taken out of its window stays in the map, so the parent check keeps a menu from
      // pointing at a widget that is not on screen.
      if (layer && gtk_widget_get_parent(a->widget) && layer->isDescendantOf(&view))
        return a->widget;
    }
    return nullptr;
  });
}

void uninstall() {
  SurfaceAccess::uninstall();
  DrawingLayer::setPresenter(nullptr);
  DisplayLink::setRefreshSource(nullptr);
  // The map is emptied before the areas are freed, so a lookup made while a widget is being
  // destroyed finds nothing rather than a half-freed record.
  auto all = std::exchange(areas(), {});
  for (auto& [layer, a] : all) drop(a);
}

// Refreshes handed over to the main queue are not counted.
int frameClockRefreshes() { return clockRefreshes; }

// Null as well for a layer whose area exists but is out of its window at the moment.
GtkWidget* areaOf(const DrawingLayer& layer) {
  auto it = areas().find(&layer);
  if (it == areas().end() || !gtk_widget_get_parent(it->second->widget)) return nullptr;
  return it->second->widget;
}

void place(const std::function<GtkWidget*(const std::shared_ptr<WindowScene>&)>& containerOf) {
  // Areas of layers that are gone.
  for (auto it = areas().begin(); it != areas().end();) {
    const auto& live = DrawingLayer::live();
    // Both tests are needed: a new layer may get a dead one's address, which then is in the live
    // list, but the old entry's weak pointer has expired.
    if (std::find(live.begin(), live.end(), it->first) != live.end() &&
        !it->second->layer.expired()) {
      ++it;
      continue;
    }
    drop(it->second);
    it = areas().erase(it);
  }
  for (DrawingLayer* raw : DrawingLayer::live()) {
    auto layer = std::dynamic_pointer_cast<DrawingLayer>(raw->weak_from_this().lock());
    if (!layer) continue;
    auto w = layer->window();
    auto scene = w ? w->windowScene() : nullptr;
    // Null when the layer has no window or scene, or is hidden. Such a layer gets no area made,
    // and one it already has is taken out but kept for its return.
    GtkWidget* container = scene && !layer->hiddenInTree() ? containerOf(scene) : nullptr;
    auto it = areas().find(raw);
    if (!container && it == areas().end()) continue;
    if (it == areas().end()) it = areas().emplace(raw, make(layer)).first;
    Area& a = *it->second;
    GtkWidget* parent = gtk_widget_get_parent(a.widget);
    // Input of the old place does not carry over: with the records cleared, a late move or release
    // of an earlier touch is dropped by `play` and onButton.
    if (parent && parent != container) {
      gtk_container_remove(GTK_CONTAINER(parent), a.widget);
      a.placed = {-1, -1, -1, -1};
      a.touches.clear();
      a.mouse = 0;
    }
    if (!container) continue;
    // Converted to window coordinates, then rounded to whole units for GTK. A width of 0.3 rounds
    // to 0 and is raised to 1.
    Rect r = layer->convertTo(layer->bounds(), nullptr);
    Rect at{std::round(r.x), std::round(r.y), std::max(1.0, std::round(r.width)),
            std::max(1.0, std::round(r.height))};
    // The parent is asked for again because the removal above may just have cleared it. An
    // unchanged place skips the move and the size request, so repeated passes queue no new GTK
    // layout.
    if (gtk_widget_get_parent(a.widget) != container) {
      gtk_fixed_put(GTK_FIXED(container), a.widget, static_cast<int>(at.x), static_cast<int>(at.y));
    } else if (a.placed == at) {
      continue;
    } else {
      gtk_fixed_move(GTK_FIXED(container), a.widget, static_cast<int>(at.x),
                     static_cast<int>(at.y));
    }
    a.placed = at;
    gtk_widget_set_size_request(a.widget, static_cast<int>(at.width), static_cast<int>(at.height));
    gtk_widget_show(a.widget);
  }
  // A view that starts taking text gets the keyboard, as becoming first
  // responder shows the phone's keyboard; later focus moves are the user's.
  for (auto& [raw, a] : areas()) {
    // Acts on changes only, by comparing with the last pass: focus is grabbed once when text input
    // starts, and a half-done composition is discarded when it stops. It comes after the placing
    // because the area must have a parent.
    auto* r = responderOf(*a);
    bool takes = r && r->takesText() && gtk_widget_get_parent(a->widget);
    if (takes && !a->tookText) gtk_widget_grab_focus(a->widget);
    if (!takes && a->tookText) gtk_im_context_reset(a->im);
    a->tookText = takes;
  }
}

}  // namespace KivoHost::SurfacePresenter
