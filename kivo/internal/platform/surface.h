// Core-drawn surfaces: input events, native handles, text input and drags.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

struct TextRange {
  int Start = 0;
  int End = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextSelection {
  TextRange Range;
  bool Reversed = false;

  // The end the user moves: the start of a reversed selection.
  int Caret() const { return Reversed ? Range.Start : Range.End; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct DataDragEvent {
  std::shared_ptr<const transfer::Offer> Offer;
  std::string Session;
  std::any Local;  // any value of this process
  TransferDataPtr Data;
  TransferOperation Operation = 0;
  std::vector<TransferFormat> Formats;
  bool HasFiles = false;
  bool Resolved = false;
};

struct SurfaceEvent {
  uint8_t Kind = 0;
  double X = 0;
  double Y = 0;
  int Button = 0;
  int Clicks = 0;
  double DX = 0;
  double DY = 0;
  bool Precise = false;
  bool Momentum = false;
  double Scale = 0;
  double Rotation = 0;
  PointerKind Pointer = 0;
  double Pressure = 0;
  double Width = 0;
  double Height = 0;
  uint16_t Key = 0;
  uint16_t PhysicalKey = 0;
  uint16_t Code = 0;
  uint8_t Mods = 0;
  bool Repeat = false;
  std::string Text;
  int Caret = 0;
  bool Replace = false;
  int From = 0;
  int To = 0;
  std::vector<std::string> Files;
  std::shared_ptr<DataDragEvent> Drag;
  uint64_t ID = 0;
  uint8_t Action = 0;
  std::shared_ptr<platform::WebView> WebView;
  bool Canceled = false;
  bool Touch = false;
  bool Paced = false;
};

// Native handles, pointer-sized except Composed.
struct SurfaceNative {
  uintptr_t HWND = 0;
  bool Composed = false;
  uintptr_t View = 0;
  uintptr_t Layer = 0;
  uintptr_t Widget = 0;
  uintptr_t GLArea = 0;
  uintptr_t Canvas = 0;
  uintptr_t Window = 0;
  friend bool operator==(const SurfaceNative&, const SurfaceNative&) = default;
};

// What Surface::Size reports: the window's size in points and its scale.
struct SurfaceSize {
  double Width = 0;
  double Height = 0;
  double Scale = 0;
  friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

struct TextTraits {
  uint8_t Keyboard = 0;
  uint8_t ReturnKey = 0;
  uint8_t Capitalize = 0;
  uint8_t Autocorrect = 0;
  uint8_t Autofill = 0;
  bool Multiline = false;
  bool Secure = false;
  friend bool operator==(const TextTraits&, const TextTraits&) = default;
};

struct TextInputState {
  bool Active = false;
  RectF Caret;
  std::string Text;
  int Start = 0;
  int End = 0;
  std::shared_ptr<TextInputClient> Client;
  bool NoInputMethod = false;
  TextTraits Traits;
  uint32_t ShowKeyboard = 0;
};

struct DragRequest {
  TransferDataPtr Data;
  TransferOperation Operations = 0;  // allowed operations
  std::string Session;
  double X = 0;
  double Y = 0;
  // Premultiplied pixels, 4 bytes each in blue, green, red, alpha order,
  // rows from the top; empty for none.
  Bytes Preview;
  int Width = 0;
  int Height = 0;
  int HotX = 0;
  int HotY = 0;
  std::function<void(const transfer::Result&)> Done;
};

}  // namespace kivo::platform
