// Resource definitions as the build reads them: what a definition gives, what it refuses and
// where, the record made from it, and the build's tool run as the build runs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProcessTest.h"
#include "deskbar/AppResources.h"
#include "deskbar/rdef/ResourceDefinition.h"

namespace {

using platform::AppResources;

// Gives a hexadecimal literal of the definition language, the same pair for each byte: Hex(2,
// "01") is $"0101". An icon test thus states its size in bytes and not in digits.
std::string Hex(size_t bytes, const char* pair = "FF")
{
    std::string text = "$\"";
    for (size_t i = 0; i < bytes; i++)
        text += pair;
    return text + "\"";
}

const std::string kSignature = "resource app_signature \"application/x-vnd.test-App\";\n";

// The fixed name is what the parser puts in front of its messages, so an expected error starts
// with "App.rdef:".
status_t Parse(const std::string& text, AppResources* resources, std::string* error)
{
    return platform::ParseResourceDefinition(text, "App.rdef", resources, error);
}

TEST(ResourceDefinition, GivesEveryResourceItReads)
{
    // Raw strings hand the backslashes to the parser untouched, so its own escapes are tested and
    // not those of C++. The large icon comes as two literals of 512 bytes in an array, the mini
    // icon as one literal of 256 without an array; both forms are accepted.
    const std::string text = R"(/* A definition with every resource read here. */
resource app_signature "application/x-vnd.test-App";  // the signature
resource app_flags B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP | 0x8;
resource app_version {
	internal = 7,
	major = 2, middle = 0x10, minor = 3,
	variety = B_APPV_BETA,
	short_info = "App",
	long_info = "App, " "joined\t\"quoted\" \\ \xC3\xA9"
};
resource file_types message { "types" = "text/plain", "types" = "image/png" };
resource large_icon array {
	)" + Hex(512, "01") + "\n\t" +
                             Hex(512, "02") + R"(
};
resource mini_icon )" + Hex(256, "03") +
                             R"(;
resource(7, "ICON_PALETTE") #'PALT' array { $"102030" $"405060" };
)";
    AppResources resources;
    std::string error;
    ASSERT_EQ(Parse(text, &resources, &error), B_OK) << error;
    EXPECT_EQ(resources.signature, "application/x-vnd.test-App");
    // Names and plain numbers mix in one expression: exclusive launch is 2, background is 4, and
    // 0x8 is taken as it stands.
    EXPECT_EQ(resources.flags, 0x2u | 0x4u | 0x8u);
    // The order is major, middle, minor, variety, internal, whatever the order in the text, which
    // gives internal first. Middle was written 0x10, hence 16, and beta is variety 2.
    const uint32 version[5] = {2, 16, 3, 2, 7};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(resources.version[i], version[i]) << i;
    EXPECT_EQ(resources.shortInfo, "App");
    // Two adjacent strings become one, and \xC3\xA9 becomes two bytes, a single character in
    // UTF-8.
    EXPECT_EQ(resources.longInfo, "App, joined\t\"quoted\" \\ \xC3\xA9");
    EXPECT_EQ(resources.supportedTypes, (std::vector<std::string>{"text/plain", "image/png"}));
    ASSERT_EQ(resources.largeIcon.size(), 1024u);
    // Bytes 511 and 512 lie on either side of the seam between the two literals, so they show that
    // the pieces are joined in order with nothing lost.
    EXPECT_EQ(resources.largeIcon[511], 1);
    EXPECT_EQ(resources.largeIcon[512], 2);
    EXPECT_EQ(resources.miniIcon, std::vector<uint8>(256, 3));
    // The six bytes make two colours of three: 10 20 30 and 40 50 60. Entry 2 was not given and
    // stays 0.
    EXPECT_EQ(resources.palette[0][0], 0x10);
    EXPECT_EQ(resources.palette[1][2], 0x60);
    EXPECT_EQ(resources.palette[2][0], 0);
    EXPECT_TRUE(resources.fileType.empty()) << "the image's type is not the definition's";
}

TEST(ResourceDefinition, ASignatureAloneLeavesTheRestEmpty)
{
    AppResources resources;
    std::string error;
    // A file_types message without braces is valid and simply lists no types.
    ASSERT_EQ(Parse(kSignature + "resource file_types message;\n", &resources, &error), B_OK)
        << error;
    EXPECT_EQ(resources.flags, 0u);
    EXPECT_EQ(resources.version[0], 0u);
    EXPECT_TRUE(resources.supportedTypes.empty());
    EXPECT_TRUE(resources.largeIcon.empty());
    EXPECT_TRUE(resources.miniIcon.empty());
}

// One mistake to a row. Columns count from 1: "resource " takes nine, so a kind starts at column
// 10 and the signature's string at 24. Some places lie just behind the mistake: the q of the
// unknown escape is at column 38 and the message says 39.
TEST(ResourceDefinition, RefusesWhatItDoesNotReadAndSaysWhere)
{
    const struct {
        std::string text;
        // Many limits are tested one step beyond the last good value: "application/" and 244 more
        // bytes make 256 where 255 fit, 4294967296 is 2^32, and 1023 bytes are one short of a 32 x
        // 32 icon.
        const char* error; // what the message starts with, after "App.rdef:"
    } cases[] = {
        {"", "1:1: no app_signature resource"},
        {"resource app_signature \"text/plain\";", "1:24: the signature must be an application/"},
        {"resource app_signature \"application\";",
         "1:24: signature \"application\" is not a MIME"},
        {"resource app_signature \"application/a b\";",
         "1:24: signature \"application/a b\" holds"},
        {"resource app_signature \"application/" + std::string(244, 'x') + "\";",
         "1:24: signature longer than 255 bytes"},
        {kSignature + kSignature, "2:10: resource app_signature given twice (first on line 1)"},
        {"resource app_signature \"application/x-a\"", "1:41: ';' expected, found the end"},
        {"resource app_signature \"application/x-a;\n", "1:41: string not closed on its line"},
        {"resource app_signature \"application/\\q\";", "1:39: unknown escape \\q"},
        {"resource app_signature \"application/\\x00\";", "1:41: a string cannot hold a NUL"},
        {kSignature + "resource app_flags B_SOMETIMES_LAUNCH;",
         "2:20: unknown application flag B_SOMETIMES_LAUNCH"},
        {kSignature + "resource app_flags B_MULTIPLE_LAUNCH | B_EXCLUSIVE_LAUNCH;",
         "2:10: multiple and exclusive launch exclude each other"},
        {kSignature + "resource app_flags 4294967296;", "2:20: number too large"},
        {kSignature + "resource app_flags 12a;", "2:22: 'a' is not a digit of this number"},
        {kSignature + "resource app_version { major = 1, major = 2 };",
         "2:35: field major given twice"},
        {kSignature + "resource app_version { colour = 1 };",
         "2:24: app_version has no field colour"},
        {kSignature + "resource app_version { major = 1, };",
         "2:35: a field of app_version expected, found '}'"},
        {kSignature + "resource app_version { variety = 6 };",
         "2:34: variety goes from 0 (development) to 5 (final)"},
        {kSignature + "resource app_version { short_info = \"" + std::string(64, 's') + "\" };",
         "2:37: short_info longer than 63 bytes"},
        {kSignature + "resource file_types { \"types\" = \"text/plain\" };",
         "2:21: message expected, found '{'"},
        {kSignature + "resource file_types message { \"kinds\" = \"text/plain\" };",
         "2:31: the field of file_types is \"types\""},
        {kSignature + "resource large_icon array { " + Hex(1023) + " };",
         "2:29: large_icon holds 1023 bytes, not 1024 (32 x 32)"},
        {kSignature + "resource mini_icon array { $\"FFF\" };",
         "2:33: hexadecimal data needs two digits per byte"},
        {kSignature + "resource mini_icon array { $\"FG\" };", "2:31: 'G' is not a hexadecimal"},
        {kSignature + "resource mini_icon array { $\"\" };", "2:28: empty data"},
        {kSignature + "resource vector_icon { $\"6E636966\" };", "2:10: vector_icon is not read"},
        {kSignature + "resource(1, \"BEOS:APP_SIG\") #'MIMS' \"application/x-b\";",
         "2:13: unsupported resource \"BEOS:APP_SIG\" #'MIMS'"},
        {kSignature + "resource(1, \"ICON_PALETTE\") #'PAL' array { $\"000000\" };",
         "2:29: a type code has four characters"},
        {kSignature + "resource(1, \"ICON_PALETTE\") #'PALT' array { $\"0000\" };",
         "2:45: the palette holds red-green-blue triples"},
        {kSignature + "resource icon_colour 3;", "2:10: unknown resource kind icon_colour"},
        {kSignature + "resources app_flags 0;", "2:1: 'resource' expected, found 'resources'"},
        {kSignature + "/* never closed", "2:1: comment not closed"},
        {kSignature + "resource app_flags 0; @", "2:23: unexpected character '@'"},
    };
    for (const auto& c : cases) {
        AppResources resources;
        // A mark set beforehand, so that a parser that filled in fields before it met the mistake
        // would be noticed.
        resources.signature = "untouched";
        std::string error;
        // Some texts hold an icon of two thousand digits; a failure shows the start alone.
        const std::string shown = c.text.substr(0, 120);
        EXPECT_EQ(Parse(c.text, &resources, &error), B_BAD_DATA) << shown;
        const std::string expected = std::string("App.rdef:") + c.error;
        // Compares beginnings, so the table need not repeat the full message. A message shorter
        // than the expected text still fails, as substr stops at its end.
        EXPECT_EQ(error.substr(0, expected.size()), expected) << shown;
        EXPECT_EQ(resources.signature, "untouched") << "a refused definition gives nothing";
    }
}

TEST(ResourceDefinition, TheRecordHoldsWhatFitsAndRefusesTheRest)
{
    AppResources resources;
    resources.signature = "application/x-vnd.test-App";
    resources.fileType = "application/x-vnd.Be-elfexecutable";
    resources.flags = 4;
    resources.supportedTypes = {"text/plain", "image/png"};
    app_resources_record record;
    ASSERT_EQ(platform::MakeAppResourcesRecord(resources, &record), B_OK);
    // Compared as eight bytes, without relying on a terminator after them.
    EXPECT_EQ(memcmp(record.magic, "APPRES01", 8), 0);
    EXPECT_STREQ(record.signature, "application/x-vnd.test-App");
    EXPECT_STREQ(record.file_type, "application/x-vnd.Be-elfexecutable");
    EXPECT_EQ(record.flags, 4u);
    // Each type ends in a NUL and an empty string closes the list: 10 + 1 for the first, 9 + 1 for
    // the second, and 1 more make the 22 bytes.
    EXPECT_EQ(memcmp(record.supported_types, "text/plain\0image/png\0\0", 22), 0);
    // Icons left out are transparent, not a square of colour 0.
    EXPECT_EQ(record.large_icon[0], B_TRANSPARENT_ICON_INDEX);
    EXPECT_EQ(record.mini_icon[255], B_TRANSPARENT_ICON_INDEX);

    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(AppResources&);
    } refused[] = {
        {"no signature",
         [](AppResources& r) {
             r.signature.clear();
         }},
        {"a 256-byte signature",
         [](AppResources& r) {
             r.signature.assign(256, 'a');
         }},
        {"a 64-byte short info",
         [](AppResources& r) {
             r.shortInfo.assign(64, 's');
         }},
        {"types filling the list",
         [](AppResources& r) {
             // Each type takes 127 bytes and its NUL, 256 together, before the NUL that must close
             // the list.
             r.supportedTypes = {std::string(127, 'a'), std::string(127, 'b')};
         }},
        {"an empty type",
         [](AppResources& r) {
             // An empty type would read as the end of the list and hide the types after it.
             r.supportedTypes = {""};
         }},
        {"a short icon",
         [](AppResources& r) {
             // An icon may be left out altogether, as above, but one that is given must be whole.
             r.largeIcon.assign(1023, 0);
         }},
    };
    for (const auto& c : refused) {
        // Each case spoils a fresh copy of resources that were just accepted, so the one changed
        // field is the reason for the refusal.
        AppResources spoilt = resources;
        c.spoil(spoilt);
        EXPECT_EQ(platform::MakeAppResourcesRecord(spoilt, &record), B_BAD_VALUE) << c.what;
    }
}

// The tool, run in a temporary folder.
class ResourceTool : public ProcessTest {
protected:
    // Runs the tool on `definition`; its exit status, and what it said on standard error.
    int Run(const std::string& definition, std::string* said)
    {
        // The stream is a temporary: it is closed at the end of this statement, so the whole
        // definition is on disk before the tool starts.
        std::ofstream(dir + "/App.rdef", std::ios::binary) << definition;
        ChildOptions options;
        options.errorFile = dir + "/said-" + std::to_string(++fRuns); // this run's alone
        // Qualified, because this class's own Run hides the one it inherits.
        const int status =
            ProcessTest::Run({RDEF_SECTION_PROGRAM, dir + "/App.rdef", Output()}, options).status;
        std::ifstream in(options.errorFile);
        *said = std::string(std::istreambuf_iterator<char>(in), {});
        return status;
    }
    std::string Output() const { return dir + "/Resources.cpp"; }
    bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

private:
    // Starts at 0 for each test, since GoogleTest builds a new fixture object every time.
    int fRuns = 0;
};

TEST_F(ResourceTool, WritesTheSectionSourceOfAGoodDefinition)
{
    std::string said;
    ASSERT_EQ(Run(kSignature, &said), 0) << said;
    EXPECT_EQ(said, "");
    std::ifstream in(Output());
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(source.find("section(\".app_resources\")"), std::string::npos);
    // The array is declared with the record's full size, so the section holds exactly one record.
    EXPECT_NE(source.find("kAppResources[" + std::to_string(sizeof(app_resources_record)) + "]"),
              std::string::npos);
    // "APPRES01", then the signature's first bytes.
    EXPECT_NE(source.find("0x41, 0x50, 0x50, 0x52, 0x45, 0x53, 0x30, 0x31, 0x61, 0x70"),
              std::string::npos);
    // A good run leaves nothing behind under this name next to the source.
    EXPECT_FALSE(Exists(Output() + ".new"));
}

TEST_F(ResourceTool, ABrokenDefinitionFailsTheBuildWithItsPlaceAndLeavesNoSource)
{
    std::string said;
    EXPECT_EQ(Run(kSignature + "resource app_flags B_SOMETIMES_LAUNCH;\n", &said), 1);
    // Searched for and not compared from the start, because the tool was given the definition's
    // full path.
    EXPECT_NE(said.find("App.rdef:2:20: unknown application flag B_SOMETIMES_LAUNCH"),
              std::string::npos)
        << said;
    EXPECT_FALSE(Exists(Output()));
    EXPECT_FALSE(Exists(Output() + ".new"));

    ChildOptions quiet;
    quiet.errorFile = dir + "/said without arguments";
    // Status 2 tells a wrong call from a wrong definition, which gives 1.
    EXPECT_EQ(ProcessTest::Run({RDEF_SECTION_PROGRAM}, quiet).status, 2) << "no arguments";
}

} // namespace
