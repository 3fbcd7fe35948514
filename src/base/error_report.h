#pragma once
// The entry point of run-time error reports, for every layer. A report of up to three parts is shown
// over the running game, appended to "Game_ErrorLog.txt" and to the debug log, and confirmed by the
// player; then the game goes on. The box, the log and the wait belong to the application shell, which
// installs them here when the global objects are constructed (installErrorReport); until then a
// report only goes to the standard error stream.
#include <string>

// The three parts of the last report joined by "\n".
extern std::string g_lastErrorText;

// Shows a report of up to three parts, logs it and waits for the decide key, the left button or a
// system key. Nothing happens while a reset or load is pending or the scene is not running. When
// flushPendingSaves is set, pending save slots are written first. A window closed during the report
// ends the run (scene state -1) and stops the running event.
void showErrorReport(bool flushPendingSaves, std::string part1, std::string part2, std::string part3);

// The reports of one event command: while a scope is open (the command dispatch opens one around every
// command), a report of a kind that was shown already in it is dropped, so that a command that loops
// reports each kind of error once. The kind of a report is its first two parts with their digits left
// out. Scopes nest; the kinds are forgotten when the outermost one closes.
class OneReportPerKind {
  public:
    OneReportPerKind();
    ~OneReportPerKind();
    OneReportPerKind(const OneReportPerKind&) = delete;
    OneReportPerKind& operator=(const OneReportPerKind&) = delete;
};

// Whether the command now running raised a report at `site` already: `site` is any address that stands
// for one place in the code whose reports there are all of one kind (the same first two parts but for
// their digits, within one command). The first call for a site in a command records it and returns
// false; later calls return true, and the caller can skip building a report that would be dropped (a
// range of a million targets meets the same error at each). Always false outside a command.
bool reportRaisedBefore(const void* site);

// The text naming the event command now running, for use as one part of a report.
std::string currentEventLocationText();

// The program's refusal of a file that game data names outside the game folder ("エラー：ゲーム
// フォルダ外部にはファイル出力/読込はできません([./]も使えません)"); one text for reads and writes.
std::string gameFolderRefusalText();
// Reports a file that game data names and that a symbolic link (or its name) puts outside the game
// folder, after the confined open refused it: the refusal, the name and the running event's location.
void reportRefusedGamePath(const std::string& name);

// Writes one line to the error log and nothing else: no box, no wait. For what the program did
// differently from what game data asked, where the game goes on as if it had been done.
void logErrorLine(const std::string& line);

// The shell's implementation of the operations above (the log line goes to the standard error stream
// when it has none).
struct ErrorReportEntry {
    void (*show)(bool flushPendingSaves, std::string part1, std::string part2, std::string part3);
    std::string (*locationText)();
    void (*logLine)(const std::string& line) = nullptr;
};
// Installs the shell's report; a null operation puts back the standard-error fallback. Returns the
// entry installed before.
ErrorReportEntry installErrorReport(const ErrorReportEntry& entry);
