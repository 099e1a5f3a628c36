#pragma once
// Console services: every line the program prints and every key it reads
// goes through these operations, over one process-wide console.

#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/terminal.h"

namespace quorrin {

/// Byte code of the single horizontal line in the console's code page.
inline constexpr unsigned char RULE_CODE = 196;

/// Makes `terminal` the console of the process (not owned) and resets the
/// cursor model to row 1, column 1 and the colour to 7. Tests pass a screen.
void useTerminal(Terminal& terminal);
/// Makes the process's own terminal the console (created once, by the
/// first call, with its keys from `keys`).
void useSystemTerminal(KeySource keys = KeySource::StandardInput);
/// Lets go of the console set by useTerminal: the model starts afresh and
/// the next console operation takes the process's own terminal. Tests call
/// it when the screen they lent is about to go.
void releaseTerminal();

/// Writes `text` at the cursor in the current colour, wrapping after the last
/// column; with `lineEnd` a line end follows. A "\n" inside is a line end; on a
/// console other control characters show as "?". In a pipe every byte passes
/// unchanged: text from outside (a name) goes through shownName first.
void printText(std::string_view text, bool lineEnd = false);
/// `text`, then `name` as shownName shows it, then a line end: exactly
/// printText(text + shownName(name), true), with the line built in a buffer
/// the console keeps, so a line per file costs no allocation.
void printNameLine(std::string_view text, std::string_view name);
/// A line end alone.
void printLineEnd();
/// Hands everything printed so far to the device. Output also goes out by
/// itself at every line end and cursor move (outside a ConsoleBurst) and
/// before every key wait, so nothing printed waits on a read or a write.
/// Off a terminal, whole lines are batched instead: they go out before the
/// printing thread blocks (system/before_blocking.h) and within 100 ms.
void flushConsole();

/// While one lives, lines go out together when the last one ends instead of
/// one by one: for lines printed in one go with nothing that can block in
/// between. A key wait still hands them over first.
class ConsoleBurst {
 public:
  ConsoleBurst();
  ~ConsoleBurst();
  ConsoleBurst(const ConsoleBurst&) = delete;
  ConsoleBurst& operator=(const ConsoleBurst&) = delete;
};
/// Moves to `column` of this row, or of the next row when already right of it.
void tabToColumn(int column);
/// Later text is drawn in foreground `colour` (0..15) on black.
void setTextColor(int colour);
/// Characters per row; 0 when the output is not a console.
int consoleColumns();
int cursorRow();
int cursorColumn();
/// Puts the cursor at (row, column); a place outside the window is ignored,
/// and so is every move when the output is not a console. In a window of
/// unknown height the rows reachable are those printed so far.
void moveCursor(int row, int column);
/// True when moveCursor can act: a console that takes cursor placement.
bool cursorMovable();
/// The line the cursor is on is drawn only for the moment (true) or is an
/// ordinary one again (false): a run ended by a signal or a console event
/// blanks such a line as it puts the terminal back. Nothing happens where
/// the cursor cannot move.
void markTransientLine(bool transient);
/// The oldest queued key, or empty when none: one character, or SPECIAL_KEY
/// and a code for a key that types none (codes in console/key_decoder.h).
std::string pollKey();
/// Returns once a key has arrived that no poll took yet (at once when one is
/// queued already), or at once when no key can ever arrive; the key stays
/// queued. Blocks without spinning.
void waitKey();
/// True once no key can ever arrive again (standard input at its end); keys
/// queued before the end can still be polled.
bool keyInputEnded();
/// Shows a prompt also where the keys are typed, when that is a terminal the
/// output is not; finishPromptAtKeyboard blanks it there again (or, with
/// `blank` false, ends its line). Nothing happens elsewhere.
void showPromptAtKeyboard(std::string_view text);
void finishPromptAtKeyboard(bool blank);
/// Leaves the terminal as the program found it: default colours, cursor
/// state settled. Called once on the way out; harmless when repeated.
void finishConsole();
/// Columns `text` takes on this console when printed from column 1 without
/// wrapping, counted as printText counts them (a control shown as "?" is one).
int textColumns(std::string_view text);
/// `count` spaces; empty for 0 or less.
std::string spaces(int count);
/// `count` copies of the character `code`; the rule code becomes the glyph
/// that the console shows for it. Empty for 0 or less.
std::string repeatChar(int count, unsigned char code);

}  // namespace quorrin
