// Writes the seed inputs of the skin image, control request and tray archive targets into a
// corpus folder: small valid pictures in each format the skins may use, a frame for each kind of
// request, and archive files as a desktop leaves them.
//
//   write_fuzz_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include <Message.h>
#include <Point.h>
#include <Rect.h>

#include "deskbar/control/ControlChannel.h"
#include "deskbar/control/ControlRequests.h"

namespace {

// Set once by main() before the writers run; Write() puts each target's folder under it.
std::filesystem::path gCorpus;

// Each target gets its own folder, made when missing. A file already there under the same name is
// replaced, so a second run refreshes the seeds instead of adding to them.
void Write(const char* target, const char* name, const std::string& bytes)
{
    const std::filesystem::path folder = gCorpus / target;
    std::filesystem::create_directories(folder);
    // Binary mode keeps the bytes as they are, and the unnamed stream is flushed and closed at the
    // end of this statement.
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
}

// The image writer may hand over one picture in several pieces, so each piece is appended to the
// string passed as context. That string has to be empty when a picture begins.
void Collect(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

std::string Flattened(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    message.Flatten(bytes.data(), message.FlattenedSize());
    return bytes;
}

// Encodes a length as four bytes, lowest first, whatever the host's byte order: 300 is 0x12c and
// becomes 2c 01 00 00. Bits above the 32nd are dropped.
std::string Length(size_t length)
{
    std::string bytes;
    for (int i = 0; i < 4; i++)
        bytes += static_cast<char>((length >> (8 * i)) & 0xff);
    return bytes;
}

void WritePictures()
{
    // A 3 by 2 picture with a half transparent pixel, and one magenta colour-key pixel.
    const unsigned char rgba[] = {255, 0,   0,   255, 0, 255, 0, 255, 255, 0,   255, 255,
                                  255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 77};
    // One string for each picture, because Collect() only appends.
    std::string png, bmp, tga, jpeg, grey;
    // The last argument is the stride, the bytes from one row to the next: 3 pixels of 4 bytes
    // make 12.
    stbi_write_png_to_func(Collect, &png, 3, 2, 4, rgba, 12);
    stbi_write_bmp_to_func(Collect, &bmp, 3, 2, 4, rgba);
    stbi_write_tga_to_func(Collect, &tga, 3, 2, 4, rgba);
    // JPEG holds no alpha, so the fourth byte of each pixel is ignored here; 90 is the quality on
    // a scale to 100.
    stbi_write_jpg_to_func(Collect, &jpeg, 3, 2, 4, rgba, 90);
    const unsigned char levels[] = {0, 85, 170, 255};
    // One channel instead of four, so the stride is 2 for a row of 2 pixels, and the decoder has
    // to widen grey to colour.
    stbi_write_png_to_func(Collect, &grey, 2, 2, 1, levels, 2);
    // A 1 by 1 GIF with a two-colour table, one image block and its end.
    const unsigned char gif[] = {'G', 'I',  'F', '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                                 0,   0xff, 0,   0xff, 0,   0,   0, 0x2c, 0, 0, 0,    0,
                                 1,   0,    1,   0,    0,   2,   2, 0x44, 1, 0, 0x3b};
    Write("skin_image", "png", png);
    Write("skin_image", "bmp", bmp);
    Write("skin_image", "tga", tga);
    Write("skin_image", "jpeg", jpeg);
    Write("skin_image", "grey-png", grey);
    // The size is passed because the data holds zero bytes: built from the pointer alone, the
    // string would end after 7 of the 35 bytes.
    Write("skin_image", "gif", std::string(reinterpret_cast<const char*>(gif), sizeof(gif)));
}

void WriteRequests()
{
    struct Named {
        const char* name;
        BMessage message;
    };
    std::vector<Named> requests;
    requests.push_back({"count-items", BMessage(platform::kCountItems)});
    requests.push_back({"has-item", BMessage(platform::kHasItem)});
    // back() is the request pushed last, so a request's fields have to be added before the next
    // push_back().
    requests.back().message.AddString("name", "LtReplicant");
    requests.push_back({"remove-item", BMessage(platform::kRemoveItem)});
    requests.back().message.AddInt32("id", 1);
    requests.push_back({"add-item", BMessage(platform::kAddItem)});
    requests.back().message.AddString("path", "/boot/system/add-ons/Lumitick.so");
    requests.push_back({"snapshot", BMessage(platform::kSnapshot)});
    requests.back().message.AddString("window", "Deskbar");
    requests.back().message.AddInt32("scale", 2);
    requests.push_back({"click", BMessage(platform::kClick)});
    requests.back().message.AddPoint("where", BPoint(790, 5));
    requests.back().message.AddInt32("buttons", 2);
    // The same message code as the seed before, with a label and a role in place of a point and
    // buttons, so that both forms of the request are in the corpus.
    requests.push_back({"click-label", BMessage(platform::kClick)});
    requests.back().message.AddString("label", "Deskbar");
    requests.back().message.AddString("role", "window");
    requests.push_back({"type", BMessage(platform::kType)});
    requests.back().message.AddString("text", "12:34");
    requests.push_back({"key", BMessage(platform::kKey)});
    requests.back().message.AddString("bytes", "\n");
    requests.back().message.AddInt32("key", 0x47);
    requests.back().message.AddInt32("modifiers", 0);
    requests.push_back({"tree", BMessage(platform::kTree)});
    // The first byte is the size of the pieces the frame arrives in.
    for (const Named& request : requests) {
        // The length counts the body alone, not the piece size or itself: a body of 40 bytes gives
        // an input of 1 + 4 + 40 = 45 bytes.
        const std::string body = Flattened(request.message);
        Write("control_request", request.name, std::string(1, '\x03') + Length(body.size()) + body);
    }
}

void WriteArchives()
{
    BMessage view;
    view.AddString("class", "BView");
    view.AddString("_name", "plain");
    view.AddRect("_frame", BRect(0, 0, 15, 15));
    view.AddInt32("_resize_mode", 0);
    view.AddInt32("_flags", 0);
    // Unlike the view above, this archive names an add-on and carries no view fields.
    BMessage item;
    item.AddString("class", "LumitickReplicant");
    item.AddString("add_on", "application/x-vnd.orvel-Lumitick");
    const std::string magic = "TRAYARC1";
    const std::string first = Flattened(view);
    const std::string second = Flattened(item);
    // The magic alone is a tray file without records; in the files below, each record follows as
    // its length and then its bytes.
    Write("tray_archives", "empty-tray", magic);
    Write("tray_archives", "two-items",
          magic + Length(first.size()) + first + Length(second.size()) + second);
    // The length matches the five bytes behind it, so only the content is wrong: a reader can
    // still step over it to the valid record that follows.
    Write("tray_archives", "a-corrupt-record",
          magic + Length(5) + "hello" + Length(first.size()) + first);
    // Beyond the target's small limits: more records than they allow, and a padded file.
    std::string five = magic;
    // Five is one more than the larger of the target's two small record limits, 2 and 4.
    for (int i = 0; i < 5; i++)
        five += Length(second.size()) + second;
    Write("tray_archives", "five-items", five);
    // Read as lengths, the 256 zero bytes are 64 empty records in a row after one valid record.
    Write("tray_archives", "padded-with-zeros",
          magic + Length(second.size()) + second + std::string(256, '\0'));
}

} // namespace

int main(int argc, char** argv)
{
    // Wrong usage ends with status 2 before a folder is made.
    if (argc != 2) {
        fprintf(stderr, "usage: write_fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    gCorpus = argv[1];
    WritePictures();
    WriteRequests();
    WriteArchives();
    return 0;
}
