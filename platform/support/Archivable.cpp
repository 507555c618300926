/*
 * Turns a class name stored in an archive back into an object. Archive() writes the name to
 * "class"; instantiate_object() reads it, builds the mangled symbol of that class's static
 * Instantiate(), looks the symbol up and calls it with the archive. The search tries the program's
 * global symbols, then loaded add-ons, then the image that the installed resolver gives for the
 * "add_on" signature.
 */
#include <Archivable.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <string>
#include <typeinfo>

#include <Message.h>
#include <image.h>

#include "kernel/AddOnImages.h"
#include "support/ArchiveAddOns.h"

namespace {

// Atomic, so it can be replaced while another thread searches. Find() loads it once, so its NULL
// test and its call use the same pointer.
std::atomic<platform::AddOnResolver> sResolver{NULL};

// The mangled name of "static BArchivable* <className>::Instantiate(BMessage*)".
bool InstantiateSymbol(const char* className, std::string* symbol)
{
    std::string mangled = "_ZN";
    const char* part = className;
    while (true) {
        const char* end = strstr(part, "::");
        size_t length = end == NULL ? strlen(part) : static_cast<size_t>(end - part);
        // Refuses an empty name and empty parts, as in "::A" or "A::".
        if (length == 0)
            return false;
        for (size_t i = 0; i < length; i++) {
            char c = part[i];
            // Names with template arguments, spaces or brackets fail here, so such classes are not
            // found.
            bool identifier = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (i > 0 && c >= '0' && c <= '9');
            if (!identifier)
                return false;
        }
        mangled += std::to_string(length);
        mangled.append(part, length);
        if (end == NULL)
            break;
        part = end + 2;
    }
    // Each part is preceded by its length, 11 for Instantiate; E ends the nested name and
    // P8BMessage is the BMessage pointer. "app::Clock" gives
    // "_ZN3app5Clock11InstantiateEP8BMessage".
    mangled += "11InstantiateEP8BMessage";
    *symbol = mangled;
    return true;
}

instantiation_func FindInImage(image_id image, const std::string& symbol)
{
    void* address = NULL;
    if (get_image_symbol(image, symbol.c_str(), B_SYMBOL_TYPE_TEXT, &address) != B_OK)
        return NULL;
    return reinterpret_cast<instantiation_func>(address);
}

instantiation_func Find(const char* className, const char* signature, image_id* foundIn)
{
    *foundIn = B_ERROR;
    std::string symbol;
    if (className == NULL || !InstantiateSymbol(className, &symbol))
        return NULL;

    // A hit here leaves foundIn at B_ERROR, so that value does not mean the search failed; the
    // returned pointer tells.
    if (void* address = dlsym(RTLD_DEFAULT, symbol.c_str()))
        return reinterpret_cast<instantiation_func>(address);

    for (image_id image : platform::LoadedAddOns()) {
        if (instantiation_func function = FindInImage(image, symbol)) {
            *foundIn = image;
            return function;
        }
    }

    // Last, the image that the signature names; the resolver may load it.
    platform::AddOnResolver resolver = sResolver.load();
    if (signature != NULL && resolver != NULL) {
        image_id image = resolver(signature);
        if (image >= 0) {
            if (instantiation_func function = FindInImage(image, symbol)) {
                *foundIn = image;
                return function;
            }
        }
    }
    return NULL;
}

} // namespace

void platform::SetAddOnResolver(AddOnResolver resolver)
{
    sResolver.store(resolver);
}

BArchivable::BArchivable() = default;

BArchivable::BArchivable(BMessage*) {}

BArchivable::~BArchivable() = default;

status_t BArchivable::Archive(BMessage* into, bool) const
{
    if (into == NULL)
        return B_BAD_VALUE;
    // typeid looks at the object's dynamic type, so a derived class that calls this stores its own
    // name.
    const char* rawName = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(rawName, NULL, NULL, &status);
    status_t result = into->AddString("class", status == 0 && demangled ? demangled : rawName);
    // The demangler allocates with malloc(), hence free(), which accepts the NULL of a failed
    // call.
    free(demangled);
    return result;
}

BArchivable* BArchivable::Instantiate(BMessage*)
{
    return NULL;
}

bool validate_instantiation(BMessage* from, const char* className)
{
    if (from == NULL || className == NULL)
        return false;
    const char* name;
    // An archive may carry several "class" values; one match at any index is enough.
    for (int32 i = 0; from->FindString("class", i, &name) == B_OK; i++) {
        if (strcmp(name, className) == 0)
            return true;
    }
    return false;
}

instantiation_func find_instantiation_func(const char* className, const char* signature)
{
    image_id ignored;
    return Find(className, signature, &ignored);
}

BArchivable* instantiate_object(BMessage* from, image_id* id)
{
    if (id != NULL)
        *id = B_ERROR;
    const char* className;
    if (from == NULL || from->FindString("class", &className) != B_OK)
        return NULL;
    const char* signature = NULL;
    // The field is optional. Without it Find() skips the resolver.
    if (from->FindString("add_on", &signature) != B_OK)
        signature = NULL;
    image_id foundIn;
    instantiation_func function = Find(className, signature, &foundIn);
    if (function == NULL)
        return NULL;
    // Set before the call, so id can name an image even if the function returns NULL.
    if (id != NULL)
        *id = foundIn;
    return function(from);
}
