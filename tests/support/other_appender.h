#pragma once
// Another program appending lines to a file that the game appends to under a file-size limit (a second
// run of the game, a tool writing into the game's log). The other program's lines go in at chosen steps
// of the game's append (through the write observer), written without the limit, so that a test decides
// exactly what comes between the game's writes. Everything is put back when the object goes (the
// limit, SIGXFSZ's handling and the observer). One at a time.
#include <sys/resource.h>

#include <functional>
#include <string>

class OtherAppender {
  public:
    explicit OtherAppender(std::string path);
    ~OtherAppender();
    OtherAppender(const OtherAppender&) = delete;
    OtherAppender& operator=(const OtherAppender&) = delete;

    // Whether the limit can be lifted for the other program's lines (the hard limit is unlimited);
    // a test skips without it.
    bool usable() const;
    // Runs the game's writes with the file-size limit on, SIGXFSZ ignored. `before` is appended once
    // the first append has begun, before its first write; `after` after that append's first write
    // that added bytes (empty: nothing).
    void run(rlim_t limit, std::string before, std::string after, const std::function<void()>& gameWrites);
    // The appends begun during the last run.
    int appendsBegun() const { return begun_; }

    // What the observer calls (not for tests).
    void atAppendBegun();
    void atAppendWritten();

  private:
    void appendLine(std::string& line);

    std::string path_;
    rlimit saved_{};
    rlimit game_{};
    void (*savedHandler_)(int) = nullptr;
    std::string before_;
    std::string after_;
    int begun_ = 0;
};
