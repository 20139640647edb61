// Key decoding: VT escape sequences to scan codes, a lone Esc by its pause, UTF-8 to code page 437.
#include "key_decoder.h"

#include "console_device.h"
#include "cp437.h"

namespace mvx {
namespace {

constexpr int kSwallowed = -100; // a sequence that is no key the tools know

// "ESC [ n ~" keys by n.
int tildeScan(int n) {
    switch (n) {
    case 1:
    case 7:
        return scan::kHome;
    case 2:
        return scan::kInsert;
    case 3:
        return scan::kDelete;
    case 4:
    case 8:
        return scan::kEnd;
    case 5:
        return scan::kPageUp;
    case 6:
        return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return scan::kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return scan::kF1 + 5 + (n - 17);
    case 23:
        return scan::kF11;
    case 24:
        return scan::kF12;
    default:
        return 0;
    }
}

// "ESC [ x" and "ESC O x" keys by their final letter.
int letterScan(int letter) {
    switch (letter) {
    case 'A':
        return scan::kUp;
    case 'B':
        return scan::kDown;
    case 'C':
        return scan::kRight;
    case 'D':
        return scan::kLeft;
    case 'H':
        return scan::kHome;
    case 'F':
        return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return scan::kF1 + (letter - 'P');
    default:
        return 0;
    }
}

} // namespace

int altScan(int key) {
    static constexpr char kLetterRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (key >= 'A' && key <= 'Z')
        key += 'a' - 'A';
    if (key >= 'a' && key <= 'z')
        for (int i = 0; i < static_cast<int>(sizeof kLetterRows) - 1; ++i)
            if (kLetterRows[i] == key)
                return 0x10 + i;
    if (key >= '1' && key <= '9')
        return 0x78 + (key - '1');
    switch (key) {
    case '0':
        return 0x81;
    case '-':
        return 0x82;
    case '=':
        return 0x83;
    case '[':
        return 0x1A;
    case ']':
        return 0x1B;
    case ';':
        return 0x27;
    case '\'':
        return 0x28;
    case '`':
        return 0x29;
    case '\\':
        return 0x2B;
    case ',':
        return 0x33;
    case '.':
        return 0x34;
    case '/':
        return 0x35;
    case 8:
    case 127:
        return 0x0E; // Backspace, either byte
    case 9:
        return 0xA5;
    case 13:
        return 0x1C;
    default:
        return 0;
    }
}

int KeyDecoder::nextByte(const ByteSource& next, int waitMs) {
    if (!pushedBack_.empty()) {
        const int b = pushedBack_.front();
        pushedBack_.pop_front();
        return b;
    }
    return next(waitMs);
}

// End of input and the break must not be lost inside a cut-short sequence.
int KeyDecoder::keepSignal(int answer) {
    if (answer == kEndOfInput || answer == kInterrupted)
        pushedBack_.push_back(answer);
    return kSwallowed;
}

int KeyDecoder::scanKey(int scanCode) {
    if (scanCode == 0)
        return kSwallowed;
    pendingScan_ = scanCode;
    return 0;
}

void KeyDecoder::dropTypedAhead() {
    std::erase_if(pushedBack_, [](int b) { return b >= 0; });
}

int KeyDecoder::readKey(const ByteSource& next, const SameRead& sameRead) {
    if (pendingScan_ >= 0) {
        const int code = pendingScan_;
        pendingScan_ = -1;
        return code;
    }
    while (true) {
        const int b = nextByte(next, -1);
        if (b == kEndOfInput)
            return kEndOfInput;
        if (b == kInterrupted)
            return kBreakKey;
        if (b == kNoByte || b == kResumed)
            continue;
        int key = b;
        if (!mode_.terminal) {
            const bool lineFeedAfterReturn = skipLineFeed_ && b == '\n';
            skipLineFeed_ = b == '\r';
            if (lineFeedAfterReturn)
                continue;
            if (b == '\n' || b == '\r')
                return kEnterKey;
        } else if (b == kEscapeKey) {
            // Bytes put back came in earlier reads than the ones the source still holds.
            key = decodeEscape(next, pushedBack_.empty() && sameRead && sameRead());
        }
        if (key >= 0x80 && key == b && mode_.utf8)
            key = decodeUtf8(b, next);
        if (key != kSwallowed)
            return key;
    }
}

int KeyDecoder::decodeEscape(const ByteSource& next, bool keyInSameRead) {
    const int b = nextByte(next, kSequenceWaitMs);
    if (b == '[')
        return decodeCsi(next);
    if (b == 'O') {
        const int letter = nextByte(next, kSequenceWaitMs);
        if (letter < 0)
            return keepSignal(letter);
        return scanKey(letterScan(letter));
    }
    if (b == kResumed)
        return kSwallowed;
    if (keyInSameRead && b >= 0 && b != kEscapeKey)
        return altKey(b, next);
    // A lone Esc; whatever came after it is a key of its own.
    if (b != kNoByte)
        pushedBack_.push_back(b);
    return kEscapeKey;
}

int KeyDecoder::altKey(int b, const ByteSource& next) {
    if (b >= 0x80 && mode_.utf8) {
        // A letter beyond ASCII with Alt has no scan code; its other bytes go with it.
        decodeUtf8(b, next);
        return kSwallowed;
    }
    return scanKey(altScan(b));
}

int KeyDecoder::decodeCsi(const ByteSource& next) {
    int b = nextByte(next, kSequenceWaitMs);
    if (b == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to E.
        const int letter = nextByte(next, kSequenceWaitMs);
        if (letter >= 'A' && letter <= 'E')
            return scanKey(scan::kF1 + (letter - 'A'));
        return keepSignal(letter);
    }
    // Parameters (the first number names the key; modifiers after ';' are
    // not told apart), then one final byte.
    int first = -1;
    bool inFirst = true;
    while (b >= 0x20 && b <= 0x3F) {
        if (b >= '0' && b <= '9' && inFirst)
            first = (first < 0 ? 0 : first * 10) + (b - '0');
        else
            inFirst = false;
        if (first > 1000)
            first = 1000;
        b = nextByte(next, kSequenceWaitMs);
    }
    if (b < 0)
        return keepSignal(b); // cut short; the bytes read are dropped with it
    if (b > 0x7E || b < 0x40)
        return kSwallowed;
    if (b == '~')
        return scanKey(tildeScan(first));
    return scanKey(letterScan(b));
}

int KeyDecoder::decodeUtf8(int lead, const ByteSource& next) {
    int count = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 1;
        cp = static_cast<char32_t>(lead & 0x1F);
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2;
        cp = static_cast<char32_t>(lead & 0x0F);
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3;
        cp = static_cast<char32_t>(lead & 0x07);
    } else {
        return kSwallowed;
    }
    // A byte stream has no pauses to speak of: its next byte is waited for.
    const int wait = mode_.terminal ? kSequenceWaitMs : -1;
    for (int i = 0; i < count; ++i) {
        const int b = nextByte(next, wait);
        if (b < 0)
            return keepSignal(b);
        if ((b & 0xC0) != 0x80) {
            pushedBack_.push_back(b); // a key of its own
            return kSwallowed;
        }
        cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
    }
    const auto byte = cp437::fromUnicode(cp);
    if (!byte || *byte < 0x80)
        return kSwallowed; // not in the code page, or an overlong ASCII form
    return *byte;
}

} // namespace mvx
