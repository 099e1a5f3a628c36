#pragma once
// The standard streams as the process found them. One that was closed is
// opened on the null device at start, so that no file the program opens
// (the page, the report, an input) takes its number and gets what was meant
// for that stream.

namespace quorrin {

/// Opens the null device in the place of standard input, output or error
/// where one is closed, and notes which were. Called first at start.
void openClosedStandardStreams();

/// True when standard output was closed at start: it cannot take a page.
bool standardOutputWasClosed();

}  // namespace quorrin
