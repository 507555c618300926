// Add-on images: shared objects loaded at run time.
#pragma once

#include <SupportDefs.h>

enum {
    B_SYMBOL_TYPE_DATA = 0x1,
    B_SYMBOL_TYPE_TEXT = 0x2,
    B_SYMBOL_TYPE_ANY = 0x5,
};

// Loads the shared object at path ("/boot/..." on the boot volume, any other absolute path on the
// host). The image id, or B_ENTRY_NOT_FOUND, B_NOT_AN_EXECUTABLE, B_MISSING_LIBRARY ...
image_id load_add_on(const char* path);
status_t unload_add_on(image_id image);
// The address of an exported symbol. B_BAD_IMAGE_ID, or B_MISSING_SYMBOL when the image does not
// export it.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
