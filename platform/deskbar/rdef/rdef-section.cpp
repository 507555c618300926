// The build's resource tool: reads an application's resource definition (.rdef) and writes a C++
// source that puts its resources record into the image's section B_APP_RESOURCES_SECTION, or its
// icons as PNG files with transparency (PREFIX-32.png, PREFIX-16.png), for the host's icon theme.
//   rdef-section DEFINITION.rdef OUTPUT.cpp
//   rdef-section --icons DEFINITION.rdef PREFIX
// Exit status 0, 1 with the definition's error on standard error (name:line:column: message),
// or 2 for wrong arguments or a file that cannot be read or written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <stb_image_write.h>

#include "deskbar/AppResources.h"
#include "deskbar/rdef/ResourceDefinition.h"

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

// One icon of `side` x `side` indices through the palette, as an RGBA PNG.
bool WriteIcon(const std::string& path, const std::vector<uint8>& indices, int side,
               const uint8 (&palette)[256][3])
{
    std::vector<unsigned char> rgba(static_cast<size_t>(side * side) * 4, 0);
    for (size_t i = 0; i < indices.size() && i < rgba.size() / 4; i++) {
        const uint8 index = indices[i];
        if (index == B_TRANSPARENT_ICON_INDEX)
            continue;
        rgba[i * 4 + 0] = palette[index][0];
        rgba[i * 4 + 1] = palette[index][1];
        rgba[i * 4 + 2] = palette[index][2];
        rgba[i * 4 + 3] = 255;
    }
    return stbi_write_png(path.c_str(), side, side, 4, rgba.data(), side * 4) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool icons = argc == 4 && strcmp(argv[1], "--icons") == 0;
    if (argc != 3 && !icons) {
        fprintf(stderr, "usage: rdef-section DEFINITION.rdef OUTPUT.cpp\n"
                        "       rdef-section --icons DEFINITION.rdef PREFIX\n");
        return 2;
    }
    if (icons)
        argv++;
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
    if (icons) {
        const std::string prefix = argv[2];
        if (resources.largeIcon.empty() ||
            !WriteIcon(prefix + "-32.png", resources.largeIcon, 32, resources.palette) ||
            !WriteIcon(prefix + "-16.png", resources.miniIcon, 16, resources.palette)) {
            fprintf(stderr, "rdef-section: cannot write the icons of %s\n", argv[1]);
            return resources.largeIcon.empty() ? 1 : 2;
        }
        return 0;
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
