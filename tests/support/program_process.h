#pragma once
// The program itself as a child process: started headless on a game folder with no frame limit of its
// own (its output in files of the folder), told to quit with SIGTERM once the game has shown that it
// runs, and reaped with a generous guard against a program that never ends (a guard, never a measure
// of how fast it ends).
#include <string>
#include <vector>

// Runs the program on the game folder until the file appears (the game writes it), then sends SIGTERM.
// Empty when the program ended through its normal shutdown (exit status 0, the closing line of a
// headless run); else what went wrong, with the program's error output. The program's standard output
// and error are "program-output.txt" and "program-errors.txt" in the folder.
std::string runUntilFileThenTerminate(const std::string& program, const std::string& gameFolder,
                                      const std::string& filePath);
// Runs the program on the game folder until one of its descriptors on the file stands at an offset from
// `from` up to `to` (a read under way from the start, not a look at the file's end), then sends
// SIGTERM. Empty when the program ended through its normal shutdown, as above; `readAfterSignal` gets
// the bytes the program read (from any file) between the signal and its end, -1 when the system does
// not tell. `environment`: further entries of the program's environment ("NAME=value").
std::string runUntilFileReadThenTerminate(const std::string& program, const std::string& gameFolder,
                                          const std::string& filePath, long long from, long long to,
                                          long long* readAfterSignal,
                                          const std::vector<std::string>& environment = {});
// The file's bytes; empty when it cannot be read.
std::string programFileText(const std::string& path);
