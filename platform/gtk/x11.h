#pragma once
// GDK's X11 parts. Xlib defines Status (and more) as macros, which would shadow our own names.
#include <gdk/gdkx.h>
#undef Status
#undef None
#undef Bool
#undef Success
