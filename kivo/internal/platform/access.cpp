#include "kivo/internal/platform/access.h"

namespace kivo::platform {

std::string String(AccessPopup v) {
  switch (v) {
    case AccessPopup::Menu:
      return "menu";
    case AccessPopup::Listbox:
      return "listbox";
    case AccessPopup::Tree:
      return "tree";
    case AccessPopup::Grid:
      return "grid";
    case AccessPopup::Dialog:
      return "dialog";
    default:
      return "";
  }
}

std::string String(AccessCurrent v) {
  switch (v) {
    case AccessCurrent::True:
      return "true";
    case AccessCurrent::Page:
      return "page";
    case AccessCurrent::Step:
      return "step";
    case AccessCurrent::Location:
      return "location";
    case AccessCurrent::Date:
      return "date";
    case AccessCurrent::Time:
      return "time";
    default:
      return "";
  }
}

std::string String(AccessAutoComplete v) {
  switch (v) {
    case AccessAutoComplete::Inline:
      return "inline";
    case AccessAutoComplete::List:
      return "list";
    case AccessAutoComplete::Both:
      return "both";
    default:
      return "";
  }
}

bool AccessRole::Tabular() const { return Value == 21 || Value == 53 || Value == 54; }

bool AccessRole::Ranged() const { return Value == 7 || Value == 8 || Value == 34 || Value == 35; }

std::string AccessRole::Live() const {
  switch (Value) {
    case 20:
    case 45:
      return "polite";
    case 47:
      return "assertive";
    default:
      return "";
  }
}

bool AccessRole::Atomic() const { return Value == 20 || Value == 47; }

}  // namespace kivo::platform
