// Where instantiate_object() finds add-on images by the signature in an archive's "add_on" field.
#pragma once

#include <SupportDefs.h>

namespace platform {

// Gives the image (loading it if need be) that holds the code of the application or add-on with
// the signature, or a negative status.
typedef image_id (*AddOnResolver)(const char* signature);

// Installs the resolver (NULL removes it). The roster installs one once it has a registry.
void SetAddOnResolver(AddOnResolver resolver);

} // namespace platform
