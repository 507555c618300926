// Installing an application's image into the boot volume: the file goes into the add-ons folder
// and the roster's registry learns its signature (from the image's resources), so that the
// Deskbar finds it when an archive names it and BRoster::Launch can start it.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace platform {

// Copies the image at a host path into the boot volume's add-ons folder and registers it under
// the signature its resources carry, with `command` (may be empty) as its launcher. The image's
// boot path goes to `bootPath`. The resources' errors (see ReadAppResources) when the file is no
// image of ours, B_IO_ERROR when it cannot be copied.
status_t InstallImage(const char* hostPath, const std::string& command, std::string* bootPath);

} // namespace platform
