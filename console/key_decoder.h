// KeyDecoder: bytes from a keyboard or a byte stream turned into PC keys (0 then a scan code for
// function and cursor keys).
#pragma once

#include "console_device.h"

#include <deque>
#include <functional>

namespace mvx {

// What a byte source answers besides a byte 0 to 255.
inline constexpr int kNoByte = -2;      // nothing arrived within the wait
inline constexpr int kInterrupted = -3; // the break key was raised as a signal
// The program was stopped and has been continued: what was typed before is
// not a key, a sequence cut by the stop included.
inline constexpr int kResumed = -4;

struct KeyDecoderMode {
    // A terminal: escape sequences are keys, and a lone Esc is told from one
    // by the wait. A byte stream: every byte is a key, CR, LF and CR LF are
    // each one Enter.
    bool terminal = true;
    // Typed UTF-8 is taken back into code page 437; otherwise bytes stay bytes.
    bool utf8 = true;
};

// The scan code of Alt and a key as the PC keyboard gives it, 0 for a key that has none: letters
// in either case, digits, the punctuation of the main keys, Backspace, Tab and Enter.
int altScan(int key);

class KeyDecoder {
public:
    // next(waitMs) gives the next byte, waiting at most waitMs (for ever when
    // negative); kNoByte when the wait ran out, kEndOfInput, kInterrupted or
    // kResumed.
    using ByteSource = std::function<int(int waitMs)>;
    // Whether the source holds bytes that came in the one read with the byte it gave last. A
    // terminal sends a key as one write, so Alt and a key (ESC, then the key) arrive in one
    // read, while an Esc typed before a key comes in a read of its own.
    using SameRead = std::function<bool()>;

    static constexpr int kSequenceWaitMs = 50;

    explicit KeyDecoder(KeyDecoderMode mode) : mode_(mode) {}

    // One key as ConsoleDevice::readKey gives it. ESC and a key in one read are that key with
    // Alt: 0 and its scan code, or nothing for a key that has none with Alt; without sameRead,
    // ESC and a key are Esc and the key.
    int readKey(const ByteSource& next, const SameRead& sameRead = {});
    // Forgets the bytes read ahead of the keys given so far; end of input and
    // a break still come.
    void dropTypedAhead();

private:
    int nextByte(const ByteSource& next, int waitMs);
    int decodeEscape(const ByteSource& next, bool keyInSameRead);
    int altKey(int b, const ByteSource& next);
    int decodeCsi(const ByteSource& next);
    int decodeUtf8(int lead, const ByteSource& next);
    int scanKey(int scanCode);
    int keepSignal(int answer);

    KeyDecoderMode mode_;
    std::deque<int> pushedBack_;
    int pendingScan_ = -1;
    bool skipLineFeed_ = false;
};

} // namespace mvx
