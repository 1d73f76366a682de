// Everything a product includes: the application, its modules, bindings,
// listener lists and event records, windows and their pages, and the
// registration of the product's main.
#pragma once

#include "kivo/app.h"
#include "kivo/bind.h"
#include "kivo/errors.h"
#include "kivo/events.h"
#include "kivo/listeners.h"
#include "kivo/main.h"
#include "kivo/menu.h"
#include "kivo/modules.h"
#include "kivo/window.h"
