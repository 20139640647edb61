// Key decoding from terminal and byte-stream input, as a table of bytes in and keys out.
#include "console_device.h"
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mvx {
namespace {

// In a table this entry answers only a read that has a time limit. A blocking read skips it, so it
// can end the wait for the rest of a sequence but never the wait for a new key.
constexpr int kP = kNoByte; // a pause longer than the escape wait

// Taking ints rather than chars lets a row mix bytes with values that are no byte, such as kP,
// kInterrupted or kResumed.
std::deque<int> bytesOf(std::initializer_list<int> list) {
    return std::deque<int>(list);
}

// The cast to unsigned char keeps bytes above 0x7F positive: where char is signed, 0xC3 would
// otherwise arrive as -61 instead of 195.
std::deque<int> bytesOf(std::string_view text) {
    std::deque<int> out;
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// The keys decoded from bytes, where a kNoByte entry in the input stands for
// a pause longer than the escape wait. Reads until the bytes run out (end of
// input is not included in the result).
std::deque<int> decodeKeys(const std::deque<int>& bytes, KeyDecoderMode mode) {
    // The source eats this copy through its reference capture, so the table's row stays whole and
    // the copy has to outlive the source.
    std::deque<int> input = bytes;
    // A negative waitMs means wait without limit. With {27, kP, 'a'} the blocking read gives 27,
    // the timed read after it gets the pause and so settles a lone Esc, and the next blocking read
    // gives 'a'.
    const KeyDecoder::ByteSource next = [&input](int waitMs) {
        // A blocking read outlasts any pause.
        while (waitMs < 0 && !input.empty() && input.front() == kNoByte)
            input.pop_front();
        // Running out is not used up by being reported: a decoder that meets the end while waiting
        // after an Esc can give the 27 first and still find the end on its next read.
        if (input.empty())
            return kEndOfInput;
        const int b = input.front();
        input.pop_front();
        return b;
    };
    // One decoder serves the whole row because it carries state from key to key, such as the
    // second half of an extended key or a CR whose LF may follow.
    KeyDecoder decoder(mode);
    std::deque<int> keys;
    // Each call adds one entry, so an extended key takes two calls: 0, then its scan code.
    for (int key = decoder.readKey(next); key != kEndOfInput; key = decoder.readKey(next))
        keys.push_back(key);
    return keys;
}

struct Case {
    const char* name;
    std::deque<int> bytes;
    std::deque<int> keys;
};

// Each row gets a fresh decoder from decodeKeys, so nothing left over from one row can change the
// next.
void runTable(const std::vector<Case>& cases, KeyDecoderMode mode) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so a failing row does not hide the ones after it.
        EXPECT_EQ(decodeKeys(c.bytes, mode), c.keys);
    }
}

TEST(KeyDecoder, TerminalSequencesAndLoneEsc) {
    // The numbers in the CSI function keys have gaps: 15~ is F5 (63) but 17~ is F6 (64), so one
    // fixed offset does not fit them all. In the broken UTF-8 row, 0xC3 is dropped when z turns
    // out not to continue it, z is kept, and the stray 0xA9 is dropped.
    const std::vector<Case> cases = {
        {"plain keys", bytesOf("ab\r"), {'a', 'b', 13}},
        {"arrows",
         bytesOf("\x1b[A\x1b[B\x1b[C\x1b[D"),
         {0, scan::kUp, 0, scan::kDown, 0, scan::kRight, 0, scan::kLeft}},
        {"application arrows", bytesOf("\x1bOA\x1bOC"), {0, scan::kUp, 0, scan::kRight}},
        {"home and end, three spellings",
         bytesOf("\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~\x1b[7~\x1b[8~"),
         {0, scan::kHome, 0, scan::kEnd, 0, scan::kHome, 0, scan::kHome, 0, scan::kEnd, 0,
          scan::kHome, 0, scan::kEnd}},
        {"insert delete page keys",
         bytesOf("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"),
         {0, scan::kInsert, 0, scan::kDelete, 0, scan::kPageUp, 0, scan::kPageDown}},
        {"F1 to F4 as SS3", bytesOf("\x1bOP\x1bOQ\x1bOR\x1bOS"), {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1 to F12 as CSI",
         bytesOf("\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~"),
         {0, 59, 0, 63, 0, 64, 0, 68, 0, scan::kF11, 0, scan::kF12}},
        {"Linux console F1 and F5", bytesOf("\x1b[[A\x1b[[E"), {0, 59, 0, 63}},
        {"modifiers are not told apart",
         bytesOf("\x1b[1;5C\x1b[3;2~"),
         {0, scan::kRight, 0, scan::kDelete}},
        {"unknown sequences are swallowed", bytesOf("\x1b[99~x\x1b[Zy\x1bOzq"), {'x', 'y', 'q'}},
        {"lone Esc before a pause", bytesOf({27, kP, 'a'}), {27, 'a'}},
        {"lone Esc at the end", bytesOf({'a', 27}), {'a', 27}},
        {"Esc then an ordinary key", bytesOf("\x1bx"), {27, 'x'}},
        {"two lone Escs", bytesOf({27, kP, 27, kP}), {27, 27}},
        {"sequence cut by a pause", bytesOf({27, '[', kP, 'A'}), {'A'}},
        {"Ctrl keys pass through", bytesOf("\x01\x04\x06\x13\x7f\x08"), {1, 4, 6, 19, 127, 8}},
        {"UTF-8 into code page 437", bytesOf("\xC3\xA9\xE2\x96\xA0\xC3\x87"), {0x82, 0xFE, 0x80}},
        {"UTF-8 outside the code page is dropped",
         bytesOf("\xE2\x82\xAC"
                 "a\xE2\x98\xBA"
                 "b"),
         {'a', 'b'}},
        {"broken UTF-8 keeps the next key", bytesOf("\xC3z\xA9q"), {'z', 'q'}},
        {"the break signal is a Ctrl-C key", bytesOf({'a', kInterrupted}), {'a', kBreakKey}},
        {"the break signal inside a sequence is kept",
         bytesOf({27, '[', kInterrupted}),
         {kBreakKey}},
    };
    // The first flag turns on terminal escape sequences, the second the decoding of UTF-8; the
    // tests below switch each off in turn.
    runTable(cases, KeyDecoderMode{true, true});
}

TEST(KeyDecoder, ByteStreamInput) {
    // An LF is swallowed only directly after a CR. In CR CR LF the first CR is one Enter, and the
    // second CR with its LF is the other.
    const std::vector<Case> cases = {
        {"LF is Enter", bytesOf("y\n"), {'y', 13}},
        {"CR LF is one Enter", bytesOf("y\r\nn\r\n"), {'y', 13, 'n', 13}},
        {"CR alone is Enter", bytesOf("a\rb"), {'a', 13, 'b'}},
        {"LF LF is two Enters", bytesOf("\n\n"), {13, 13}},
        {"CR CR LF is two Enters", bytesOf("\r\r\n"), {13, 13}},
        {"Esc is just a key", bytesOf("\x1b[A"), {27, '[', 'A'}},
        {"UTF-8 still taken back", bytesOf("\xC3\xA9\n"), {0x82, 13}},
    };
    runTable(cases, KeyDecoderMode{false, true});
}

TEST(KeyDecoder, WithoutUtf8BytesStayBytes) {
    // With UTF-8 decoding on, a lone 0x82 would be a stray continuation byte and vanish, as 0xA9
    // does in the terminal table.
    runTable({{"upper half raw", bytesOf("\x82\xFE"), {0x82, 0xFE}}}, KeyDecoderMode{true, false});
}

// A stop and continue (kResumed from the source) is no key, and whatever it
// cut short is dropped: only what is typed after it counts.
TEST(KeyDecoder, AContinueDropsTheKeyItCutShort) {
    constexpr int kR = kResumed;
    // No 27 comes out of {27, kR, 'x'}: unlike a pause, which settles a waiting Esc as a key, a
    // continue discards it.
    const std::vector<Case> cases = {
        {"between keys", bytesOf({'a', kR, 'b'}), {'a', 'b'}},
        {"after Esc, before its pause", bytesOf({27, kR, 'x'}), {'x'}},
        {"inside a sequence", bytesOf({27, '[', '1', kR, 'x'}), {'x'}},
        {"after ESC O", bytesOf({27, 'O', kR, 'x'}), {'x'}},
        {"inside a UTF-8 character", bytesOf({0xC3, kR, 'x'}), {'x'}},
    };
    runTable(cases, KeyDecoderMode{true, true});
}

TEST(KeyDecoder, BytesReadAheadAreDroppedButTheEndStillComes) {
    struct DropCase {
        const char* name;
        std::deque<int> bytes; // the first key is read, then the rest dropped
        int firstKey;
        int afterDrop;
    };
    // To settle the Esc the decoder must read one entry further, and that entry is what
    // dropTypedAhead throws away: from {27, 'x', 'y'} the x goes and y comes next. An end of input
    // or a break met that way must survive the drop, as it is no typed key.
    const std::vector<DropCase> cases = {
        {"the key after a lone Esc", bytesOf({27, 'x', 'y'}), 27, 'y'},
        {"end of input after a lone Esc", bytesOf({27, kEndOfInput}), 27, kEndOfInput},
        {"a break after a lone Esc", bytesOf({27, kInterrupted}), 27, kBreakKey},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<int> input = c.bytes;
        const KeyDecoder::ByteSource next = [&input](int) {
            if (input.empty())
                return kEndOfInput;
            const int b = input.front();
            input.pop_front();
            return b;
        };
        KeyDecoder decoder(KeyDecoderMode{true, true});
        EXPECT_EQ(decoder.readKey(next), c.firstKey);
        decoder.dropTypedAhead();
        EXPECT_EQ(decoder.readKey(next), c.afterDrop);
    }
}

// The keys decoded from terminal input that arrives in the given reads, each read's bytes
// handed over together, as a terminal writes one key's bytes at once.
std::deque<int> keysOfReads(const std::vector<std::string>& reads) {
    // Both lambdas share this position, the next byte to be given, so sameRead always speaks about
    // the byte just handed out.
    std::size_t read = 0;
    std::size_t at = 0;
    const KeyDecoder::ByteSource next = [&](int) {
        // The step to the next read waits until another byte is asked for; made any earlier,
        // sameRead would see the next read's bytes and take an Esc sent alone for Alt. It moves on
        // by one read only, so no entry in reads may be empty.
        if (read < reads.size() && at == reads[read].size()) {
            ++read;
            at = 0;
        }
        if (read == reads.size())
            return kEndOfInput;
        return static_cast<int>(static_cast<unsigned char>(reads[read][at++]));
    };
    // After the Esc of "\x1by" one of two bytes is used, so this is true and the y makes Alt+Y;
    // after "\x1b" in a read of its own it is false and the Esc stays a key.
    const KeyDecoder::SameRead sameRead = [&] {
        return read < reads.size() && at < reads[read].size();
    };
    KeyDecoder decoder(KeyDecoderMode{true, true});
    std::deque<int> keys;
    // Passing sameRead is what makes Alt possible: decodeKeys leaves it out, and there Esc and x
    // stay two keys.
    for (int key = decoder.readKey(next, sameRead); key != kEndOfInput;
         key = decoder.readKey(next, sameRead))
        keys.push_back(key);
    return keys;
}

TEST(KeyDecoder, EscAndAKeyInOneReadAreAltAndTheKey) {
    struct ReadCase {
        const char* name;
        std::vector<std::string> reads;
        std::deque<int> keys;
    };
    // Alt codes follow the keyboard's rows, not the alphabet: q to p are 0x10 to 0x19, so y, the
    // sixth, is 0x15. The digits run from 0x78 for 1 to 0x80 for 9, with 0 last at 0x81. Literals
    // are split after \x1b because a following a, 1, 9 or 0 would be read as part of the hex
    // escape.
    const std::vector<ReadCase> cases = {
        {"Alt+Y", {"\x1by"}, {0, 0x15}},
        {"Alt+Shift+Y is Alt+Y", {"\x1bY"}, {0, 0x15}},
        {"Alt+N and Alt+Q, Alt+A, Alt+Z, Alt+M: the ends of the rows",
         {"\x1b"
          "n",
          "\x1b"
          "q",
          "\x1b"
          "a",
          "\x1b"
          "z",
          "\x1b"
          "m"},
         {0, 0x31, 0, 0x10, 0, 0x1E, 0, 0x2C, 0, 0x32}},
        {"Alt+P and Alt+L: the rows' last letters", {"\x1bp", "\x1bl"}, {0, 0x19, 0, 0x26}},
        {"Alt+1, Alt+9, Alt+0",
         {"\x1b"
          "1",
          "\x1b"
          "9",
          "\x1b"
          "0"},
         {0, 0x78, 0, 0x80, 0, 0x81}},
        {"Alt+Enter and Alt+Backspace", {"\x1b\r", "\x1b\x7f"}, {0, 0x1C, 0, 0x0E}},
        {"Alt and a key with no scan code adds nothing", {"\x1b!", "k"}, {'k'}},
        {"Alt and a letter beyond ASCII adds nothing, all its bytes", {"\x1b\xC3\xB6", "k"}, {'k'}},
        {"n, Alt+Y, Enter: the Alt key is no y", {"n", "\x1by", "\r"}, {'n', 0, 0x15, 13}},
        {"Esc in a read of its own, then y", {"\x1b", "y"}, {27, 'y'}},
        {"a lone Esc at the end", {"a", "\x1b"}, {'a', 27}},
        {"Esc Esc in one read stays two Escs", {"\x1b\x1b"}, {27, 27}},
        {"a cursor key is still a cursor key", {"\x1b[A"}, {0, scan::kUp}},
        {"a cursor key split over reads too", {"\x1b", "[A"}, {0, scan::kUp}},
        {"Alt+Y then a key in the same read", {"\x1byk"}, {0, 0x15, 'k'}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOfReads(c.reads), c.keys);
    }
}

} // namespace
} // namespace mvx
