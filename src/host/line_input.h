// The line input: the line editor with which the user types one field.
#pragma once

#include <string>

namespace host {

class TextScreen;
class KeyboardBuffer;

// Lets the user type one line at the cursor and keeps its field in
// `variable`; a line break follows Enter when `lineBreak` is true. Returns
// early, without the line break, when a stop request arrives. Does nothing
// while an error is pending.
void inputLine(TextScreen& screen, KeyboardBuffer& keys, std::string& variable,
               bool lineBreak);

// The same on the process's screen and keyboard buffer.
void inputLine(std::string& variable, bool lineBreak);

}  // namespace host
