// KeyDecoder: bytes from a keyboard or a byte stream turned into PC keys (0 then a scan code for
// function and cursor keys).
#pragma once

#include <deque>
#include <functional>

namespace mvx {

// What a byte source answers besides a byte 0 to 255.
inline constexpr int kNoByte = -2;      // nothing arrived within the wait
inline constexpr int kInterrupted = -3; // the break key was raised as a signal

// PC scan codes of the keys a terminal sends as escape sequences.
namespace scan {
inline constexpr int F1 = 59; // F2 to F10 follow on, up to 68
inline constexpr int Home = 71;
inline constexpr int Up = 72;
inline constexpr int PageUp = 73;
inline constexpr int Left = 75;
inline constexpr int Right = 77;
inline constexpr int End = 79;
inline constexpr int Down = 80;
inline constexpr int PageDown = 81;
inline constexpr int Insert = 82;
inline constexpr int Delete = 83;
inline constexpr int F11 = 133;
inline constexpr int F12 = 134;
} // namespace scan

struct KeyDecoderMode {
    // A terminal: escape sequences are keys, and a lone Esc is told from one
    // by the wait. A byte stream: every byte is a key, CR, LF and CR LF are
    // each one Enter.
    bool terminal = true;
    // Typed UTF-8 is taken back into code page 437; otherwise bytes stay bytes.
    bool utf8 = true;
};

class KeyDecoder {
public:
    // next(waitMs) gives the next byte, waiting at most waitMs (for ever when
    // negative); kNoByte when the wait ran out, kEndOfInput, or kInterrupted.
    using ByteSource = std::function<int(int waitMs)>;

    static constexpr int kSequenceWaitMs = 50;

    explicit KeyDecoder(KeyDecoderMode mode) : mode_(mode) {}

    // One key as ConsoleDevice::readKey gives it.
    int readKey(const ByteSource& next);

private:
    int nextByte(const ByteSource& next, int waitMs);
    int decodeEscape(const ByteSource& next);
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
