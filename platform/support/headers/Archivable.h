// Objects that can be stored in a message (an archive) and made again from it.
//
// Archive() records the most-derived class name in the string field "class". To make an
// object again, instantiate_object() looks up the static Instantiate(BMessage*) of that class:
// first in the process, then in every add-on image loaded with load_add_on(), then in the image
// that the archive's "add_on" signature names (once something resolves signatures).
#pragma once

#include <SupportDefs.h>

class BMessage;

class BArchivable {
public:
    BArchivable();
    BArchivable(BMessage* from);
    virtual ~BArchivable();

    // Adds "class" = this object's class name. B_BAD_VALUE when into is NULL.
    virtual status_t Archive(BMessage* into, bool deep = true) const;
    // The base class cannot be made from an archive: always NULL.
    static BArchivable* Instantiate(BMessage* from);
};

typedef BArchivable* (*instantiation_func)(BMessage*);

// True when one of the archive's "class" strings equals className.
bool validate_instantiation(BMessage* from, const char* className);

// The Instantiate function of className ("Name" or "Outer::Name"), or NULL when none is found.
instantiation_func find_instantiation_func(const char* className, const char* signature = NULL);

// Makes the object that the archive describes, or NULL. id, when given, receives the image the
// function came from (B_ERROR when it is part of the process itself).
BArchivable* instantiate_object(BMessage* from, image_id* id = NULL);
