/*
 * Builds a modal alert sized to its wrapped text and its row of up to three buttons, and reports
 * which button ended it. The constructor does all measuring and layout; a button message, Escape
 * or Enter then leads to Dismiss(), which reports the choice and quits the window. The blocking
 * Go() waits on an AlertOutcome that the destructor marks closed, so the choice has to be stored
 * before Quit(). The Go() that takes an invoker returns at once, and Dismiss() sends the answer
 * through that invoker.
 */
#include <Alert.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <Button.h>
#include <Font.h>
#include <Invoker.h>
#include <Message.h>
#include <View.h>

#include "interface/Look.h"
#include "interface/WindowState.h"
#include "server/Screen.h"

namespace platform {

// Carries the answer from the window to the thread waiting in Go(). The lock guards `closed` and
// `which`; `which` stays -1 when the window goes away without a choice.
struct AlertOutcome {
    std::mutex lock;
    std::condition_variable done;
    bool closed = false;
    int32 which = -1;
};

namespace {

constexpr uint32 kButtonMessage = '_ABT';
constexpr float kMargin = 10;
constexpr float kIconSize = 32;
constexpr float kTextWidth = 280;
constexpr float kUsualButtonWidth = 75;
constexpr float kButtonGap = 8;

// The text broken into lines at line feeds and, within a line, between words to fit `width`.
std::vector<std::string> WrapText(const char* text, float width)
{
    // Empty or NULL text still gives one empty line, and a trailing line feed gives an empty last
    // line: "a\n" becomes "a" and "". The `<=` in both loops is what lets these empty pieces
    // through.
    std::vector<std::string> lines;
    const BFont font = *be_plain_font;
    std::string rest = text != NULL ? text : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string paragraph = rest.substr(start, end - start);
        std::string line;
        size_t p = 0;
        while (p <= paragraph.size()) {
            size_t space = paragraph.find(' ', p);
            if (space == std::string::npos)
                space = paragraph.size();
            const std::string word = paragraph.substr(p, space - p);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A word wider than `width` gets a line of its own, unbroken, because an empty line
            // takes any word.
            if (!line.empty() && font.StringWidth(candidate.c_str()) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            p = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Rounded up to whole pixels. The constructor reserves height with this value and Draw() advances
// by it, so the two must stay the same.
float LineHeight()
{
    font_height fh;
    be_plain_font->GetHeight(&fh);
    return std::ceil(fh.ascent + fh.descent + fh.leading);
}

// The alert's background: the icon for its type and the wrapped text.
class AlertPanel : public BView {
public:
    AlertPanel(BRect frame, std::vector<std::string> lines, alert_type type)
        : BView(frame, "panel", B_FOLLOW_ALL, B_WILL_DRAW), fLines(std::move(lines)), fType(type)
    {
        SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    }

    // With an icon the text starts at 2 * 10 + 32 = 52, leaving a margin on either side of the
    // icon. The BAlert constructor repeats this sum for the window's width, so change both
    // together.
    float TextLeft() const { return fType == B_EMPTY_ALERT ? kMargin : 2 * kMargin + kIconSize; }

    void Draw(BRect) override
    {
        const rgb_color saved = HighColor();
        if (fType != B_EMPTY_ALERT) {
            // Both tables are indexed by alert type, from B_EMPTY_ALERT to B_STOP_ALERT. The
            // BAlert constructor turns types outside that range into B_INFO_ALERT before they get
            // here. The first entries only hold the place of the empty alert, which draws no icon.
            static const rgb_color kColours[] = {
                {0, 0, 0, 255},     {51, 102, 204, 255}, {230, 180, 0, 255},
                {235, 130, 0, 255}, {204, 0, 0, 255},
            };
            static const char* const kSigns[] = {"", "i", "*", "!", "X"};
            const BPoint centre(kMargin + kIconSize / 2, kMargin + kIconSize / 2);
            SetHighColor(kColours[fType]);
            look::FillCircle(this, centre, kIconSize / 2);
            SetHighColor(ui_color(B_SHINE_COLOR));
            BFont bold(be_bold_font);
            bold.SetSize(20);
            SetFont(&bold);
            font_height fh;
            GetFontHeight(&fh);
            const char* sign = kSigns[fType];
            DrawString(sign, BPoint(std::floor(centre.x - StringWidth(sign) / 2),
                                    std::floor(centre.y + (fh.ascent - fh.descent) / 2)));
            // Back to the font WrapText() measured with; the bold one would make the lines overrun
            // their width.
            SetFont(be_plain_font);
        }
        SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
        font_height fh;
        GetFontHeight(&fh);
        float baseline = kMargin + fh.ascent;
        for (const std::string& line : fLines) {
            DrawString(line.c_str(), BPoint(TextLeft(), baseline));
            baseline += LineHeight();
        }
        SetHighColor(saved);
    }

private:
    std::vector<std::string> fLines;
    alert_type fType;
};

// Centred across the screen but with a third of the spare height above: 300 spare pixels put the
// top at 100.
BRect CentredFrame(float width, float height)
{
    const BRect screen = Screen::Default().Frame();
    const float left = std::floor((screen.Width() - width) / 2);
    const float top = std::floor((screen.Height() - height) / 3);
    return BRect(left, top, left + width, top + height);
}

} // namespace

} // namespace platform

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, 100, 100), title, B_MODAL_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE),
      fText(text), fPanel(NULL), fButtons{NULL, NULL, NULL}, fButtonCount(0),
      fType(type < B_EMPTY_ALERT || type > B_STOP_ALERT ? B_INFO_ALERT : type), fInvoker(NULL),
      fOutcome(NULL), fDismissed(false)
{
    // The window starts with a placeholder frame, since its real size is known only once the text
    // and buttons have been measured.
    platform::WindowAccess::SetRole(this, platform::WindowRole::kAlert);
    std::vector<std::string> lines = platform::WrapText(text, platform::kTextWidth);
    const float textHeight = lines.size() * platform::LineHeight();

    const char* labels[3] = {button0, button1, button2};
    float widths[3] = {0, 0, 0};
    float buttonHeight = 0, widest = 0;
    // Stops at the first NULL label, so the button indices have no gaps and a label after a NULL
    // one is ignored.
    for (const char* label : labels) {
        if (label == NULL)
            break;
        BMessage* message = new BMessage(platform::kButtonMessage);
        // The button's index travels in its message; MessageReceived() hands it to Dismiss() as
        // the answer.
        message->AddInt32("which", fButtonCount);
        BButton* button = new BButton(BRect(0, 0, 10, 10), label, label, message,
                                      B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
        float w = 0, h = 0;
        button->GetPreferredSize(&w, &h);
        if (width == B_WIDTH_AS_USUAL)
            w = std::max(w, platform::kUsualButtonWidth);
        widths[fButtonCount] = w;
        widest = std::max(widest, w);
        buttonHeight = std::max(buttonHeight, h);
        fButtons[fButtonCount++] = button;
    }
    if (width == B_WIDTH_FROM_WIDEST) {
        for (int32 i = 0; i < fButtonCount; i++)
            widths[i] = widest;
    }
    float buttonsWidth = 0;
    for (int32 i = 0; i < fButtonCount; i++)
        buttonsWidth += widths[i] + (i > 0 ? platform::kButtonGap : 0);

    const float textLeft =
        fType == B_EMPTY_ALERT ? platform::kMargin : 2 * platform::kMargin + platform::kIconSize;
    // Wide enough for the text column or the button row, whichever needs more. With an icon the
    // text side asks for 52 + 280 + 10 = 342.
    const float windowWidth = std::ceil(std::max(
        textLeft + platform::kTextWidth + platform::kMargin, buttonsWidth + 2 * platform::kMargin));
    const float contentHeight =
        std::max(textHeight, fType == B_EMPTY_ALERT ? 0 : platform::kIconSize);
    const float windowHeight =
        std::ceil(platform::kMargin + contentHeight + 12 + buttonHeight + platform::kMargin);
    const BRect frame = platform::CentredFrame(windowWidth, windowHeight);
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());

    // Made after the resize, so that Bounds() already has the final size.
    fPanel = new platform::AlertPanel(Bounds(), std::move(lines), fType);
    AddChild(fPanel);
    // Laid out from the right, the last button outermost. A BRect includes its last pixel, hence
    // the + 1 and - 1: with `right` at 332 and a width of 75 the button covers 258 to 332, and the
    // next one ends at 249, which leaves 8 free pixels.
    float right = Bounds().right - platform::kMargin;
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        const float bottom = Bounds().bottom - platform::kMargin;
        fButtons[i]->MoveTo(right - widths[i] + 1, bottom - buttonHeight + 1);
        fButtons[i]->ResizeTo(widths[i] - 1, buttonHeight - 1);
        right -= widths[i] + platform::kButtonGap;
    }
    for (int32 i = 0; i < fButtonCount; i++)
        fPanel->AddChild(fButtons[i]);
    if (fButtonCount > 0) {
        // The last button is both default and focused, so Enter picks it until the focus moves.
        fButtons[fButtonCount - 1]->MakeDefault(true);
        fButtons[fButtonCount - 1]->MakeFocus(true);
    }
}

// Deletes the invoker given to Go(), so the caller must not delete it too. The notification is
// sent with the lock held because the outcome belongs to the waiting Go(), which may destroy it as
// soon as it gets the lock.
BAlert::~BAlert()
{
    delete fInvoker;
    if (fOutcome != NULL) {
        std::lock_guard<std::mutex> lock(fOutcome->lock);
        fOutcome->closed = true;
        fOutcome->done.notify_all();
    }
}

// Blocks the calling thread until the alert is destroyed, then returns the button's index, or -1
// if none was chosen. After Show() it uses only the local outcome, because the window may already
// be gone when the wait ends.
int32 BAlert::Go()
{
    auto outcome = std::make_shared<platform::AlertOutcome>();
    fOutcome = outcome.get();
    Show();
    std::unique_lock<std::mutex> lock(outcome->lock);
    outcome->done.wait(lock, [&] { return outcome->closed; });
    return outcome->which;
}

// Returns without waiting, and the alert takes over the invoker. With NULL the alert still shows,
// but the choice is reported to nobody.
status_t BAlert::Go(BInvoker* invoker)
{
    fInvoker = invoker;
    Show();
    return B_OK;
}

const char* BAlert::Text() const
{
    return fText.String();
}

alert_type BAlert::Type() const
{
    return fType;
}

int32 BAlert::CountButtons() const
{
    return fButtonCount;
}

BButton* BAlert::ButtonAt(int32 index) const
{
    if (index < 0 || index >= fButtonCount)
        return NULL;
    return fButtons[index];
}

// Takes Escape and Enter before the focused view sees them. Escape answers 0, the first button.
// Enter answers the focused button, or the last one when none has the focus: of three buttons with
// the second focused it gives 1, with none focused 2. Other keys go on to BWindow.
void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_KEY_DOWN && fButtonCount > 0) {
        const char* bytes = NULL;
        if (message->FindString("bytes", &bytes) == B_OK && bytes != NULL && bytes[1] == '\0') {
            if (bytes[0] == B_ESCAPE) {
                Dismiss(0);
                return;
            }
            if (bytes[0] == B_ENTER) {
                int32 which = fButtonCount - 1;
                for (int32 i = 0; i < fButtonCount; i++) {
                    if (fButtons[i]->IsFocus())
                        which = i;
                }
                Dismiss(which);
                return;
            }
        }
    }
    BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message)
{
    if (message->what == platform::kButtonMessage) {
        int32 which = -1;
        if (message->FindInt32("which", &which) == B_OK)
            Dismiss(which);
        return;
    }
    BWindow::MessageReceived(message);
}

// Only the first call counts, so a second click or key that arrives while the window is closing
// sends no second answer.
void BAlert::Dismiss(int32 which)
{
    if (fDismissed)
        return;
    fDismissed = true;
    if (fInvoker != NULL) {
        // "which" is added to a copy, so the invoker's own message stays as it was. An invoker
        // without a message sends an empty one that carries just "which".
        BMessage copy = fInvoker->Message() != NULL ? *fInvoker->Message() : BMessage();
        copy.AddInt32("which", which);
        fInvoker->Invoke(&copy);
    }
    if (fOutcome != NULL) {
        std::lock_guard<std::mutex> lock(fOutcome->lock);
        fOutcome->which = which;
    }
    // Comes last: it leads to the destructor, which wakes Go(), and by then `which` must be
    // stored. Touch no member after it.
    Quit();
}
