/*
 * Turns the text of a resource definition into an AppResources in a single pass, or into one error
 * message with its place. The Lexer cuts the text into tokens on demand; the Parser holds one
 * token of lookahead and works by recursive descent, statement by statement, writing values
 * straight into the result as it checks them. Any failure is thrown as a ParseError and ends the
 * parse, so there is no recovery and the first error is the one reported. Results go into a local
 * object first, which keeps a failed parse from touching the caller's.
 */
#include "deskbar/rdef/ResourceDefinition.h"

#include <cstring>
#include <map>

namespace platform {

namespace {

constexpr size_t kMimeTypeLength = 255; // bytes, without the NUL
// Limits for the joined text of short_info and long_info, in bytes rather than characters and
// without a NUL: a two-byte UTF-8 letter uses up two.
constexpr size_t kShortInfoLength = 63;
constexpr size_t kLongInfoLength = 255;
// One byte per pixel, so 1024 bytes for the large icon and 256 for the mini one.
constexpr size_t kLargeIconBytes = 32 * 32;
constexpr size_t kMiniIconBytes = 16 * 16;
constexpr char kPaletteName[] = "ICON_PALETTE";
constexpr char kPaletteType[] = "PALT";

// A failure at a place in the text; thrown inside the parser only, caught at its entry.
struct ParseError {
    // Both count from 1. Columns count bytes, so a tab is one column and a two-byte UTF-8 letter
    // is two.
    int line;
    int column;
    std::string message;
};

// The kind says which field holds the value: number for kNumber, text for the others, neither for
// kEnd. Line and column are where the token starts, for errors found after the lexer has moved on.
struct Token {
    // The default is kEnd, so a token that Next returns untouched marks the end of the text.
    enum Kind { kEnd, kName, kNumber, kString, kData, kTypeCode, kPunctuation } kind = kEnd;
    std::string text; // names and punctuation as written, strings and data decoded
    uint64 number = 0;
    int line = 1;
    int column = 1;
};

// Gives 0 to 15, or -1 for anything else. Number relies on this for decimal digits as well and
// compares the result with its base.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

class Lexer {
public:
    explicit Lexer(const std::string& text) : fText(text) {}

    // Decides the kind from the first character and leaves the rest to the matching reader. At the
    // end of the text it gives kEnd, again on each further call.
    Token Next()
    {
        SkipSpaceAndComments();
        Token token;
        // Taken after the blanks and comments are skipped and before anything is consumed, so it
        // is the token's own start.
        token.line = fLine;
        token.column = fColumn;
        if (fAt >= fText.size())
            return token;
        const char c = fText[fAt];
        if (IsNameStart(c)) {
            token.kind = Token::kName;
            while (fAt < fText.size() && IsNameChar(fText[fAt]))
                token.text += Take();
        } else if (c >= '0' && c <= '9') {
            token.kind = Token::kNumber;
            token.number = Number(token);
        } else if (c == '"') {
            token.kind = Token::kString;
            token.text = String();
        } else if (c == '$') {
            Take();
            // The quote is only looked at, not consumed: Data takes it itself. A "$" has no other
            // use in this syntax.
            if (fAt >= fText.size() || fText[fAt] != '"')
                Fail("'$' must start hexadecimal data, as in $\"FF00\"");
            token.kind = Token::kData;
            token.text = Data(token);
        } else if (c == '#') {
            Take();
            token.kind = Token::kTypeCode;
            token.text = TypeCode(token);
        } else if (strchr("(){},;=|", c) != NULL) {
            token.kind = Token::kPunctuation;
            token.text = Take();
        } else {
            Fail(std::string("unexpected character '") + c + "'");
        }
        return token;
    }

private:
    // Reports the place reached so far. Where the start of the token is more helpful, the readers
    // throw with the token's line and column instead.
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw ParseError{fLine, fColumn, message};
    }

    // The one place that moves forward in the text; going past it would put the line and column of
    // later errors wrong. It does not check for the end, so callers must.
    char Take()
    {
        const char c = fText[fAt++];
        if (c == '\n') {
            fLine++;
            fColumn = 1;
        } else {
            fColumn++;
        }
        return c;
    }

    void SkipSpaceAndComments()
    {
        while (fAt < fText.size()) {
            const char c = fText[fAt];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                Take();
            } else if (fText.compare(fAt, 2, "//") == 0) {
                // Leaves the newline itself, which the next round takes as a blank.
                while (fAt < fText.size() && fText[fAt] != '\n')
                    Take();
            } else if (fText.compare(fAt, 2, "/*") == 0) {
                const int line = fLine;
                const int column = fColumn;
                const size_t end = fText.find("*/", fAt + 2);
                if (end == std::string::npos)
                    throw ParseError{line, column, "comment not closed"};
                while (fAt < end + 2)
                    Take();
            } else {
                return;
            }
        }
    }

    // A decimal number or one in hexadecimal after 0x, below 2^32.
    uint64 Number(const Token& token)
    {
        int base = 10;
        if (fText.compare(fAt, 2, "0x") == 0 || fText.compare(fAt, 2, "0X") == 0) {
            base = 16;
            Take();
            Take();
        }
        uint64 value = 0;
        int digits = 0;
        // Runs over letters and underscores too, so that "12ab" is an error at the "a" and not a
        // number followed by a name.
        while (fAt < fText.size() && IsNameChar(fText[fAt])) {
            const int digit = HexValue(fText[fAt]);
            // The second test keeps "a" to "f" out of decimal numbers. A leading zero has no
            // meaning: "010" is ten.
            if (digit < 0 || digit >= base)
                Fail(std::string("'") + fText[fAt] + "' is not a digit of this number");
            // Cannot overflow 64 bits, as the value before each step is below 2^32. For 4294967296
            // the last step is 429496729 * 10 + 6, one above the limit, and is refused.
            value = value * base + static_cast<uint64>(digit);
            if (value > 0xffffffffu)
                throw ParseError{token.line, token.column, "number too large (at most 2^32 - 1)"};
            Take();
            digits++;
        }
        // Reached only after a bare 0x, since a decimal number starts on a digit.
        if (digits == 0)
            Fail("digits expected after 0x");
        return value;
    }

    std::string String()
    {
        Take(); // the opening quote
        std::string value;
        while (true) {
            // The newline is checked before it is taken, so the error lies on the string's own
            // line. Longer text is written as adjacent strings, which StringValue joins.
            if (fAt >= fText.size() || fText[fAt] == '\n')
                Fail("string not closed on its line");
            const char c = Take();
            if (c == '"')
                return value;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (fAt >= fText.size())
                Fail("string not closed");
            const char escape = Take();
            switch (escape) {
            case '"':
            case '\\':
                value += escape;
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'x': {
                // Both digits are looked at before either is taken, with -1 standing for the end
                // of the text. "\x41" gives 4 * 16 + 1 = 65, the letter A.
                const int high = fAt < fText.size() ? HexValue(fText[fAt]) : -1;
                const int low = fAt + 1 < fText.size() ? HexValue(fText[fAt + 1]) : -1;
                if (high < 0 || low < 0)
                    Fail("\\x takes two hexadecimal digits");
                Take();
                Take();
                if (high == 0 && low == 0)
                    Fail("a string cannot hold a NUL byte");
                value += static_cast<char>(high * 16 + low);
                break;
            }
            default:
                Fail(std::string("unknown escape \\") + escape);
            }
        }
    }

    std::string Data(const Token& token)
    {
        Take(); // the opening quote
        std::string bytes;
        while (true) {
            if (fAt >= fText.size() || fText[fAt] == '\n')
                Fail("data not closed on its line");
            if (fText[fAt] == '"') {
                Take();
                break;
            }
            // Each round takes two digits for one byte, so "FF00" gives 255 and 0. Blanks between
            // the digits are refused like any other character; long data is split into several
            // runs.
            const int high = HexValue(fText[fAt]);
            if (high < 0)
                Fail(std::string("'") + fText[fAt] + "' is not a hexadecimal digit");
            Take();
            // An odd number of digits ends here, with its own message and not the one about a
            // wrong digit.
            if (fAt >= fText.size() || fText[fAt] == '"' || fText[fAt] == '\n')
                Fail("hexadecimal data needs two digits per byte");
            const int low = HexValue(fText[fAt]);
            if (low < 0)
                Fail(std::string("'") + fText[fAt] + "' is not a hexadecimal digit");
            Take();
            bytes += static_cast<char>(high * 16 + low);
        }
        // With this check a data token holds at least one byte.
        if (bytes.empty())
            throw ParseError{token.line, token.column, "empty data"};
        return bytes;
    }

    // #'ABCD': four characters, the way type codes are written.
    std::string TypeCode(const Token& token)
    {
        // Prepared at the token's start, because both checks below fail with the same message.
        const ParseError written{token.line, token.column,
                                 "a type code has four characters, as in #'ABCD'"};
        if (fAt >= fText.size() || fText[fAt] != '\'')
            throw written;
        Take();
        std::string code;
        // Stops after a fifth character, enough to know the code is too long without reading on to
        // a distant quote.
        while (fAt < fText.size() && fText[fAt] != '\'' && fText[fAt] != '\n' && code.size() < 5)
            code += Take();
        if (fAt >= fText.size() || fText[fAt] != '\'' || code.size() != 4)
            throw written;
        Take();
        return code;
    }

    // A reference, not a copy: the text has to outlive the lexer and the parser that holds it.
    const std::string& fText;
    size_t fAt = 0;
    int fLine = 1;
    int fColumn = 1;
};

// The two lowest bits are the launch mode and the others are independent. B_SINGLE_LAUNCH is 0, so
// naming it beside another flag adds nothing.
const std::map<std::string, uint32> kFlagNames = {
    {"B_SINGLE_LAUNCH", 0x0},  {"B_MULTIPLE_LAUNCH", 0x1}, {"B_EXCLUSIVE_LAUNCH", 0x2},
    {"B_BACKGROUND_APP", 0x4}, {"B_ARGV_ONLY", 0x8},
};

const std::map<std::string, uint32> kVarietyNames = {
    {"B_APPV_DEVELOPMENT", 0}, {"B_APPV_ALPHA", 1},         {"B_APPV_BETA", 2},
    {"B_APPV_GAMMA", 3},       {"B_APPV_GOLDEN_MASTER", 4}, {"B_APPV_FINAL", 5},
};

class Parser {
public:
    Parser(const std::string& text, AppResources* resources) : fLexer(text), fResources(resources)
    {
        // Loads the first token, which every method below expects to find in fToken. This can
        // already throw, so the constructor belongs inside the caller's try.
        Advance();
    }

    void Parse()
    {
        while (fToken.kind != Token::kEnd)
            Statement();
        // An empty text fails here as well. The place given is the end of the text, where the
        // search for a signature ended.
        if (!fSeen.count("app_signature"))
            throw ParseError{fToken.line, fToken.column, "no app_signature resource"};
    }

private:
    [[noreturn]] void Fail(const Token& at, const std::string& message) const
    {
        throw ParseError{at.line, at.column, message};
    }

    void Advance() { fToken = fLexer.Next(); }

    bool IsPunctuation(const char* text) const
    {
        return fToken.kind == Token::kPunctuation && fToken.text == text;
    }

    std::string Describe(const Token& token) const
    {
        switch (token.kind) {
        case Token::kEnd:
            return "the end of the file";
        case Token::kName:
        case Token::kPunctuation:
            return "'" + token.text + "'";
        case Token::kNumber:
            return "a number";
        case Token::kString:
            return "a string";
        case Token::kData:
            return "data";
        case Token::kTypeCode:
            return "a type code";
        }
        return "something else";
    }

    void Expect(const char* punctuation)
    {
        if (!IsPunctuation(punctuation))
            Fail(fToken, std::string("'") + punctuation + "' expected, found " + Describe(fToken));
        Advance();
    }

    // Returns a copy of the token, since Advance overwrites fToken; callers use the copy for the
    // value and for the place of later errors.
    Token ExpectKind(Token::Kind kind, const char* what)
    {
        if (fToken.kind != kind)
            Fail(fToken, std::string(what) + " expected, found " + Describe(fToken));
        const Token token = fToken;
        Advance();
        return token;
    }

    // Adjacent strings join.
    std::string StringValue()
    {
        // At least one string is required, though it may be empty. Limits are checked by the
        // callers on the joined result: "ab" "cd" counts as four bytes.
        std::string value = ExpectKind(Token::kString, "a string").text;
        while (fToken.kind == Token::kString) {
            value += fToken.text;
            Advance();
        }
        return value;
    }

    // { $"..." $"..." }, with the word array before it, or $"..." alone; `first` is the first
    // run's place.
    std::string DataValue(Token* first)
    {
        if (fToken.kind == Token::kName && fToken.text == "array")
            Advance();
        // Remembered so that a closing brace is demanded only when one was opened. Several runs
        // join in either case.
        const bool braced = IsPunctuation("{");
        if (braced)
            Advance();
        *first = ExpectKind(Token::kData, "data ($\"...\")");
        std::string bytes = first->text;
        while (fToken.kind == Token::kData) {
            bytes += fToken.text;
            Advance();
        }
        if (braced)
            Expect("}");
        return bytes;
    }

    uint32 NamedNumber(const std::map<std::string, uint32>& names, const char* what)
    {
        if (fToken.kind == Token::kNumber) {
            // Loses nothing, as the lexer refuses numbers above 2^32 - 1.
            const uint32 value = static_cast<uint32>(fToken.number);
            Advance();
            return value;
        }
        const Token name = ExpectKind(Token::kName, what);
        const auto found = names.find(name.text);
        if (found == names.end())
            Fail(name, "unknown " + std::string(what) + " " + name.text);
        return found->second;
    }

    void CheckMimeType(const Token& at, const std::string& type, const char* what,
                       bool application) const
    {
        // Wants exactly one slash with something on both sides: "text/plain" passes, while "text",
        // "/plain", "text/" and "a/b/c" do not.
        const size_t slash = type.find('/');
        if (type.empty() || slash == 0 || slash == std::string::npos || slash + 1 == type.size() ||
            type.find('/', slash + 1) != std::string::npos)
            Fail(at,
                 std::string(what) + " \"" + type + "\" is not a MIME type (supertype/subtype)");
        for (const char c : type) {
            if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f ||
                strchr("()<>@,;:\\\"[]?=", c) != NULL)
                Fail(at, std::string(what) + " \"" + type +
                             "\" holds a character a MIME type "
                             "may not");
        }
        if (type.size() > kMimeTypeLength)
            Fail(at, std::string(what) + " longer than 255 bytes");
        // Compares the first 12 bytes, slash included and case counted. File types pass false here
        // and may have any supertype.
        if (application && type.compare(0, 12, "application/") != 0)
            Fail(at, "the signature must be an application/ type");
    }

    void Statement()
    {
        // Kept for its line, which a later duplicate is told as the first place.
        const Token start = fToken;
        if (fToken.kind != Token::kName || fToken.text != "resource")
            Fail(fToken, "'resource' expected, found " + Describe(fToken));
        Advance();

        std::string kind;
        Token kindToken = fToken;
        if (IsPunctuation("(")) {
            // resource(id, "name") #'type': only the icons' palette is such a resource here.
            Advance();
            // The id has to be there, but its value is not kept.
            ExpectKind(Token::kNumber, "a resource id");
            Expect(",");
            const Token name = fToken;
            const std::string nameText = StringValue();
            Expect(")");
            const Token type = ExpectKind(Token::kTypeCode, "a type code (#'PALT')");
            if (nameText != kPaletteName || type.text != kPaletteType)
                Fail(name, "unsupported resource \"" + nameText + "\" #'" + type.text +
                               "': only (id, \"ICON_PALETTE\") #'PALT' is read here");
            kind = "palette";
        } else {
            kind = ExpectKind(Token::kName, "a resource kind").text;
        }
        // Tested before the value is read, so a second resource of a kind cannot overwrite or add
        // to the first.
        if (fSeen.count(kind))
            Fail(kindToken, "resource " + kind + " given twice (first on line " +
                                std::to_string(fSeen[kind]) + ")");
        fSeen[kind] = start.line;

        if (kind == "app_signature") {
            // The place is saved first, because StringValue moves past the strings before the
            // check can fail.
            const Token at = fToken;
            fResources->signature = StringValue();
            CheckMimeType(at, fResources->signature, "signature", true);
        } else if (kind == "app_flags") {
            uint32 flags = NamedNumber(kFlagNames, "application flag");
            while (IsPunctuation("|")) {
                Advance();
                flags |= NamedNumber(kFlagNames, "application flag");
            }
            // B_MULTIPLE_LAUNCH | B_ARGV_ONLY is 0x9, whose low bits are 1, and passes. Bits 0x1
            // and 0x2 together give 3 and fail, whether written as names or as a number such as 7.
            if ((flags & 0x3) == 0x3)
                Fail(kindToken, "multiple and exclusive launch exclude each other");
            fResources->flags = flags;
        } else if (kind == "app_version") {
            Version();
        } else if (kind == "file_types") {
            FileTypes();
        } else if (kind == "large_icon" || kind == "mini_icon") {
            Token at;
            const std::string bytes = DataValue(&at);
            const size_t size = kind == "large_icon" ? kLargeIconBytes : kMiniIconBytes;
            // The size must match exactly, so a short icon is refused and not padded.
            if (bytes.size() != size)
                Fail(at, kind + " holds " + std::to_string(bytes.size()) + " bytes, not " +
                             std::to_string(size) + " (" +
                             (size == kLargeIconBytes ? "32 x 32" : "16 x 16") + ")");
            (kind == "large_icon" ? fResources->largeIcon : fResources->miniIcon)
                .assign(bytes.begin(), bytes.end());
        } else if (kind == "palette") {
            Token at;
            const std::string bytes = DataValue(&at);
            // This bound is what keeps the copy below inside the palette.
            if (bytes.size() % 3 != 0 || bytes.size() > sizeof(fResources->palette))
                Fail(at, "the palette holds red-green-blue triples, at most 256 of them");
            // A shorter palette fills the front: 6 bytes set the first two colours and the rest
            // stay as AppResources had them.
            memcpy(fResources->palette, bytes.data(), bytes.size());
        } else if (kind == "vector_icon") {
            Fail(kindToken, "vector_icon is not read here: give the icon as large_icon and "
                            "mini_icon");
        } else {
            Fail(kindToken, "unknown resource kind " + kind);
        }
        // Every branch leaves fToken just after its value, and a new one must do the same.
        Expect(";");
    }

    void Version()
    {
        Expect("{");
        std::map<std::string, int> given;
        // The loop's condition also consumes the comma. So at least one field is needed, the order
        // is free, and a comma before the closing brace fails because a field name must follow it.
        do {
            const Token field = ExpectKind(Token::kName, "a field of app_version");
            if (given.count(field.text))
                Fail(field, "field " + field.text + " given twice");
            given[field.text] = field.line;
            Expect("=");
            // The order is the layout of the version array: the position of a name is the slot its
            // number goes to, with variety at 3 and internal at 4.
            static const char* const kNumbers[] = {"major", "middle", "minor", "variety",
                                                   "internal"};
            int index = -1;
            for (int i = 0; i < 5; i++) {
                if (field.text == kNumbers[i])
                    index = i;
            }
            if (index == 3) {
                const Token at = fToken;
                const uint32 variety = NamedNumber(kVarietyNames, "variety");
                // Names cannot exceed 5, but the value may also be written as a number, and 6
                // would fail here.
                if (variety > 5)
                    Fail(at, "variety goes from 0 (development) to 5 (final)");
                fResources->version[3] = variety;
            } else if (index >= 0) {
                fResources->version[index] =
                    static_cast<uint32>(ExpectKind(Token::kNumber, "a number").number);
            } else if (field.text == "short_info" || field.text == "long_info") {
                const Token at = fToken;
                const std::string info = StringValue();
                const bool isShort = field.text == "short_info";
                if (info.size() > (isShort ? kShortInfoLength : kLongInfoLength))
                    Fail(at, field.text + " longer than " +
                                 std::to_string(isShort ? kShortInfoLength : kLongInfoLength) +
                                 " bytes");
                (isShort ? fResources->shortInfo : fResources->longInfo) = info;
            } else {
                Fail(field, "app_version has no field " + field.text);
            }
        } while (IsPunctuation(",") && (Advance(), true));
        Expect("}");
    }

    void FileTypes()
    {
        const Token word = ExpectKind(Token::kName, "message");
        if (word.text != "message")
            Fail(word, "file_types is a message, as in: resource file_types message { \"types\" "
                       "= \"text/plain\" }");
        // The word message alone is a complete value; Statement then expects the semicolon.
        if (!IsPunctuation("{"))
            return; // no supported types
        Advance();
        size_t bytes = 0;
        do {
            const Token field = fToken;
            // The field name is a quoted string and is repeated for each type, as in { "types" =
            // "text/plain", "types" = "text/html" }, so a repeat is no error here, unlike in
            // Version.
            if (StringValue() != "types")
                Fail(field, "the field of file_types is \"types\"");
            Expect("=");
            const Token at = fToken;
            const std::string type = StringValue();
            CheckMimeType(at, type, "supported type", false);
            // Each type and its NUL, and a NUL to end the list, in 256 bytes.
            bytes += type.size() + 1;
            // The two types above count 11 + 10 = 21. The limit is shared by all types, so a
            // single one of 254 bytes just fits, and one of 255 fails here although CheckMimeType
            // lets it pass.
            if (bytes >= 256)
                Fail(at, "the supported types take more than 255 bytes");
            fResources->supportedTypes.push_back(type);
        } while (IsPunctuation(",") && (Advance(), true));
        Expect("}");
    }

    Lexer fLexer;
    Token fToken;
    AppResources* fResources;
    // Serves the check for duplicates and, at the end, the one for a missing signature.
    std::map<std::string, int> fSeen; // resource kind -> its line
};

} // namespace

// The result is written only on success and the error only on bad data. An empty text gives
// "<name>:1:1: no app_signature resource", and a null name is shown as <definition>.
status_t ParseResourceDefinition(const std::string& text, const char* name, AppResources* resources,
                                 std::string* error)
{
    if (resources == NULL || error == NULL)
        return B_BAD_VALUE;
    // Filled in place of the caller's object, because the parser stores values before it knows
    // that the rest of the text is good.
    AppResources parsed;
    try {
        Parser(text, &parsed).Parse();
    } catch (const ParseError& failure) {
        *error = std::string(name != NULL ? name : "<definition>") + ":" +
                 std::to_string(failure.line) + ":" + std::to_string(failure.column) + ": " +
                 failure.message;
        return B_BAD_DATA;
    }
    *resources = std::move(parsed);
    return B_OK;
}

} // namespace platform
