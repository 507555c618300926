// The build's resource tool: reads an application's resource definition (.rdef) and writes a C++
// source that puts its resources record into the image's section B_APP_RESOURCES_SECTION.
//   rdef-section DEFINITION.rdef OUTPUT.cpp
// Exit status 0, 1 with the definition's error on standard error (name:line:column: message),
// or 2 for wrong arguments or a file that cannot be read or written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "deskbar/AppResources.h"
#include "deskbar/ResourceDefinition.h"

namespace {

// Every image the build makes is an ELF executable, and this is the type the system gives those;
// a definition does not name it.
constexpr char kImageFileType[] = "application/x-vnd.Be-elfexecutable";

bool ReadWhole(const char* path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    return !in.bad();
}

const char* Leaf(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

// The record's bytes as an array in the section, 16 to a line. Written beside the output and
// renamed, so that an interrupted build never leaves half a source behind.
bool WriteSource(const char* path, const char* definition, const app_resources_record& record)
{
    const std::string temporary = std::string(path) + ".new";
    FILE* out = fopen(temporary.c_str(), "w");
    if (out == NULL)
        return false;
    fprintf(out,
            "// Made by rdef-section from %s: the image's resources. Edit the definition, not "
            "this.\n"
            "__attribute__((section(\"%s\"), used, aligned(8)))\n"
            "static const unsigned char kAppResources[%zu] = {",
            Leaf(definition), B_APP_RESOURCES_SECTION, sizeof(record));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(record); i++)
        fprintf(out, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
    fprintf(out, "\n};\n");
    const bool written = !ferror(out);
    if (fclose(out) != 0 || !written || rename(temporary.c_str(), path) != 0) {
        remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: rdef-section DEFINITION.rdef OUTPUT.cpp\n");
        return 2;
    }
    std::string text;
    if (!ReadWhole(argv[1], &text)) {
        fprintf(stderr, "rdef-section: cannot read %s\n", argv[1]);
        return 2;
    }
    platform::AppResources resources;
    std::string error;
    if (platform::ParseResourceDefinition(text, argv[1], &resources, &error) != B_OK) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    resources.fileType = kImageFileType;
    app_resources_record record;
    if (platform::MakeAppResourcesRecord(resources, &record) != B_OK) {
        fprintf(stderr, "%s: the resources do not fit the image's record\n", argv[1]);
        return 1;
    }
    if (!WriteSource(argv[2], argv[1], record)) {
        fprintf(stderr, "rdef-section: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
