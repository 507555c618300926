// An add-on with one archivable class, found by its Instantiate symbol once loaded.
#include <Archivable.h>
#include <Message.h>

class AddOnGadget : public BArchivable {
public:
    explicit AddOnGadget(BMessage* archive) : BArchivable(archive) {}
    static BArchivable* Instantiate(BMessage* archive);
};

BArchivable* AddOnGadget::Instantiate(BMessage* archive)
{
    if (!validate_instantiation(archive, "AddOnGadget"))
        return nullptr;
    return new AddOnGadget(archive);
}
