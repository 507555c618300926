// The layer shell's generated client code, for C++: the protocol names an argument
// "namespace", a C++ keyword, so it is renamed for the length of the header (its standard
// headers are in before, so the rename reaches nothing else).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
