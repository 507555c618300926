// An add-on whose file is whole but that takes the process that loads it down, as one built
// against another version of a library may: the loader runs its constructor, which ends the
// process at once.
#include <csignal>

namespace {

__attribute__((constructor)) void EndTheLoader()
{
    raise(SIGKILL);
}

} // namespace
