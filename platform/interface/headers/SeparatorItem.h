// A rule line between groups of menu items; it cannot be chosen.
#pragma once

#include <MenuItem.h>

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    virtual ~BSeparatorItem();

    // A separator stays disabled.
    virtual void SetEnabled(bool enabled);
};
