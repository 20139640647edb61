// The break key and the other requests to end (SIGTERM, SIGHUP, SIGQUIT; a console closed, a
// logoff, a shutdown): noticed at the next console read or write, or held through a step that
// must not be cut.
#pragma once

namespace mvx {

// Catches every request to end that a process can catch: the break (SIGINT,
// Ctrl-C) marks a break as pending and makes breakWakeFd() readable, so that a
// read blocked on the keyboard returns at once; any other ending, when
// nothing is held, puts the terminal back and ends the program at once as
// that signal ends it. A signal the program was started ignoring (nohup, a
// background job of a script) stays ignored.
void installBreakHandler();
// The endings other than the break alone, for a console device that must put
// its terminal back on them; installBreakHandler does this too.
void installEndingHandlers();

// A reader that goes away is lost output, noted where the write fails, not an
// end of the program: SIGPIPE is ignored from the start of the program.
void ignoreLostReaders();

// What puts the terminal back: called, from a signal handler, before a
// request to end ends the program at once. Only async-signal-safe calls.
void setEndingCleanup(void (*cleanup)());

void requestBreak();
bool breakPending();

// The read end of a pipe that becomes readable when SIGINT arrives (-1 until
// installBreakHandler); a keyboard read waits on it beside the keyboard and
// empties it with drainBreakWake().
int breakWakeFd();
void drainBreakWake();

// While held, a break and every other request to end waits: used around a
// step that must not be cut in the middle. Releasing does not act on it by
// itself; the tool says what the step did, then calls Console::flush() to end
// there.
void holdBreak(bool held);
bool breakHeld();

// The first request to end that came and is not acted on yet (0: none); the
// break is one of them, whether signalled or read as a key.
bool endingPending();
// The exit status that request asks for: 255 for the break, as the tools
// have always ended on it; 128 + the signal for the others, as a shell
// reports a process that a signal ended.
int endingStatus();
// The request, named for a line that says what was done before it was acted
// on ("SIGTERM", "the break key").
const char* endingName();

// Forgets a pending break or other ending and a hold: a tool run inside a
// test process leaves none of them to the next run there.
void clearBreak();

} // namespace mvx
