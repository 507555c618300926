// Reading an application's resources from a resource definition (.rdef), the text form that the
// desktop's own resource tools compile.
//
// The subset read here, each resource at most once, anything else an error:
//   resource app_signature "application/x-vnd.Maker-App";
//   resource app_flags B_SINGLE_LAUNCH | B_BACKGROUND_APP;        (names or numbers, joined by |)
//   resource app_version {
//       major = 1, middle = 0, minor = 0, variety = B_APPV_FINAL, internal = 0,
//       short_info = "App", long_info = "App, the long way"
//   };                                                  (fields in any order, left out ones 0/"")
//   resource file_types message { "types" = "text/plain", "types" = "image/png" };
//   resource file_types message;                                          (no supported types)
//   resource large_icon array { $"FFFF..." ... };        (32 x 32 colour indices, 255 transparent)
//   resource mini_icon array { $"FFFF..." ... };                          (16 x 16 colour indices)
//   resource(1, "ICON_PALETTE") #'PALT' array { $"F4F0E0" ... };  (up to 256 red, green, blue)
// The palette is this platform's own: it has no system colour map for the icons' indices to
// refer to, so the definition names the colours. Other tools ignore a resource they do not use.
// Strings take the escapes \" \\ \n \t and \xHH; adjacent strings and $"..." runs join; comments
// are // and /* */. Signature and types are MIME types of at most 255 bytes, the signature an
// "application/" one.
#pragma once

#include <string>

#include "deskbar/AppResources.h"

namespace platform {

// B_OK with `resources` filled (its fileType left empty: that is the image's, not the
// definition's), or B_BAD_DATA with `error` saying where and what: "name:line:column: message".
status_t ParseResourceDefinition(const std::string& text, const char* name, AppResources* resources,
                                 std::string* error);

} // namespace platform
