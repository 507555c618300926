// A minimal Deskbar add-on for the Deskbar's tests: a 10 by 16 view named "TestItem" once it is
// restored from its archive.
#include <Archivable.h>
#include <Message.h>
#include <View.h>

namespace {
constexpr char kSignature[] = "application/x-vnd.test-tray-item";
}

class TestTrayItem : public BView {
public:
    TestTrayItem() : BView(BRect(0, 0, 9, 15), "", 0, 0) {}
    explicit TestTrayItem(BMessage*) : BView(BRect(0, 0, 9, 15), "TestItem", 0, 0) {}

    status_t Archive(BMessage* data, bool deep = true) const override
    {
        const status_t status = BView::Archive(data, deep);
        if (status != B_OK)
            return status;
        data->AddString("add_on", kSignature);
        return B_OK;
    }

    static BArchivable* Instantiate(BMessage* archive);
};

// Out of line, so that the image exports it for the archive loader.
BArchivable* TestTrayItem::Instantiate(BMessage* archive)
{
    if (!validate_instantiation(archive, "TestTrayItem"))
        return nullptr;
    return new TestTrayItem(archive);
}

extern "C" BView* instantiate_deskbar_item()
{
    return new TestTrayItem();
}
