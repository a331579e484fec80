// The fatal exits: a position or a move list the engine cannot take ends the
// process with a two-line message on standard output. They live below every
// layer so that the FEN reader, the position check and the protocol can all
// end the process the same way.
#pragma once

// Room for the formatted message: a whole command line quoted in it (the
// command reader takes at most 65535 characters) and some words around it.
constexpr int FATAL_MESSAGE_ROOM = 65536 + 512;

// Print "*** ERRORE ***" (fatal_error) or "*** FEN ERR ***" (fen_error) on its
// own line, then the formatted message, and end the process with exit code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fen_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
