/*
 * Checks that an object's archive records its class name and that this name leads back to the
 * class's Instantiate() and to a new object. The class may be in the test program, in an add-on
 * image already loaded, or in one that a resolver loads for the signature in the archive. The
 * resolver and the loaded image are shared by the whole process, so the test that sets them up
 * also takes them away.
 */
#include <Archivable.h>

#include <cstring>
#include <gtest/gtest.h>

#include <Message.h>
#include <image.h>

#include "support/ArchiveAddOns.h"

// Classes of the test program itself, found through the process's own symbols.
class Widget : public BArchivable {
public:
    Widget() = default;
    explicit Widget(BMessage* archive) : BArchivable(archive) {}
    static BArchivable* Instantiate(BMessage* archive);
};

// Gives null when the archive names another class. Otherwise the caller owns the new object.
BArchivable* Widget::Instantiate(BMessage* archive)
{
    return validate_instantiation(archive, "Widget") ? new Widget(archive) : nullptr;
}

namespace parts {
// Its qualified name tests lookup in a namespace. An unnamed namespace would not do, as its
// classes are not exported as symbols.
class Gear : public BArchivable {
public:
    Gear() = default;
    explicit Gear(BMessage* archive) : BArchivable(archive) {}
    static BArchivable* Instantiate(BMessage* archive);
};

BArchivable* Gear::Instantiate(BMessage* archive)
{
    return validate_instantiation(archive, "parts::Gear") ? new Gear(archive) : nullptr;
}
} // namespace parts

TEST(Archivable, ArchiveRecordsTheMostDerivedClassName)
{
    parts::Gear gear;
    // Archiving through the base class shows that the recorded name comes from the object and not
    // from the type of the reference.
    const BArchivable& base = gear;
    BMessage archive;
    ASSERT_EQ(base.Archive(&archive), B_OK);
    const char* name = nullptr;
    ASSERT_EQ(archive.FindString("class", &name), B_OK);
    EXPECT_STREQ(name, "parts::Gear");
    EXPECT_TRUE(validate_instantiation(&archive, "parts::Gear"));
    EXPECT_FALSE(validate_instantiation(&archive, "Gear"));
    EXPECT_EQ(base.Archive(nullptr), B_BAD_VALUE);
}

TEST(Archivable, InstantiatesClassesOfTheProcess)
{
    for (const char* className : {"Widget", "parts::Gear"}) {
        SCOPED_TRACE(className);
        BMessage archive;
        archive.AddString("class", className);
        // Starts at 0 so that B_ERROR must have been stored by the call. It is the answer for a
        // class that belongs to no add-on.
        image_id image = 0;
        BArchivable* object = instantiate_object(&archive, &image);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(image, B_ERROR);
        delete object;
    }
}

TEST(Archivable, UnknownOrMalformedClassNamesGiveNothing)
{
    for (const char* className : {"NoSuchClass", "", "1Widget", "parts::", "::Gear", "a b"}) {
        SCOPED_TRACE(className);
        EXPECT_EQ(find_instantiation_func(className), nullptr);
        BMessage archive;
        archive.AddString("class", className);
        EXPECT_EQ(instantiate_object(&archive), nullptr);
    }
    BMessage noClass;
    EXPECT_EQ(instantiate_object(&noClass), nullptr);
    EXPECT_EQ(instantiate_object(nullptr), nullptr);
}

namespace {
image_id sResolvedImage = B_ERROR;
// Keeps the pointer without copying the text, so it is good only as long as the string the
// resolver was given.
const char* sResolvedSignature = nullptr;

image_id LoadTestAddOn(const char* signature)
{
    sResolvedSignature = signature;
    if (strcmp(signature, "application/x-vnd.test-addon") != 0)
        return B_ENTRY_NOT_FOUND;
    sResolvedImage = load_add_on(ARCHIVE_ADDON_PATH);
    return sResolvedImage;
}
} // namespace

TEST(Archivable, FindsAddOnClassesThroughTheirSignatureAndLoadedImages)
{
    BMessage archive;
    archive.AddString("class", "AddOnGadget");
    archive.AddString("add_on", "application/x-vnd.test-addon");
    // Nothing can resolve the signature yet, and the image is not loaded.
    EXPECT_EQ(instantiate_object(&archive), nullptr);

    platform::SetAddOnResolver(LoadTestAddOn);
    image_id image = B_ERROR;
    BArchivable* gadget = instantiate_object(&archive, &image);
    // Cleared before the first assertion, so a failure cannot leave the resolver in place for
    // later tests.
    platform::SetAddOnResolver(nullptr);
    ASSERT_NE(gadget, nullptr);
    EXPECT_STREQ(sResolvedSignature, "application/x-vnd.test-addon");
    EXPECT_GT(image, 0);
    EXPECT_EQ(image, sResolvedImage);
    // The object goes before its image is unloaded, because its destructor is code in that image.
    delete gadget;

    // Once loaded, the image is searched without the resolver.
    EXPECT_NE(find_instantiation_func("AddOnGadget"), nullptr);
    EXPECT_EQ(unload_add_on(image), B_OK);
    // After the unload the name must not be found, as a remembered function would point into code
    // that is gone.
    EXPECT_EQ(find_instantiation_func("AddOnGadget"), nullptr);
}
