// Must not compile: the presenters show the Deskbar's tray; the Deskbar does not know them.
#include "present/Presenter.h"
